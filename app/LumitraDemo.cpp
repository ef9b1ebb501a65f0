// The program start: the application, its one window, and the message loop.
#include "../platform/TextFormat.h"
#include "QtPlatform.h"
#include "frm_Main.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Whether the toolkit can reach a screen: an X display, Wayland, or a chosen platform plugin
// that needs neither.
bool HasDisplay() {
    auto value = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const std::string platform = value("QT_QPA_PLATFORM");
    if (platform.rfind("xcb", 0) == 0)
        return !value("DISPLAY").empty();
    if (platform.rfind("wayland", 0) == 0)
        return !value("WAYLAND_DISPLAY").empty();
    return !platform.empty() || !value("DISPLAY").empty() || !value("WAYLAND_DISPLAY").empty();
}

} // namespace

int main(int argc, char* argv[]) {
    if (!HasDisplay()) {
        std::fputs("LumitraDemo needs a graphical display and none was found (DISPLAY is not "
                   "set): start it from a desktop session, or in a virtual one with "
                   "'xvfb-run ./run.sh' (Debian package xvfb).\n",
                   stderr);
        return 1;
    }
    // The program takes no options: the toolkit sees the program name only.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);
    SetRegionalSettings(RegionalSettingsOf(QLocale::system()));
    frmMain = new TfrmMain();
    frmMain->setAttribute(Qt::WA_DeleteOnClose);
    frmMain->show();
    return application.exec();
}
