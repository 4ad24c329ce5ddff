#pragma once

// A directory connection whose pages a test scripts, for the reading of accounts.

#include "directory/DirectoryConnection.h"
#include "platform/Failure.h"

#include <deque>
#include <functional>
#include <optional>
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

} // namespace tarvelin::testing
