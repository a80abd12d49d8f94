// The main window's texts at the sizes a user meets, under a German desktop (the test program
// pins the locale): nothing a user needs to read is cut while the window has room for it.

#include "MainWindow.h"
#include "Twips.h"

#include "quillo/ScriptedUi.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;

namespace {

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 16), QTime(9, 41, 12)); }
};

QList<DefinitionRowView> Rows(int count) {
    QList<DefinitionRowView> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("Rechnungen %1").arg(i), QStringLiteral("/srv/quillo/rechnungen"),
                     QStringLiteral("FILEDROP"), QStringLiteral("1.0-3"), QStringLiteral("147"), i % 2 == 0});
    return rows;
}

// The room a framed label leaves its text: Qt indents it by half an "x" on its aligned side.
int TextRoom(const QLabel& label) {
    return label.contentsRect().width() - label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
}

// The text's width to the fraction of a pixel, as eliding measures it.
double TextWidth(const QLabel& label) {
    return QFontMetricsF(label.font()).horizontalAdvance(label.text());
}

class TextsFitTest : public testing::Test {
protected:
    void SetUp() override { qputenv("QUILLO_HIVE", hiveDir.filePath("hive.sqlite3").toUtf8()); }

    // A window at its built-in size (or the screen's, when smaller), laid out as at start-up.
    void open(int rows) {
        window.showDefinitions(Rows(rows));
        window.restorePlacement();
        window.show();
        window.Form_Resize();
        QCoreApplication::processEvents();
    }

    void resizeOuter(int widthTwips) {
        SetOuterSizeTwips(window, widthTwips, 7605);
        window.Form_Resize();
        QCoreApplication::processEvents();
    }

    QTemporaryDir hiveDir;
    quillo::testing::ScriptedUi ui;
    FixedClock clock;
    MainWindow window{ui, clock};
};

TEST_F(TextsFitTest, AtTheDefaultSizeTheGridNeedsNoHorizontalScrollBarAndEveryHeaderShowsWhole) {
    for (int rows : {3, 40}) { // 40 rows need the vertical scroll bar
        SCOPED_TRACE(rows);
        open(rows);
        const DefinitionsGrid* grid = window.grid();
        EXPECT_EQ(grid->verticalScrollBar()->isVisible(), rows == 40);
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        const QHeaderView* header = grid->horizontalHeader();
        EXPECT_LE(header->length(), grid->viewport()->width());
        for (int column = 1; column < kGridColumns; ++column) {
            const QString text = grid->horizontalHeaderItem(column)->text();
            EXPECT_LE(header->fontMetrics().horizontalAdvance(text), header->sectionSize(column))
                << text.toStdString();
        }
    }
}

TEST_F(TextsFitTest, StatusPanelsShowTheirTextsWholeWhileTheWindowHasRoomAndTheMessageGivesWayFirst) {
    open(3);
    window.setStatusMessage(" Scan: " + QStringLiteral("Eingangsrechnungen Niederlassung Süd ").repeated(4) +
                            "läuft ");
    window.setVersionText(QStringLiteral("Quillo 2.3-49 8.0 /var/lib/quillo/david"));
    const StatusPanels* panels = window.statusPanels();
    EXPECT_EQ(panels->panel("Datum")->text(), "16.12.26"); // German, as the test program pins it
    EXPECT_EQ(panels->panel("Zeit")->text(), "09:41");

    // From the built-in size down to a window that has just room for the three, then one that
    // has not: there the version gives way too, the time and the date never.
    for (int width : {OuterSizeTwips(window).width(), 9000, 7000, 4500}) {
        SCOPED_TRACE(width);
        resizeOuter(width);
        for (const char* key : {"Zeit", "Datum", "Version"}) {
            const StatusPanel* panel = panels->panel(key);
            const bool whole = width > 4500 || key != std::string("Version");
            EXPECT_EQ(panel->text() == panel->fullText(), whole) << key;
            EXPECT_EQ(panel->toolTip().isEmpty(), whole) << key;
            EXPECT_LE(TextWidth(*panel), TextRoom(*panel)) << key;
        }
        const StatusPanel* message = panels->panel("Meldung");
        EXPECT_TRUE(message->text().contains(QChar(0x2026))) << message->text().toStdString();
        EXPECT_LE(TextWidth(*message), TextRoom(*message));
        EXPECT_LE(panels->panel("Version")->geometry().right(), panels->contentsRect().right());
    }
}

} // namespace
