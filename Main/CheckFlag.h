#pragma once

namespace tarvelin {

// A two-state check box holder (`capital`).
class CheckFlag {
public:
    CheckFlag() = default;
    explicit CheckFlag(bool ticked)
        : m_ticked(ticked) {}
    bool isTicked() const { return m_ticked; }
    void setTicked(bool ticked) { m_ticked = ticked; }

private:
    bool m_ticked = false;
};

} // namespace tarvelin
