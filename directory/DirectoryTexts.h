#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The words of directory/ (the connection, the reading of accounts and the setting of passwords),
// in German, UTF-8 encoded, in the window and in tarvelin-batch alike: none of them names a
// command-line option. `diagnostic` is the directory's own text, added after the German one
// when it gave one.
namespace tarvelin::texts {

// Reading accounts from the directory. `diagnostic` is the directory's own text, added when it
// gave one.
std::string directoryBadAddress(std::string_view uri);
std::string directoryUnreachable(std::string_view uri, std::string_view diagnostic);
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

// Why a CA file cannot serve as the trusted CAs, the words after its path.
inline constexpr std::string_view caFileMissing = "gibt es nicht";
inline constexpr std::string_view caFileDenied = "darf nicht gelesen werden (keine Berechtigung)";
inline constexpr std::string_view caFileFolder = "ist ein Ordner, keine Datei";
inline constexpr std::string_view caFileNotRegular = "ist keine gewöhnliche Datei";
inline constexpr std::string_view caFileEmpty = "ist leer";
inline constexpr std::string_view caFileNoCertificate =
    "enthält kein Zertifikat im PEM-Format (-----BEGIN CERTIFICATE-----)";
std::string caFileUnreadable(int osError);

// The CA file at `path`, the operator's or, `fromConfiguration`, the one libldap's
// configuration names, is unusable for `reason`; nothing was connected.
std::string directoryCaFileUnusable(std::string_view path, std::string_view reason,
                                    bool fromConfiguration);
// The server's certificate leads to no trusted CA: none of the CA file at `caFile` (given or
// from the configuration), or with no CA file (empty `caFile`) none libldap trusts.
std::string directoryUntrusted(std::string_view uri, std::string_view caFile,
                               bool fromConfiguration, std::string_view diagnostic);
std::string directoryBadFilter(std::string_view filter, std::string_view diagnostic);
std::string directoryBadBase(std::string_view base, std::string_view diagnostic);

// The directory's common refusals of a password reset, each shown before the directory's own
// text (passwordAnswerText).
inline constexpr std::string_view passwordNoSuchAccount = "Das Konto gibt es im Verzeichnis nicht";
inline constexpr std::string_view passwordNoRight =
    "Keine Berechtigung, das Passwort dieses Kontos zu setzen";
inline constexpr std::string_view passwordAgainstPolicy =
    "Das Passwort verletzt die Passwortrichtlinie des Verzeichnisses (Länge, Komplexität oder "
    "frühere Passwörter)";
inline constexpr std::string_view passwordConstraint =
    "Das Verzeichnis lässt die Änderung nicht zu (Einschränkung verletzt)";
inline constexpr std::string_view passwordUnwilling =
    "Das Verzeichnis führt die Änderung nicht aus";
inline constexpr std::string_view passwordBadDn = "Der DN des Kontos ist ungültig";
inline constexpr std::string_view passwordRefused = "Vom Verzeichnis abgelehnt";
// "<reason> (<directoryText>)".
std::string passwordAnswer(std::string_view reason, std::string_view directoryText);

} // namespace tarvelin::texts
