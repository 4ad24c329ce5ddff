#pragma once

#include <functional>

namespace tarvelin {

// Whether a command can be given. Commands are only ever enabled, never disabled again.
class CommandSwitch {
public:
    bool isEnabled() const { return m_enabled; }
    void enable() {
        const bool changed = !m_enabled;
        m_enabled = true;
        if (changed && m_onEnabled)
            m_onEnabled();
    }
    // Told once, when the command becomes enabled (the window greys or ungreys its button).
    void setOnEnabled(std::function<void()> callback) { m_onEnabled = std::move(callback); }

private:
    bool m_enabled = false;
    std::function<void()> m_onEnabled;
};

} // namespace tarvelin
