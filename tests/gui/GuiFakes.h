#pragma once

// Stand-ins for the window's services that tests/Fakes.h does not have.

#include "Main/DirectoryDialog.h"
#include "Main/FailureBox.h"
#include "Main/FileDialog.h"
#include "accounts/Collation.h"
#include "directory/Directory.h"
#include "platform/ProcessLauncher.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::testing {

// Records the texts the failure box would show.
class RecordingFailureBox final : public FailureBox {
public:
    void show(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

// Records what would be started; programs in `available` count as installed.
class FakeLauncher final : public ProcessLauncher {
public:
    bool launchDetached(const std::vector<std::string>& argv) override {
        launches.push_back(argv);
        return true;
    }
    bool isAvailable(const std::string& program) override { return available.count(program) != 0; }
    std::set<std::string> available;
    std::vector<std::vector<std::string>> launches;
};

// A dialog whose run() does whatever the test says (for example throw).
class ScriptedFileDialog final : public FileDialog {
public:
    std::optional<std::string> run() override { return script(); }
    std::function<std::optional<std::string>()> script;
};

// The window's one door hands out a Directory: this one reads through `reading` and sets
// through `setting`, whichever fake the test gave; asking the other is a fault of the test.
class FakeDoor final : public Directory {
public:
    std::unique_ptr<DirectoryConnection> reading;
    std::unique_ptr<PasswordDirectory> setting;

    SearchPage searchPage(const SearchRequest& request, const std::string& cookie) override {
        return reader().searchPage(request, cookie);
    }
    int sendReset(const std::string& dn, std::string_view unicodePwd, bool mustChange) override {
        return setter().sendReset(dn, unicodePwd, mustChange);
    }
    std::optional<ResetAnswer> nextAnswer(bool wait) override { return setter().nextAnswer(wait); }
    bool exists(const std::string& dn, std::string& problem) override {
        return setter().exists(dn, problem);
    }

private:
    DirectoryConnection& reader() {
        if (!reading)
            throw std::logic_error("the test gave no directory to read from");
        return *reading;
    }
    PasswordDirectory& setter() {
        if (!setting)
            throw std::logic_error("the test gave no directory to set passwords in");
        return *setting;
    }
};

// The connection dialog: each run hands out the next queued answer (then cancels) and records
// what it was asked for.
class FakeConnectionDialog final : public DirectoryDialog {
public:
    struct Answer {
        DirectoryLogin login;
        AccountQuery query;
        std::string password;
    };
    std::optional<DirectoryChoice> run(DirectoryPurpose purpose) override {
        purposes.push_back(purpose);
        if (answers.empty())
            return std::nullopt;
        DirectoryChoice choice;
        choice.login = answers.front().login;
        choice.query = answers.front().query;
        for (const char c : answers.front().password)
            choice.password.push(c);
        answers.pop_front();
        return choice;
    }
    std::deque<Answer> answers;
    std::vector<DirectoryPurpose> purposes;
};

// The fakes a window's services name, but the message boxes, which each suite records in its
// own way.
struct WindowFakes {
    FakeFileDialog open;
    FakeFileDialog save;
    RecordingFailureBox failures;
    MemoryFileSystem files;
    ScriptedRandom random;
    FakeLauncher launcher;
    Collation collation = Collation::bytewise();
    FakeConnectionDialog directoryDialog;
};

} // namespace tarvelin::testing
