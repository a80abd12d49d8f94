/*
 * Maps a class name, compared without regard to case, to a new TickBox with the given parent; any
 * other name gives null and an optional error text.
 */
#include "quillo/tickwell/Factory.h"

#include "quillo/tickwell/TickBox.h"

namespace tickwell {

QWidget* createControl(const QString& className, QWidget* parent, QString* error) {
    if (className.compare(QLatin1String(TickBoxClassName), Qt::CaseInsensitive) == 0)
        return new TickBox(parent);
    if (error)
        *error = QStringLiteral("The library Tickwell has no control class \"%1\"; it offers \"%2\".")
                     .arg(className, QLatin1String(TickBoxClassName));
    return nullptr;
}

} // namespace tickwell
