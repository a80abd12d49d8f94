#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QTimeEdit;
class QTimer;
class QToolButton;

namespace quillo::control {

// Twips to pixels at 96 dots per inch.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}
constexpr int Twips(int pixels) {
    return pixels * 15;
}

// The children of the settings form, named as the window's own code names them.
struct ControlFormWidgets {
    QLabel* lblWhat = nullptr;
    QGroupBox* fraFor1 = nullptr;
    QLineEdit* txtShowname = nullptr;
    QLineEdit* txtRealname = nullptr;
    QLineEdit* txtMethode = nullptr;
    QToolButton* cmdMethodenwahl = nullptr;
    QLineEdit* txtTargetDir = nullptr;
    QToolButton* cmdBrowse = nullptr;
    QGroupBox* fraForAll = nullptr;
    QLineEdit* txtScanInterval = nullptr;
    QScrollBar* vscUpDownScanInterval = nullptr;
    QCheckBox* chkDoDown = nullptr;
    QTimeEdit* dtpDownTime = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
    QLabel* lblCopyright = nullptr;
    QTableWidget* grdCombo = nullptr;
    QTimer* tmrFocus = nullptr;
    // Where the archive frame's fields begin, in pixels: 1560 twips, or right of the widest label.
    int fieldColumnLeft = 0;
};

// Creates every child of the form at its place and size, with its caption and colours.
ControlFormWidgets BuildControlForm(QWidget* form);

} // namespace quillo::control
