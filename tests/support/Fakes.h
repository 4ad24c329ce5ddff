#pragma once

// Stand-ins for the operator and the random source, so commands run without a modal window.

#include "Main/FileDialog.h"
#include "Main/MessageBoxes.h"
#include "platform/Failure.h"
#include "platform/RandomSource.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelin::testing {

// Answers each run() with the next queued answer; nothing queued means "cancelled".
class FakeFileDialog final : public FileDialog {
public:
    void willConfirm(std::string path) { m_answers.emplace_back(std::move(path)); }
    void willCancel() { m_answers.emplace_back(std::nullopt); }
    std::optional<std::string> run() override {
        ++runs;
        if (m_answers.empty())
            return std::nullopt;
        auto answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    int runs = 0;

private:
    std::deque<std::optional<std::string>> m_answers;
};

// Records what was shown and asked; answers questions with `answer`.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    void show(std::string_view text) override { shown.emplace_back(text); }
    bool askYesNo(std::string_view text) override {
        asked.emplace_back(text);
        return answer;
    }
    std::vector<std::string> shown;
    std::vector<std::string> asked;
    bool answer = false;
};

// Yields the queued numbers in order (each must be below the bound asked for), then `fill`.
// Records every bound so tests can check the order of the draws.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<std::uint32_t> values = {}, std::uint32_t fill = 0)
        : m_values(values.begin(), values.end())
        , m_fill(fill) {}
    std::uint32_t below(std::uint32_t n) override {
        bounds.push_back(n);
        if (failAfter && bounds.size() > *failAfter)
            throw Failure(FailureCode::RandomUnavailable, "scripted random failure");
        std::uint32_t v = m_fill;
        if (!m_values.empty()) {
            v = m_values.front();
            m_values.pop_front();
        }
        if (v >= n)
            throw std::logic_error("scripted value out of range");
        return v;
    }
    void push(std::uint32_t v) { m_values.push_back(v); }
    std::vector<std::uint32_t> bounds;
    std::optional<std::size_t> failAfter; // draws that succeed before it throws

private:
    std::deque<std::uint32_t> m_values;
    std::uint32_t m_fill;
};

} // namespace tarvelin::testing
