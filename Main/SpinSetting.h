#pragma once

#include <cstdint>
#include <string>

namespace tarvelin {

// A spin setting (`laenge`, `zahlen`): a position within [minimum, maximum] and the text of the
// attached field, which the operator may set to anything.
class SpinSetting {
public:
    SpinSetting(int minimum, int maximum, int position);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    const std::string& fieldText() const { return m_fieldText; }
    void setFieldText(std::string text) { m_fieldText = std::move(text); }

    // The position read: when the field holds a whole decimal number within the range, it
    // becomes the position; otherwise the position stays. Always within the range.
    int positionRead();

    // What the position read would yield now, without storing anything.
    int peekPosition() const;

    // One arrow step (+1 or -1) from the position read, stopping at the ends; the field then
    // shows the new position.
    void step(int delta);

    // Accepts optional blanks around an optional sign and 1..9 decimal digits; nothing else.
    static bool parseWholeNumber(const std::string& text, int& value);

private:
    int m_minimum;
    int m_maximum;
    int m_position;
    std::string m_fieldText;
};

} // namespace tarvelin
