#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// A password on its way to one bind. Its bytes are overwritten when it is wiped or destroyed,
// and it cannot be copied, so no stray copy outlives the bind. Its capacity is reserved up
// front: a string that grows leaves its old buffer behind unwiped.
class Secret {
public:
    static constexpr std::size_t capacity = 1024;

    Secret() { m_bytes.reserve(capacity); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&&) = delete;
    ~Secret() { wipe(); }

    // False when the secret is full; the byte is then dropped.
    bool push(char c);
    std::string_view view() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }
    void wipe() noexcept;

private:
    std::string m_bytes;
};

// The first line of `path` (up to CR, LF or the end). Refused, as ssh refuses such keys, when
// the file is not a regular file or group or others may read or write it. Throws a Failure of
// code PasswordSource.
Secret readPasswordFile(const std::string& path);

// Asks on the controlling terminal (/dev/tty) with echo off, so neither a pipe on standard
// input nor a redirected output can take part. Throws PasswordSource without a terminal.
Secret readPasswordFromTerminal(std::string_view prompt);

} // namespace tarvelin
