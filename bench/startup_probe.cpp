// The window's start and its memory, measured from inside the real program start-up.
//
//   startup_probe start     prints the wall-clock time (seconds since the epoch, CLOCK_REALTIME)
//                           at which the Sun memo is first painted with the first pass's
//                           results; bench/measure_startup.sh compares it with the moment it
//                           started the process.
//   startup_probe bare      the same for an empty toolkit window, Qt's own start-up.
//   startup_probe memory [N] prints the peak and current resident memory after the first pass
//                           and again after N more passes (10,000).
#include "app/QtPlatform.h"
#include "app/frm_Main.h"
#include "platform/TextFormat.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

// A value of /proc/self/status in kB, such as "VmHWM" (peak resident) or "VmRSS".
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key) + 1));
    return -1;
}

void PrintNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::printf("%ld.%09ld\n", long(ts.tv_sec), long(ts.tv_nsec));
    std::fflush(stdout);
}

// An empty window that reports its first paint.
struct TBareWindow : QWidget {
    void paintEvent(QPaintEvent*) override {
        PrintNow();
        std::_Exit(0);
    }
};

struct TFirstPaint : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !frmMain->mmoSun->toPlainText().isEmpty()) {
            PrintNow();
            std::_Exit(0); // no settings written: the probe measures, it does not close
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    const bool memory = argc > 1 && std::strcmp(argv[1], "memory") == 0;
    int toolkitArgc = 1;
    QApplication application(toolkitArgc, argv);
    if (argc > 1 && std::strcmp(argv[1], "bare") == 0) {
        TBareWindow bare;
        bare.resize(713, 338);
        bare.show();
        return application.exec();
    }
    SetRegionalSettings(RegionalSettingsOf(QLocale::system()));
    frmMain = new TfrmMain();
    TFirstPaint firstPaint;
    if (!memory)
        frmMain->mmoSun->viewport()->installEventFilter(&firstPaint);
    frmMain->show();
    if (!memory)
        return application.exec();

    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    std::printf("after start: peak %ld kB, resident %ld kB\n", StatusKb("VmHWM"),
                StatusKb("VmRSS"));
    const int passes = argc > 2 ? std::atoi(argv[2]) : 10000;
    for (int i = 0; i < passes; ++i) {
        frmMain->btnCalcClick();
        if (i % 100 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    std::printf("after %d passes: peak %ld kB, resident %ld kB\n", passes, StatusKb("VmHWM"),
                StatusKb("VmRSS"));
    std::fflush(stdout);
    std::_Exit(0);
}
