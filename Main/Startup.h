#pragma once

class QApplication;
class QTranslator;
class QWidget;

namespace tarvelin {

// Whether Qt can open a window: the platform plug-in asked for in QT_QPA_PLATFORM needs no
// display server (offscreen, minimal, vnc, eglfs, linuxfb, ...), or the display it needs is
// named (DISPLAY for xcb, WAYLAND_DISPLAY for wayland). Null and empty mean unset. Checked
// before QApplication exists, which would otherwise abort with Qt's own long message.
bool displayAvailable(const char* display, const char* waylandDisplay, const char* qpaPlatform);

// The application's name and version, the window font, and Qt's German texts for its own
// dialogs and buttons (`qtTexts` must live as long as the application). False when the
// translations could not be loaded; the program then runs with Qt's English texts.
bool prepareApplication(QApplication& application, QTranslator& qtTexts);

// Shows the window centred on its screen, never left of or above the screen's corner.
void showCentred(QWidget& window);

} // namespace tarvelin
