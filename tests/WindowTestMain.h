// For test programs that drive the real window headless: every error box that opens is
// recorded and answered with OK, so that a failing pass cannot block a test, and the
// program's start runs the tests inside a toolkit application.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

struct TBoxSeen {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
    Qt::TextFormat Format;
};

inline std::vector<TBoxSeen> boxesSeen;

inline void AnswerErrorBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxesSeen.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
            box->accept();
        }
    });
    timer->start(5);
}

inline int RunWindowTests(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    AnswerErrorBoxes();
    return RUN_ALL_TESTS();
}
