#pragma once

#include <string>
#include <utility>

namespace tarvelin {

class TextField;
class SortedLineList;
class LineList;
class CheckListHolder;
class CommandSwitch;
class FileDialog;
class MessageBoxes;
class FileSystem;
class Collation;

// The holders the import reads and writes (owned by the window or the batch program).
struct ImportHolders {
    TextField& datei;
    SortedLineList& Liste;
    LineList& ausnahmen;
    CheckListHolder& CheckList;
    CommandSwitch& pwerstellen;
};

struct ImportServices {
    FileDialog& open;
    MessageBoxes& messages;
    FileSystem& files;
    const Collation& collation;
    std::string exceptionsPath;
};

// The import command: choose the account file, load and order its lines, load the exceptions,
// write the ordered lines back, fill and tick CheckList, enable pwerstellen. Failures are thrown
// as Failure; the holders then keep what the failing step left (CheckList and pwerstellen are
// only touched once the file has been rewritten).
class AccountImport {
public:
    AccountImport(ImportHolders holders, ImportServices services)
        : m_holders(holders)
        , m_services(std::move(services)) {}
    void run();

private:
    ImportHolders m_holders;
    ImportServices m_services;
};

} // namespace tarvelin
