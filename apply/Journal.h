#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// The journal beside a password list: which account each row of the list is, and what the
// directory answered. It never holds a password.
//
// One record per line, fields separated by TAB, the last field the CRC-32 of everything before
// it (in hex). A line without its LF or whose CRC does not match is a write torn by a crash or
// a full disk and is ignored. Fields are escaped (%, TAB, CR, LF as %25, %09, %0D, %0A), so a
// DN or a message never breaks a line. The records:
//   tarvelin-journal 1             first line
//   K row logon dn                 one per row of the list, 0-based, in the order of the list
//   N rows                         all rows are named; written with them, before anything is sent
//   G row                          the reset of the row is about to be sent
//   S row                          the directory confirmed it ("gesetzt")
//   F row message                  the directory refused it, with its text
// A row's latest G, S or F counts: a resumed run appends to the same journal.
namespace journal {

inline constexpr std::string_view suffix = ".journal";

std::string pathFor(std::string_view listPath);

std::string header();
std::string rowRecord(std::size_t row, std::string_view logon, std::string_view dn);
std::string rowsEndRecord(std::size_t rows);
std::string sentRecord(std::size_t row);
std::string setRecord(std::size_t row);
std::string failedRecord(std::size_t row, std::string_view message);

enum class RowState { NotSent, InDoubt, Set, Failed };

struct Row {
    std::string logon;
    std::string dn;
    RowState state = RowState::NotSent;
    std::string message; // of the latest refusal
};

struct Contents {
    bool complete = false; // header, every row and the end record are intact
    std::vector<Row> rows;
};

// Reads a journal's bytes. Incomplete when the header, a row record or the end record is
// missing or damaged: such a journal cannot tell which account a row is.
Contents parse(std::string_view bytes);

std::uint32_t crc32(std::string_view bytes);

} // namespace journal
} // namespace tarvelin
