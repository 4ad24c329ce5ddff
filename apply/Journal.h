#pragma once

#include "apply/Sha256.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// The journal beside a password list: which run and which list it belongs to, which account
// each row of the list is, and what the directory answered. It never holds a password, and
// nothing from which one password can be found faster than by guessing the whole list: the
// list's one fingerprint covers all its bytes at once.
//
// One record per line, fields separated by TAB, the last field the CRC-32 of everything before
// it (in hex). A line without its LF or whose CRC does not match is a write torn by a crash or
// a full disk and is ignored. Fields are escaped (%, TAB, CR, LF as %25, %09, %0D, %0A), so a
// DN or a message never breaks a line. The records:
//   tarvelin-journal 2             first line
//   R id fingerprint mustChange    the run: its random id (hex), the SHA-256 (hex) of the id's
//                                  bytes followed by the list's exact bytes, and whether the run
//                                  sets pwdLastSet 0 ("1") or not ("0")
//   K row logon dn                 one per row of the list, 0-based, in the order of the list
//   N rows                         all rows are named; written with them, before anything is sent
//   G row                          the reset of the row is about to be sent
//   S row                          the directory confirmed it ("gesetzt")
//   F row message                  the directory refused it, with its text
// A row's latest G, S or F counts: a resumed run appends to the same journal.
namespace journal {

inline constexpr std::string_view suffix = ".journal";
// The format this program writes and resumes; a journal of another is never resumed, since
// its records may not mean what they mean here.
inline constexpr int version = 2;
// Bytes of a run's id: enough that two runs never share one.
inline constexpr std::size_t runIdBytes = 16;

// What the R record holds. `id` is the raw bytes, `fingerprint` is over id then the list.
struct Run {
    std::string id;
    Sha256::Digest fingerprint{};
    bool mustChange = false;
};

// The fingerprint of a list for the run `id`, fed with the list's bytes in any pieces.
Sha256 fingerprintOf(std::string_view id);

std::string pathFor(std::string_view listPath);

std::string header();
std::string runRecord(const Run& run);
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
    // The format named by an intact first line, 0 when there is none. Only a journal of
    // `version` is read further.
    int version = 0;
    bool complete = false; // header, run, every row and the end record are intact
    Run run;
    std::vector<Row> rows;
};

// Reads a journal's bytes. Incomplete when the header, the run record, a row record or the end
// record is missing or damaged: such a journal cannot tell which run or account a row is.
Contents parse(std::string_view bytes);

std::uint32_t crc32(std::string_view bytes);

} // namespace journal
} // namespace tarvelin
