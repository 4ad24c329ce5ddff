#pragma once

// One session as the window holds it, for the tests of the import and the generation: the
// window's dialog and boxes around the session's commands, and the window's views of its state
// (the tick list, the command switches) under the window's names. The generated rows are the
// session's own (session.rows()); the window's table that shows them is the window's tests'.

#include "Main/CommandSwitch.h"
#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/Generation.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "export/PasswordExport.h"
#include "session/Session.h"
#include "support/Fakes.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvelin {
class FileSystem;
}

namespace tarvelin::testing {

// Where the session's files lie on the in-memory file system.
inline const std::string accountPath = "/tmp/konten.txt";
inline const std::string exceptionsPath = "/tmp/tarvelin-bin/ausnahmen.txt";

class SessionRig {
public:
    explicit SessionRig(FileSystem& files, std::string exceptionsFile = exceptionsPath);

    // "Import": the path the dialog confirms (cancelled: the previous one), a box when it names
    // no file, the notice of a restored backup, then the import. Failures are thrown.
    void import();
    // "Passwörter erstellen" with this password maker and check.
    void generate(const PasswordMaker& makePassword, const PasswordCheck& accept = {});

    std::vector<std::string> items() const;
    std::vector<bool> ticks() const;

    // The path the window's field shows.
    struct PathView {
        const Session& session;
        const std::string& text() const { return session.accountFile(); }
    };

    FakeFileDialog dialog;
    RecordingMessageBoxes boxes;
    Collation collation = Collation::bytewise();
    ScriptedRandom sessionRandom;
    Session session;
    PathView datei{session};
    const SortedLineList& Liste;
    const LineList& ausnahmen;
    CheckListHolder& CheckList;
    CommandSwitch pwerstellen;
    CommandSwitch skripterstellen;

private:
    void followSession();
};

// "Skript erstellen" as the window runs it: the warning, the save dialog, the export with the
// request's other settings, and the list question when the export finds a list under Ask. The
// script's path once both files are written; nothing when the operator cancelled or declined.
std::optional<std::string> exportAsWindow(const GridRows& rows, ExportRequest request,
                                          FileDialog& save, MessageBoxes& messages,
                                          FileSystem& files);

} // namespace tarvelin::testing
