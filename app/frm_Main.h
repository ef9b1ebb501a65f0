// The main window: the five inputs of a calculation, the Sun and Moon reports, the phase
// picture, and the place kept in the settings file beside the executable.
#pragma once

#include <QWidget>

class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TImage;

class TfrmMain : public QWidget {
  public:
    explicit TfrmMain(QWidget* parent = nullptr);

    QDateEdit* dtpDate;
    QTimeEdit* dtpTime;
    QLineEdit* edtLat;
    QLineEdit* edtLon;
    QLabel* lblLat;
    QLabel* lblLon;
    QPushButton* btnNow;
    QPushButton* btnCalc;
    QPushButton* btnExit;
    QFrame* pnlCenter;
    QPlainTextEdit* mmoSun;
    QPlainTextEdit* mmoMoon;
    TImage* imgMoonPhase;
    QLabel* lblMoonPhase;
    QLabel* lblDate;
    QLabel* lblTime;
    QLineEdit* edtTimeZone;
    QLabel* lblTzOffset;

    void btnExitClick();
    void btnCalcClick();
    void btnNowClick();
    void FormClose();
    void FormShow();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// The program's one window, made by the program start.
extern TfrmMain* frmMain;
