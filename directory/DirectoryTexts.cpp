/*
 * Builds the German messages of the directory code from fixed wording and the caller's values
 * (URIs, DNs, paths, counts, reasons). Messages with one or two values go through fill and fillTwo
 * with their %s placeholders; the others are pieced together by joined. Failures that can carry
 * the server's own text pass it to andTheDirectorySaid, which appends it in parentheses. The
 * functions keep no state and may be called in any order.
 */
#include "directory/DirectoryTexts.h"

#include "platform/TextFill.h"

namespace tarvelin::texts {
namespace {

// Appends the pieces in the order given; an empty list yields an empty string.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts)
        out.append(part);
    return out;
}

// The directory's own text in the form every directory failure shows it.
std::string andTheDirectorySaid(std::string text, std::string_view diagnostic) {
    // Without a diagnostic the German text stands alone, so no empty "(Verzeichnis: )" is shown;
    // text "X" with diagnostic "Busy" becomes "X (Verzeichnis: Busy)".
    if (diagnostic.empty())
        return text;
    return joined({text, " (Verzeichnis: ", diagnostic, ")"});
}

// Follows the path directly, leading space included, when the CA file came from libldap's
// configuration rather than the operator; otherwise an empty view takes its place.
constexpr std::string_view configuredCaFile =
    " der LDAP-Konfiguration (TLS_CACERT oder LDAPTLS_CACERT)";

} // namespace

// The OS error is shown only as its number, e.g. 5 gives "kann nicht gelesen werden (E/A-Fehler
// 5)"; the result serves as the reason word after a CA file's path.
std::string caFileUnreadable(int osError) {
    return "kann nicht gelesen werden (E/A-Fehler " + std::to_string(osError) + ")";
}

std::string directoryCaFileUnusable(std::string_view path, std::string_view reason,
                                    bool fromConfiguration) {
    // Example: path /etc/ca.pem, reason caFileEmpty, fromConfiguration true gives "Die CA-Datei
    // /etc/ca.pem der LDAP-Konfiguration (TLS_CACERT oder LDAPTLS_CACERT) ist leer; es wird keine
    // Verbindung aufgebaut".
    return joined({"Die CA-Datei ", path, fromConfiguration ? configuredCaFile : "", " ", reason,
                   "; es wird keine Verbindung aufgebaut"});
}

std::string directoryUntrusted(std::string_view uri, std::string_view caFile,
                               bool fromConfiguration, std::string_view diagnostic) {
    std::string text = joined({"Dem Zertifikat des Verzeichnisses ", uri, " wird nicht vertraut"});
    // The clause about the CA file appears only when one was used; with an empty caFile the
    // message goes straight on to the advice.
    if (!caFile.empty())
        text += joined({": die CA-Datei ", caFile, fromConfiguration ? configuredCaFile : "",
                        " führt nicht zu ihm"});
    text += "; die CA-Datei der CA angeben, die es ausgestellt hat";
    // The directory's text comes last, after the advice, so the German sentence stays whole.
    return andTheDirectorySaid(std::move(text), diagnostic);
}

std::string directoryBadFilter(std::string_view filter, std::string_view diagnostic) {
    return andTheDirectorySaid(
        joined({"Der Suchfilter ", filter, " ist ungültig; bitte den zusätzlichen Filter prüfen"}),
        diagnostic);
}

std::string directoryBadBase(std::string_view base, std::string_view diagnostic) {
    return andTheDirectorySaid(
        joined({"Die Suchbasis ", base,
                " ist kein gültiger DN (erwartet wie OU=Schüler,DC=schule,DC=example)"}),
        diagnostic);
}

// Unlike andTheDirectorySaid, no "Verzeichnis:" label is added; an empty directory text returns
// the reason unchanged.
std::string passwordAnswer(std::string_view reason, std::string_view directoryText) {
    if (directoryText.empty())
        return std::string(reason);
    return joined({reason, " (", directoryText, ")"});
}

std::string directoryBadAddress(std::string_view uri) {
    // Takes no diagnostic, since no directory has answered yet.
    return fill("Die Verzeichnisadresse %s ist ungültig; erwartet wird ldaps://RECHNER oder "
                "ldap://RECHNER (mit StartTLS)",
                uri);
}

std::string directoryUnreachable(std::string_view uri, std::string_view diagnostic) {
    return andTheDirectorySaid(fill("Das Verzeichnis %s ist nicht erreichbar", uri), diagnostic);
}

std::string directoryHostMismatch(std::string_view uri, std::string_view diagnostic) {
    return andTheDirectorySaid(
        fill("Das Zertifikat des Verzeichnisses nennt nicht den Rechner der Adresse %s", uri),
        diagnostic);
}

