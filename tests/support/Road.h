#pragma once

// The holders of one road (import, ticks, generation) as the window keeps them, and its steps as
// the window takes them: the dialog's answer, the simple box or the notice, then the command.

#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/CommandSwitch.h"
#include "accounts/Generation.h"
#include "accounts/Grid.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "accounts/TextField.h"
#include "export/PasswordExport.h"
#include "support/Fakes.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvelin {
class FileSystem;
}

namespace tarvelin::testing {

// Where the road's files lie on the in-memory file system.
inline const std::string accountPath = "/tmp/konten.txt";
inline const std::string exceptionsPath = "/tmp/tarvelin-bin/ausnahmen.txt";

class Road {
public:
    explicit Road(FileSystem& files, std::string exceptionsFile = exceptionsPath)
        : m_files(files)
        , m_exceptionsPath(std::move(exceptionsFile)) {}

    // "Import": the path the dialog confirms (cancelled: the previous one), a box when it names
    // no file, the notice of a restored backup, then the import. Failures are thrown.
    void import();
    // "Passwörter erstellen" with this password maker and check.
    void generate(const PasswordMaker& makePassword, const PasswordCheck& accept = {});

    std::vector<std::string> items() const;
    std::vector<bool> ticks() const;

    FakeFileDialog dialog;
    RecordingMessageBoxes boxes;
    Collation collation = Collation::bytewise();
    TextField datei;
    SortedLineList Liste;
    LineList ausnahmen;
    CheckListHolder CheckList;
    CommandSwitch pwerstellen;
    Grid gitter;
    CommandSwitch skripterstellen;

private:
    FileSystem& m_files;
    std::string m_exceptionsPath;
};

// "Skript erstellen" as the window runs it: the warning, the save dialog, the export with the
// request's other settings, and the list question when the request says Ask. The script's path
// once both files are written; nothing when the operator cancelled or declined.
std::optional<std::string> exportAsWindow(const Grid& table, ExportRequest request,
                                          FileDialog& save, MessageBoxes& messages,
                                          FileSystem& files);

} // namespace tarvelin::testing
