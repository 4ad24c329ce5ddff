#pragma once

// A directory connection whose pages a test scripts, for the reading of accounts, and a
// directory that sets passwords as told, for the runs that set them.

#include "apply/Journal.h"
#include "directory/DirectoryConnection.h"
#include "directory/PasswordDirectory.h"
#include "platform/Failure.h"
#include "support/MemoryFileSystem.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelin::testing {

inline DirectoryEntry account(std::string name, std::string dn) {
    return DirectoryEntry{std::move(dn), {{"sAMAccountName", {std::move(name)}}}};
}

// Hands out the scripted pages in order and records what each call asked for. A page's
// cookie is "page<N>" unless it is the last.
class FakeDirectory final : public DirectoryConnection {
public:
    std::deque<std::vector<DirectoryEntry>> pages;
    std::optional<Failure> failOnCall;
    std::size_t failAt = 0;
    std::vector<SearchRequest> requests;
    std::vector<std::string> cookies;
    // Runs at every call, before the page is handed out.
    std::function<void()> onSearch;
    // When set, the cookies the pages carry in order (in place of "page<N>"), and the
    // references each page brings.
    std::deque<std::string> scriptedCookies;
    std::deque<std::size_t> references;

    SearchPage searchPage(const SearchRequest& request, const std::string& cookie) override {
        requests.push_back(request);
        cookies.push_back(cookie);
        if (onSearch)
            onSearch();
        if (failOnCall && requests.size() == failAt)
            throw *failOnCall;
        SearchPage page;
        if (!pages.empty()) {
            page.entries = std::move(pages.front());
            pages.pop_front();
        }
        if (!scriptedCookies.empty()) {
            page.cookie = std::move(scriptedCookies.front());
            scriptedCookies.pop_front();
        } else if (!pages.empty())
            page.cookie = "page" + std::to_string(requests.size() + 1);
        if (!references.empty()) {
            page.references = references.front();
            references.pop_front();
        }
        return page;
    }
};

// A directory that keeps passwords per DN, watching the journal at its path. Answers come in the
// order `answerOrder` picks from those in flight (newest first when reversed), refusals by DN, and
// a connection that dies after a given number of answers, having committed some resets it never
// answered.
class FakePasswordDirectory : public PasswordDirectory {
public:
    FakePasswordDirectory(MemoryFileSystem& files, std::string journalPath)
        : m_files(files)
        , m_journalPath(std::move(journalPath)) {}

    std::map<std::string, std::string> passwords; // dn -> the UTF-16 value last set
    std::set<std::string> missing;                // DNs that name no object
    std::map<std::string, std::string> refusals;  // dn -> the directory's message
    std::map<std::string, bool> mustChangeSeen;   // dn -> pwdLastSet 0 requested
    bool newestFirst = false;
    std::optional<std::size_t> dieAfterAnswers; // the connection drops then
    std::size_t commitUnansweredOnDeath = 0;    // of those in flight, applied all the same
    std::size_t maxInFlight = 0;
    std::size_t sends = 0;
    // Whether every reset was sent only after its G record had reached the journal's file.
    bool sentOnlyAfterDurableRecord = true;
    std::vector<std::string> order; // DNs in the order of their sends

    int sendReset(const std::string& dn, std::string_view unicodePwd, bool mustChange) override {
        if (dead)
            throw Failure(FailureCode::DirectoryUnreachable, "Verbindung verloren");
        const journal::Contents now = journal::parse(m_files.bytes(m_journalPath));
        bool recorded = false;
        for (const journal::Row& row : now.rows)
            recorded = recorded || (row.dn == dn && row.state == journal::RowState::InDoubt);
        sentOnlyAfterDurableRecord = sentOnlyAfterDurableRecord && recorded;
        ++sends;
        order.push_back(dn);
        m_inFlight.push_back({++m_next, dn, std::string(unicodePwd), mustChange});
        maxInFlight = std::max(maxInFlight, m_inFlight.size());
        return m_next;
    }

    std::optional<ResetAnswer> nextAnswer(bool wait) override {
        if (m_inFlight.empty() || (!wait && m_inFlight.size() % 2 == 1))
            return std::nullopt; // answers sometimes arrive later than asked for
        if (dieAfterAnswers && m_answers == *dieAfterAnswers) {
            for (std::size_t i = 0; i < commitUnansweredOnDeath && i < m_inFlight.size(); ++i)
                apply(m_inFlight[i]);
            m_inFlight.clear();
            dead = true;
            throw Failure(FailureCode::DirectoryUnreachable, "Verbindung verloren");
        }
        Pending p = newestFirst ? m_inFlight.back() : m_inFlight.front();
        newestFirst ? m_inFlight.pop_back() : m_inFlight.pop_front();
        ++m_answers;
        ResetAnswer answer{p.id, true, {}};
        if (missing.count(p.dn)) {
            answer = {p.id, false, "No such object"};
        } else if (refusals.count(p.dn)) {
            answer = {p.id, false, refusals[p.dn]};
        } else {
            apply(p);
        }
        return answer;
    }

    bool exists(const std::string& dn, std::string& problem) override {
        if (missing.count(dn) == 0)
            return true;
        problem = "No such object";
        return false;
    }

    bool dead = false;

private:
    struct Pending {
        int id;
        std::string dn;
        std::string value;
        bool mustChange;
    };
    void apply(const Pending& p) {
        passwords[p.dn] = p.value;
        mustChangeSeen[p.dn] = p.mustChange;
    }
    MemoryFileSystem& m_files;
    std::string m_journalPath;
    std::deque<Pending> m_inFlight;
    int m_next = 0;
    std::size_t m_answers = 0;
};

// Hands every call on to a directory the test keeps.
class Forwarding final : public PasswordDirectory {
public:
    explicit Forwarding(PasswordDirectory& to)
        : m_to(to) {}
    int sendReset(const std::string& dn, std::string_view value, bool mustChange) override {
        return m_to.sendReset(dn, value, mustChange);
    }
    std::optional<ResetAnswer> nextAnswer(bool wait) override { return m_to.nextAnswer(wait); }
    bool exists(const std::string& dn, std::string& problem) override {
        return m_to.exists(dn, problem);
    }

private:
    PasswordDirectory& m_to;
};

} // namespace tarvelin::testing
