#pragma once

#include "text/TextRules.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// An import's lines as its rewrite holds them, each followed by CR LF in one text, with where
// each starts, both shared: what refers to the lines (the check list's names, a generation's
// rows) keeps them alive and unchanged after the list that made them is replaced, at the cost of
// a few pointers instead of a copy of every line. Empty when made empty or when the text was let
// go.
class SharedLines {
public:
    using Starts = std::vector<std::size_t>; // line i starts at [i]; one more for the end

    SharedLines() = default;
    SharedLines(std::shared_ptr<const std::string> text, std::shared_ptr<const Starts> starts)
        : m_text(std::move(text))
        , m_starts(std::move(starts)) {}

    explicit operator bool() const { return m_text != nullptr; }
    std::size_t count() const { return m_starts ? m_starts->size() - 1 : 0; }
    // A view into the shared text, valid while any copy of this refers to it.
    std::string_view item(std::size_t i) const {
        const Starts& starts = *m_starts;
        return std::string_view(*m_text).substr(starts[i],
                                                starts[i + 1] - starts[i] - lineEnd.size());
    }
    const std::shared_ptr<const std::string>& text() const { return m_text; }

private:
    static constexpr std::string_view lineEnd = textrules::lineEnd;
    std::shared_ptr<const std::string> m_text;
    std::shared_ptr<const Starts> m_starts;
};

} // namespace tarvelin
