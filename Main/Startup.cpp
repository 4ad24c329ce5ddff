/*
 * Supports starting the window. It decides, from the display values and the platform setting
 * passed in as strings, whether a usable graphical platform exists. It sets the application name,
 * version, font and Qt's German translations, and places a window in the middle of its screen.
 * displayAvailable only reads its arguments, so the caller decides where they come from.
 */
#include "Main/Startup.h"

#include "Main/QtText.h"
#include "Main/Tfmain.h"
#include "Main/WindowTexts.h"
#include "messages/SharedTexts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <string_view>

namespace tarvelin {
namespace {

constexpr char platformListSeparator = ';';
constexpr char platformOptionSeparator = ':';

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// Only the part before ':' names the platform, so "xcb:opt" counts as xcb. An empty name behaves
// like no setting, and any platform other than xcb or wayland is taken as usable.
bool platformUsable(std::string_view entry, const char* display, const char* waylandDisplay) {
    const std::string_view name = entry.substr(0, entry.find(platformOptionSeparator));
    if (name.empty())
        return isSet(display) || isSet(waylandDisplay); // Qt's default choice
    if (name.starts_with("xcb"))
        return isSet(display);
    if (name.starts_with("wayland"))
        return isSet(waylandDisplay);
    return true;
}

} // namespace

bool displayAvailable(const char* display, const char* waylandDisplay, const char* qpaPlatform) {
    if (!isSet(qpaPlatform))
        return isSet(display) || isSet(waylandDisplay);
    // Qt tries the entries of a list such as "wayland;xcb" in turn.
    std::string_view platforms(qpaPlatform);
    // Example: "wayland;xcb" with only display set fails on wayland and then succeeds on xcb. The
    // loop returns false only after the last entry, the one followed by no separator.
    for (;;) {
        const std::size_t end = platforms.find(platformListSeparator);
        if (platformUsable(platforms.substr(0, end), display, waylandDisplay))
            return true;
        if (end == std::string_view::npos)
            return false;
        platforms.remove_prefix(end + 1);
    }
}

bool prepareApplication(QApplication& application, QTranslator& qtTexts) {
    QApplication::setApplicationName(qText(texts::applicationTitle));
    QApplication::setApplicationVersion(qText(texts::fileVersion));
    QApplication::setFont(Tfmain::windowFont());
    // Loads Qt's own German texts from Qt's translation folder. On failure nothing is installed,
    // and the caller learns it from the return value.
    const bool loaded = qtTexts.load(QStringLiteral("qtbase_de"),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        application.installTranslator(&qtTexts);
    return loaded;
}

void showCentred(QWidget& window) {
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        const QSize frame = window.frameGeometry().size();
        // A window larger than the available area is placed at the area's top-left corner instead
        // of at a negative offset.
        const int left = area.left() + std::max(0, (area.width() - frame.width()) / 2);
        const int top = area.top() + std::max(0, (area.height() - frame.height()) / 2);
        window.move(left, top);
    }
    window.show();
    window.activateWindow();
}

} // namespace tarvelin
