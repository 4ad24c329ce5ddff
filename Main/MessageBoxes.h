#pragma once

#include <string_view>

namespace tarvelin {

// The modal boxes through which the commands talk to the operator.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The simple message box: the text and one OK button; returns when it is closed.
    virtual void show(std::string_view text) = 0;
    // A yes/no question whose default answer is "no"; true only for an explicit "yes".
    virtual bool askYesNo(std::string_view text) = 0;
    // A notice that needs no answer and stops nothing; a window shows it as the simple box.
    virtual void notice(std::string_view text) { show(text); }
};

} // namespace tarvelin
