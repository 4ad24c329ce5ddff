#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The words of handout/ (the slips and the class lists), in German, UTF-8 encoded.
namespace tarvelin::texts {

// Handout slips.
std::string handoutIsProtected(std::string_view path);
std::string handoutExistsQuestion(std::string_view path);
std::string handoutExistsRefused(std::string_view path);
std::string handoutNotDrawn(std::string_view reason);

// Handout slips: what a slip and the page's footer say. The operator line is the default of
// the one line each slip may carry, used when the accounts must change their password.
inline constexpr std::string_view slipLogonLabel = "Anmeldename";
inline constexpr std::string_view slipPasswordLabel = "Passwort";
inline constexpr std::string_view slipMustChangeLine =
    "Bitte ändern Sie das Passwort bei der ersten Anmeldung.";
std::string handoutFooter(int page, int pages, std::string_view date); // "Seite 1 von 2 · …"
// The slips and the class list come in groups, one per container of the accounts.
std::string handoutGroupHeading(std::string_view name,
                                std::size_t count); // "Klasse 7b · 25 Konten"
std::string classListHeading(std::string_view name,
                             std::size_t count); // "Klassenliste · Klasse 7b · …"
// The heading of the accounts whose DN names no container (one RDN, or no DN at all).
inline constexpr std::string_view handoutNoContainer = "Ohne Container";
inline constexpr std::string_view classListNameLabel = "Name";
inline constexpr std::string_view classListMustChangeLine =
    "Passwortänderung bei der ersten Anmeldung";

} // namespace tarvelin::texts
