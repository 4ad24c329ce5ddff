#pragma once

#include <QString>
#include <string_view>

namespace tarvelin {

// The window's one way from the program's UTF-8 texts to Qt's strings.
inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tarvelin
