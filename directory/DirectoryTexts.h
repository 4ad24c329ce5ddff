#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The words of directory/ (the connection and the reading of accounts), in German, UTF-8
// encoded.
namespace tarvelin::texts {

// Reading accounts from the directory. `diagnostic` is the directory's own text, added when it
// gave one.
std::string directoryBadAddress(std::string_view uri);
std::string directoryUnreachable(std::string_view uri, std::string_view diagnostic);
std::string directoryUntrusted(std::string_view uri, std::string_view diagnostic);
std::string directoryHostMismatch(std::string_view uri, std::string_view diagnostic);
std::string directoryUnencrypted(std::string_view uri, std::string_view diagnostic);
std::string directoryWrongCredentials(std::string_view name, std::string_view diagnostic);
std::string directoryKerberosFailed(std::string_view diagnostic);
std::string directoryNoSuchBase(std::string_view base, std::string_view diagnostic);
std::string directoryFailed(std::string_view what, std::string_view diagnostic);
std::string accountNotWritable(std::string_view dn);
std::string directoryCertificateForOtherHost(std::string_view host, std::string_view uri);
std::string directoryOldTls(std::string_view uri, std::string_view version);
std::string directoryPagingBroken(std::string_view base, bool repeatedCookie);
// Notices of a read that went through: references not followed, names left out.
std::string directoryReferencesNotFollowed(std::size_t count);
std::string directoryNameLeftOut(std::string_view dn, std::string_view reason);
std::string directoryNamesLeftOut(std::size_t count);
inline constexpr std::string_view nameReasonBlankAtEdge = "beginnt oder endet mit Leerraum";
inline constexpr std::string_view nameReasonControl = "enthält ein Steuerzeichen";
inline constexpr std::string_view nameReasonByteOrderMark = "enthält eine Byte-Order-Mark (U+FEFF)";
std::string passwordFileTooOpen(std::string_view path);
std::string passwordFileUnusable(std::string_view path);
std::string passwordEmpty();
std::string passwordNoTerminal();
std::string passwordPrompt(std::string_view name);

} // namespace tarvelin::texts
