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

class DemoWindow : public QWidget {
public:
    DemoWindow() : m_grid(new QGridLayout(this)), m_eventLine(new QLabel) {
        setWindowTitle("TickBox");
        addGlyphsInEveryBorderStyle();
        addSizes();
        addVariants();
        m_eventLine->setText("Click a box, or give one the focus and type J, N, space or Enter.");
        m_grid->addWidget(m_eventLine, m_grid->rowCount(), 0, 1, m_grid->columnCount());
    }

    // The box of the size the settings form uses, with the focus.
    TickBox* formSizedBox() const { return m_formSized; }

private:
    TickBox* addBox(int row, int column) {
        QString error;
        auto* box = qobject_cast<TickBox*>(tickwell::createControl(tickwell::TickBoxClassName, this, &error));
        if (!box) {
            std::fprintf(stderr, "tickwell_demo: %s\n", qPrintable(error));
            std::exit(1);
        }
        box->setFixedSize(34, 34);
        box->setChecked(true);
        connect(box, &TickBox::Change, m_eventLine, [this, box] {
            m_eventLine->setText(
                QStringLiteral("Change: Checked is now %1").arg(box->isChecked() ? "true" : "false"));
        });
        connect(box, &TickBox::DblClick, m_eventLine, [this] { m_eventLine->setText("DblClick"); });
        m_grid->addWidget(box, row, column);
        return box;
    }

    void addRowLabel(int row, const QString& text) { m_grid->addWidget(new QLabel(text), row, 0); }

    void addGlyphsInEveryBorderStyle() {
        const QStringList glyphs{"Check", "Bullet", "Square", "Cross"};
        const qint32 codes[] = {TickBox::tkwchkcmk_Check, TickBox::tkwchkcmk_Bullet,
                                TickBox::tkwchkcmk_Square, TickBox::tkwchkcmk_Cross};
        const QStringList borders{"None", "Flat", "Sunken"};
        for (int column = 0; column < glyphs.size(); ++column)
            m_grid->addWidget(new QLabel(glyphs[column]), 0, column + 1);
        for (int style = 0; style < borders.size(); ++style) {
            addRowLabel(style + 1, borders[style]);
            for (int column = 0; column < glyphs.size(); ++column) {
                TickBox* box = addBox(style + 1, column + 1);
                box->setBorderStyle(style);
                box->setCheckMark(codes[column]);
            }
        }
    }

    void addSizes() {
        const int row = m_grid->rowCount();
        addRowLabel(row, "Sizes 6, 12, 18, 24");
        const qint32 sizes[] = {6, 12, 18, 24};
        for (int column = 0; column < 4; ++column)
            addBox(row, column + 1)->setCheckMarkSize(sizes[column]);
    }

    void addVariants() {
        const int row = m_grid->rowCount();
        addRowLabel(row, "Colours, locked, unchecked, form size");
        TickBox* coloured = addBox(row, 1);
        coloured->setForeColor(0x000000C0); // dark red
        coloured->setBackColor(0x00C0FFFF); // pale yellow
        addBox(row, 2)->setLocked(true);
        addBox(row, 3)->setChecked(false);
        m_formSized = addBox(row, 4);
        m_formSized->setFixedSize(m_formSized->sizeHint());
    }

    QGridLayout* m_grid;
    QLabel* m_eventLine;
    TickBox* m_formSized = nullptr;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    DemoWindow window;

    const qsizetype grabAt = args.indexOf("--grab");
    if (grabAt < 0) {
        window.show();
        return app.exec();
    }
    if (grabAt + 1 >= args.size()) {
        std::fprintf(stderr, "tickwell_demo: --grab needs a file name\n");
        return 2;
    }
    window.adjustSize();
    // A window that is never shown gets no focus, so the focus rectangle is shown this way.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(window.formSizedBox(), &focusIn);
    if (!window.grab().save(args[grabAt + 1])) {
        std::fprintf(stderr, "tickwell_demo: cannot write %s\n", qPrintable(args[grabAt + 1]));
        return 1;
    }
    return 0;
}
