/*
 * Turns a tick box's signals into lines of text, so a test can compare a whole sequence of events
 * with a list of strings. The constructor connects to the signals, each handler appends one line,
 * and take hands the lines over and empties the log. Taking between two actions therefore
 * separates their events.
 */
#pragma once

#include "QtPrinters.h"
#include "quillo/tickwell/TickBox.h"

#include <QString>
#include <QStringList>

#include <utility>

// Records every event and property notification of a TickBox as one line each, in order.
class EventLog {
public:
    // The connections capture this and have no receiver object, so they last as long as the box:
    // the box must raise nothing once the log is gone.
    explicit EventLog(tickwell::TickBox& box) {
        using tickwell::TickBox;
        // Builds one handler per event name. The name is kept as a pointer, so it must outlive the
        // connection, as a string literal does.
        const auto mouse = [this](const char* name) {
            return [this, name](qint16 button, qint16 shift, float x, float y) {
                // Each arg call fills the lowest marker left, so the order of calls sets the order
                // in the line: a left press at 3, 4 gives "MouseDown 1 0 3 4".
                add(QStringLiteral("%1 %2 %3 %4 %5").arg(name).arg(button).arg(shift).arg(x).arg(y));
            };
        };
        const auto key = [this](const char* name) {
            return [this, name](qint16 code, qint16 shift) {
                add(QStringLiteral("%1 %2 %3").arg(name).arg(code).arg(shift));
            };
        };
        QObject::connect(&box, &TickBox::Change, [this] { add("Change"); });
        QObject::connect(&box, &TickBox::Click, [this] { add("Click"); });
        QObject::connect(&box, &TickBox::DblClick, [this] { add("DblClick"); });
        QObject::connect(&box, &TickBox::KeyDown, key("KeyDown"));
        QObject::connect(&box, &TickBox::KeyPress,
                         [this](quint16 c) { add(QStringLiteral("KeyPress %1").arg(c)); });
        QObject::connect(&box, &TickBox::KeyUp, key("KeyUp"));
        QObject::connect(&box, &TickBox::MouseDown, mouse("MouseDown"));
        QObject::connect(&box, &TickBox::MouseMove, mouse("MouseMove"));
        QObject::connect(&box, &TickBox::MouseUp, mouse("MouseUp"));
        QObject::connect(&box, &TickBox::propertyChanged,
                         [this](const QString& name) { add("notify " + name); });
    }

    // The lines recorded so far, which are then forgotten.
    QStringList take() { return std::exchange(m_lines, {}); }

    // Only the lines that start with one of the given words.
    QStringList take(const QStringList& words) {
        // Lines that don't match are dropped too, not kept for a later call. The whole first word
        // must match: "Change" does not select "notify Checked".
        QStringList kept;
        for (const QString& line : take())
            if (words.contains(line.section(' ', 0, 0)))
                kept << line;
        return kept;
    }

private:
    void add(const QString& line) { m_lines << line; }

    QStringList m_lines;
};
