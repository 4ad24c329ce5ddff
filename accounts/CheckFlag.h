#pragma once

namespace tarvelin {

// A two-state check box holder (`capital`).
class CheckFlag {
public:
    bool isTicked() const { return m_ticked; }
    void setTicked(bool ticked) { m_ticked = ticked; }

private:
    bool m_ticked = false;
};

} // namespace tarvelin
