#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// The directory's answer to one password reset: `request` is the number sendReset gave;
// `message` is the directory's own text (result and diagnostic) when it refused.
struct ResetAnswer {
    int request = 0;
    bool accepted = false;
    std::string message;
};

// Sets passwords as an administrator's reset, many requests in flight on one connection: the
// directory answers in its own time and order. Every failure of the connection itself throws
// a Failure of one of the Directory* codes; a refused reset is an answer, not a failure.
class PasswordDirectory {
public:
    virtual ~PasswordDirectory() = default;

    // Sends one modify of `dn` that replaces unicodePwd by `unicodePwd` (the UTF-16LE bytes of
    // the quoted password) and, with `mustChange`, sets pwdLastSet to 0 in the same request.
    // Returns the request's number without waiting for the answer.
    virtual int sendReset(const std::string& dn, std::string_view unicodePwd, bool mustChange) = 0;

    // The next answer to a sent reset; waits for one when `wait`, else gives nothing when none
    // has arrived yet. A connection lost with answers still owed throws.
    virtual std::optional<ResetAnswer> nextAnswer(bool wait) = 0;

    // Whether `dn` names an object the bound account can see (a base search). Nothing found
    // gives false; any other refusal gives its message in `problem` and false.
    virtual bool exists(const std::string& dn, std::string& problem) = 0;
};

} // namespace tarvelin
