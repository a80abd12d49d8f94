// Shows the TickBox in its variants for a person to look at: every glyph in every border style,
// a range of glyph sizes, colours, a locked box, and the events the boxes raise.
// With "--grab FILE.png" it saves a picture of the window instead of showing it.

#include "quillo/tickwell/Factory.h"
#include "quillo/tickwell/TickBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

using tickwell::TickBox;

namespace {

TickBox* makeBox(QWidget* parent, QLabel* eventLine) {
    QString error;
    auto* box = qobject_cast<TickBox*>(tickwell::createControl(tickwell::TickBoxClassName, parent, &error));
    if (!box) {
        std::fprintf(stderr, "tickwell_demo: %s\n", qPrintable(error));
        std::exit(1);
    }
    box->setFixedSize(34, 34);
    box->setChecked(true);
    QObject::connect(box, &TickBox::Change, eventLine, [box, eventLine] {
        eventLine->setText(
            QStringLiteral("Change: Checked is now %1").arg(box->isChecked() ? "true" : "false"));
    });
    QObject::connect(box, &TickBox::DblClick, eventLine, [eventLine] { eventLine->setText("DblClick"); });
    return box;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype grabAt = args.indexOf("--grab");

    QWidget window;
    window.setWindowTitle("TickBox");
    auto* grid = new QGridLayout(&window);
    auto* eventLine = new QLabel("Click a box, or give one the focus and type J, N, space or Enter.");

    const QStringList glyphs{"Check", "Bullet", "Square", "Cross"};
    const qint32 codes[] = {TickBox::tkwchkcmk_Check, TickBox::tkwchkcmk_Bullet, TickBox::tkwchkcmk_Square,
                            TickBox::tkwchkcmk_Cross};
    const QStringList borders{"None", "Flat", "Sunken"};
    for (int column = 0; column < glyphs.size(); ++column)
        grid->addWidget(new QLabel(glyphs[column]), 0, column + 1);
    for (int style = 0; style < borders.size(); ++style) {
        grid->addWidget(new QLabel(borders[style]), style + 1, 0);
        for (int column = 0; column < glyphs.size(); ++column) {
            TickBox* box = makeBox(&window, eventLine);
            box->setBorderStyle(style);
            box->setCheckMark(codes[column]);
            grid->addWidget(box, style + 1, column + 1);
        }
    }

    int row = borders.size() + 1;
    grid->addWidget(new QLabel("Sizes 6, 12, 18, 24"), row, 0);
    const qint32 sizes[] = {6, 12, 18, 24};
    for (int column = 0; column < 4; ++column) {
        TickBox* box = makeBox(&window, eventLine);
        box->setCheckMarkSize(sizes[column]);
        grid->addWidget(box, row, column + 1);
    }

    ++row;
    grid->addWidget(new QLabel("Colours, locked, unchecked"), row, 0);
    TickBox* coloured = makeBox(&window, eventLine);
    coloured->setForeColor(0x000000C0); // dark red
    coloured->setBackColor(0x00C0FFFF); // pale yellow
    grid->addWidget(coloured, row, 1);
    TickBox* locked = makeBox(&window, eventLine);
    locked->setLocked(true);
    grid->addWidget(locked, row, 2);
    TickBox* unchecked = makeBox(&window, eventLine);
    unchecked->setChecked(false);
    grid->addWidget(unchecked, row, 3);
    TickBox* settingsFormSize = makeBox(&window, eventLine);
    settingsFormSize->setFixedSize(settingsFormSize->sizeHint());
    grid->addWidget(settingsFormSize, row, 4);

    grid->addWidget(eventLine, row + 1, 0, 1, 5);

    if (grabAt >= 0) {
        if (grabAt + 1 >= args.size()) {
            std::fprintf(stderr, "tickwell_demo: --grab needs a file name\n");
            return 2;
        }
        window.adjustSize();
        // A window that is never shown gets no focus, so show the focus rectangle this way.
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(settingsFormSize, &focusIn);
        if (!window.grab().save(args[grabAt + 1])) {
            std::fprintf(stderr, "tickwell_demo: cannot write %s\n", qPrintable(args[grabAt + 1]));
            return 1;
        }
        return 0;
    }
    window.show();
    return app.exec();
}
