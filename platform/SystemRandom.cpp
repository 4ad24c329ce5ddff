#include "platform/SystemRandom.h"

#include "platform/Failure.h"
#include "platform/FileTexts.h"

#include <cerrno>
#include <stdexcept>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <sys/random.h>
#endif

namespace tarvelin {
namespace {

constexpr std::uint32_t byteValues = 256;
constexpr std::size_t wordBytes = 4;
constexpr unsigned bitsPerByte = 8;

[[noreturn]] void randomUnavailable(int osError) {
    throw Failure(FailureCode::RandomUnavailable, texts::randomUnavailable(osError));
}

} // namespace

void SystemByteSource::fill(std::uint8_t* data, std::size_t size) {
#ifdef _WIN32
    // BCryptGenRandom takes at most a ULONG per call.
    constexpr std::size_t maxChunk = 0x7FFFFFFF;
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(size < maxChunk ? size : maxChunk);
        const NTSTATUS status =
            BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status))
            randomUnavailable(static_cast<int>(status));
        data += chunk;
        size -= chunk;
    }
#else
    // getrandom(2) without flags draws from the kernel's CSPRNG and blocks only until it is
    // seeded at boot. Large requests may come back short, and a signal may interrupt a request,
    // so it is called until every byte is there.
    while (size > 0) {
        const ssize_t got = ::getrandom(data, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            randomUnavailable(errno);
        }
        if (got == 0)
            randomUnavailable(EIO); // no progress and no error code: never retried forever
        data += got;
        size -= static_cast<std::size_t>(got);
    }
#endif
}

std::uint8_t BufferedRandom::nextByte() {
    if (m_pos == blockSize) {
        // m_pos stays at blockSize when fill throws, so a half-filled block is never used.
        m_source.fill(m_block.data(), blockSize);
        m_pos = 0;
    }
    return m_block[m_pos++];
}

std::unique_ptr<RandomSource> BufferedRandom::independent() {
    if (!m_source.concurrent())
        return nullptr;
    return std::make_unique<BufferedRandom>(m_source);
}

std::uint32_t BufferedRandom::below(std::uint32_t n) {
    if (n == 0)
        throw std::invalid_argument("BufferedRandom::below: bound 0");
    if (n == byteValues) // every byte is one of the 256 outcomes: nothing to reject
        return nextByte();
    if (n < byteValues)
        return uniformBelow<std::uint8_t>(static_cast<std::uint8_t>(n),
                                          [this] { return nextByte(); });
    return uniformBelow<std::uint32_t>(n, [this] {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < wordBytes; ++i)
            word = (word << bitsPerByte) | nextByte();
        return word;
    });
}

} // namespace tarvelin
