#pragma once

#include <string>

namespace tarvelin {

class SortedLineList;
class LineList;
class CheckListHolder;
class FileSystem;
class Collation;

// What an import fills: the account lines in their order, the exceptions in file order, one
// ticked or unticked name per account line.
struct ImportTargets {
    SortedLineList& lines;
    LineList& exceptions;
    CheckListHolder& checkList;
    // The file the lines were taken from, the last completed import's (empty before the first),
    // which holds their text as long as nobody changed it.
    const std::string& linesFile;
};

struct ImportSources {
    FileSystem& files;
    const Collation& collation;
    std::string exceptionsPath;
};

enum class ImportStart {
    // The path names no existing regular file: nothing was read, nothing changed.
    NotAFile,
    Ready,
    // A backup that an interrupted rewrite left beside the file was written back first; the
    // operator should learn that the file is as it was before that rewrite.
    RestoredBackup,
};

// The first step of every import, before anything reads the file. As a database at open rolls
// back a hot journal, an interrupted rewrite's backup is put back, so a half-rewritten file is
// never imported. Throws Failure when a backup is there that is not ours.
ImportStart startImport(FileSystem& files, const std::string& path);

// The import of a file that startImport found Ready or restored: load and order its lines,
// load the exceptions, write the ordered lines back over the file (refused when it changed since
// its load), fill and tick the check list. Failures are thrown as Failure; the targets then
// keep what the failing step left (the check list is only touched once the file has been
// rewritten).
void importAccounts(const std::string& path, const ImportTargets& targets,
                    const ImportSources& sources);

} // namespace tarvelin
