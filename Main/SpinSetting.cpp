/*
 * Holds a bounded integer setting together with the free text of its field, and reconciles the two
 * only when asked. peekPosition parses the text and falls back to the stored position when the
 * text is not a number within range. positionRead stores that result, and step moves from it and
 * rewrites the text.
 */
#include "Main/SpinSetting.h"

#include <algorithm>

namespace tarvelin {

SpinSetting::SpinSetting(int minimum, int maximum, int position)
    : m_minimum(minimum)
    , m_maximum(maximum)
    , m_position(position)
    , m_fieldText(std::to_string(position)) {}

bool SpinSetting::parseWholeNumber(const std::string& text, int& value) {
    constexpr std::size_t maxDigits = 9; // keeps the value far inside int
    std::size_t i = 0;
    std::size_t end = text.size();
    // Only the space character counts as a blank; a tab makes the parse fail.
    while (i < end && text[i] == ' ')
        ++i;
    while (end > i && text[end - 1] == ' ')
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // With nine digits at most, 999999999 fits in a 32-bit int, so result * 10 never overflows. A
    // lone sign or blank text fails here.
    if (i == end || end - i > maxDigits)
        return false;
    int result = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    value = negative ? -result : result;
    return true;
}

int SpinSetting::peekPosition() const {
    int value = 0;
    if (parseWholeNumber(m_fieldText, value) && value >= m_minimum && value <= m_maximum)
        return value;
    return m_position;
}

int SpinSetting::positionRead() {
    m_position = peekPosition();
    return m_position;
}

void SpinSetting::step(int delta) {
    // Example with range 4..20, position 20 and field text "abc": positionRead keeps 20, adding 1
    // clamps back to 20, and the field text becomes "20".
    const int next = std::clamp(positionRead() + delta, m_minimum, m_maximum);
    m_position = next;
    m_fieldText = std::to_string(next);
}

} // namespace tarvelin
