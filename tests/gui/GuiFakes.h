#pragma once

// Stand-ins for the window's services that tests/Fakes.h does not have.

#include "Main/FailureBox.h"
#include "Main/FileDialog.h"
#include "platform/ProcessLauncher.h"

#include <functional>
#include <set>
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

} // namespace tarvelin::testing
