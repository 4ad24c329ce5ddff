#include "directory/DirectoryTexts.h"

namespace tarvelin::texts {
namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts)
        out.append(part);
    return out;
}

// The directory's own text in the form every directory failure shows it.
std::string andTheDirectorySaid(std::string text, std::string_view diagnostic) {
    if (diagnostic.empty())
        return text;
    return joined({text, " (Verzeichnis: ", diagnostic, ")"});
}

constexpr std::string_view configuredCaFile =
    " der LDAP-Konfiguration (TLS_CACERT oder LDAPTLS_CACERT)";

} // namespace

std::string caFileUnreadable(int osError) {
    return "kann nicht gelesen werden (E/A-Fehler " + std::to_string(osError) + ")";
}

std::string directoryCaFileUnusable(std::string_view path, std::string_view reason,
                                    bool fromConfiguration) {
    return joined({"Die CA-Datei ", path, fromConfiguration ? configuredCaFile : "", " ", reason,
                   "; es wird keine Verbindung aufgebaut"});
}

std::string directoryUntrusted(std::string_view uri, std::string_view caFile,
                               bool fromConfiguration, std::string_view diagnostic) {
    std::string text = joined({"Dem Zertifikat des Verzeichnisses ", uri, " wird nicht vertraut"});
    if (!caFile.empty())
        text += joined({": die CA-Datei ", caFile, fromConfiguration ? configuredCaFile : "",
                        " führt nicht zu ihm"});
    text += "; die CA-Datei der CA angeben, die es ausgestellt hat";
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

std::string passwordAnswer(std::string_view reason, std::string_view directoryText) {
    if (directoryText.empty())
        return std::string(reason);
    return joined({reason, " (", directoryText, ")"});
}

} // namespace tarvelin::texts
