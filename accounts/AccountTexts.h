#pragma once

#include <string>
#include <string_view>

// The words of accounts/ (the import and the generation), in German, UTF-8 encoded.
namespace tarvelin::texts {

// Failure texts (the failure box adds the full stop).
inline constexpr std::string_view lineInsertError = "Zeile kann nicht eingefügt werden";
std::string fileCannotBeOpened(std::string_view path); // "Datei %s kann nicht geöffnet werden"
std::string fileHoldsNul(std::string_view path);
std::string accountsChangedSinceImport(std::string_view path);
// The list shown came from `shown`; the import of `named`, the file "Datei" names, failed.
std::string accountsOfOtherFile(std::string_view shown, std::string_view named);
std::string tooManyRedraws(std::string_view logonName);

// What the operator selects is what is changed: one password per account, names that exist.
std::string duplicateLogon(std::string_view logonName);
std::string duplicateDn(std::string_view scriptDn);

} // namespace tarvelin::texts
