// The program start: the application, its one window, and the message loop.
#include "../platform/TextFormat.h"
#include "QtPlatform.h"
#include "frm_Main.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// Whether the toolkit can reach a screen: a chosen platform plugin, an X display or Wayland.
bool HasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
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
