#pragma once

#include <string_view>

namespace tarvelin {

// Where a failure raised in a handler is shown: modal, caption "Tarvelin", the stop icon and one
// OK button. `text` is already worded for the operator (with its full stop where one belongs).
class FailureBox {
public:
    virtual ~FailureBox() = default;
    virtual void show(std::string_view text) = 0;
};

} // namespace tarvelin