std::string directoryUnencrypted(std::string_view uri, std::string_view diagnostic) {
    return andTheDirectorySaid(fill("Das Verzeichnis %s bietet keine verschlüsselte Verbindung "
                                    "(StartTLS) an; ohne Verschlüsselung wird nicht angemeldet",
                                    uri),
                               diagnostic);
}

std::string directoryWrongCredentials(std::string_view name, std::string_view diagnostic) {
    return andTheDirectorySaid(fill("Anmeldung als %s abgelehnt: Name oder Passwort falsch", name),
                               diagnostic);
}

std::string directoryKerberosFailed(std::string_view diagnostic) {
    // Kerberos names no account, so the message has no name to fill in.
    return andTheDirectorySaid("Anmeldung mit Kerberos fehlgeschlagen; gibt es ein gültiges Ticket "
                               "(kinit)?",
                               diagnostic);
}

std::string directoryNoSuchBase(std::string_view base, std::string_view diagnostic) {
    return andTheDirectorySaid(fill("Die Suchbasis %s gibt es im Verzeichnis nicht", base),
                               diagnostic);
}

std::string directoryFailed(std::string_view what, std::string_view diagnostic) {
    return andTheDirectorySaid(fill("Verzeichnisfehler: %s", what), diagnostic);
}

std::string accountNotWritable(std::string_view dn) {
    return fill("Das Konto %s enthält ein Steuerzeichen, das die Kontendatei nicht aufnehmen kann",
                dn);
}

std::string directoryCertificateForOtherHost(std::string_view host, std::string_view uri) {
    return fillTwo("Das Zertifikat des Verzeichnisses nennt nicht den Rechner %s der Adresse %s; "
                   "es wird nicht angemeldet",
                   host, uri);
}

// An empty version, when none was reported, is shown as "einer unbekannten TLS-Version" so the
// sentence still reads correctly.
std::string directoryOldTls(std::string_view uri, std::string_view version) {
    return fillTwo("Das Verzeichnis %s verbindet nur mit %s; verlangt ist mindestens TLS 1.2, "
                   "es wird nicht angemeldet",
                   uri,
                   version.empty() ? std::string_view("einer unbekannten TLS-Version") : version);
}

std::string directoryPagingBroken(std::string_view base, bool repeatedCookie) {
    // repeatedCookie chooses the wording: a page sent again with the same cookie, or a page with
    // no new entry.
    return fillTwo("Das Verzeichnis liefert beim seitenweisen Lesen unter %s %s; das Lesen wird "
                   "abgebrochen, keine Datei geschrieben",
                   base,
                   repeatedCookie ? "eine frühere Seite noch einmal (gleiches Cookie)"
                                  : "eine Seite ohne neuen Eintrag");
}

std::string directoryReferencesNotFollowed(std::size_t count) {
    // The wording follows the count: 1 gives the singular "Verweis … (Referral)", while 0, 2 and
    // more take the plural.
    return fill(count == 1 ? "%s Verweis des Verzeichnisses (Referral) nicht verfolgt; "
                             "Konten dort wurden nicht gelesen"
                           : "%s Verweise des Verzeichnisses (Referrals) nicht verfolgt; "
                             "Konten dort wurden nicht gelesen",
                std::to_string(count));
}

std::string directoryNameLeftOut(std::string_view dn, std::string_view reason) {
    return fillTwo("Konto %s ausgelassen: sein Anmeldename (sAMAccountName) %s und käme in "
                   "Liste und Zetteln verändert an",
                   dn, reason);
}

std::string directoryNamesLeftOut(std::size_t count) {
    // Same choice by count as for references: only 1 takes the singular.
    return fill(count == 1 ? "%s Konto wegen seines Anmeldenamens ausgelassen"
                           : "%s Konten wegen ihres Anmeldenamens ausgelassen",
                std::to_string(count));
}

std::string passwordFileTooOpen(std::string_view path) {
    return fill("Die Passwortdatei %s darf nur für ihren Besitzer lesbar sein (chmod 600) und "
                "wird nicht verwendet",
                path);
}

std::string passwordFileUnusable(std::string_view path) {
    return fill("Die Passwortdatei %s kann nicht gelesen werden", path);
}

std::string passwordEmpty() {
    return "Das Passwort ist leer; ohne Passwort wird nicht angemeldet";
}

std::string passwordNoTerminal() {
    return "Kein Terminal für die Passworteingabe; das Passwort mit --password-file angeben "
           "oder ohne --bind mit Kerberos anmelden";
}

// Ends in a colon and a space, so the typed password follows on the same terminal line.
std::string passwordPrompt(std::string_view name) {
    return fill("Passwort für %s: ", name);
}

} // namespace tarvelin::texts
