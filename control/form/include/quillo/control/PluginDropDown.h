#pragma once

#include "quillo/Ui.h"
#include "quillo/control/ControlSession.h"
#include "quillo/control/PluginListRules.h"

#include <QObject>

class QLineEdit;
class QTableWidget;

namespace quillo::control {

// The method list under the method field: plug-in name and short description per row. A taken
// row goes into the method field; the list closes when a row is taken or when it loses the focus.
class PluginDropDown : public QObject {
    Q_OBJECT
public:
    PluginDropDown(QTableWidget* grid, QLineEdit* methodField, const PluginCatalog& catalog, Ui& ui,
                   QString codeFolder, SecondsClock clock);

    // Opens the list, unless this very click is the one that just closed it.
    void open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(const QList<PluginListing>& plugins);
    void takeRow(int row);

    QTableWidget* grid_;
    QLineEdit* methodField_;
    const PluginCatalog& catalog_;
    Ui& ui_;
    QString codeFolder_;
    ListReopenGuard reopenGuard_;
};

} // namespace quillo::control
