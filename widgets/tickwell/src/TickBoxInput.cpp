#include "quillo/tickwell/TickBox.h"

#include "KeyCodes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tickwell {

namespace {

const QString CheckingCharacters = QStringLiteral("JjTt1+");
const QString UncheckingCharacters = QStringLiteral("NnFf0-");
constexpr char16_t Space = 0x20;
constexpr char16_t CarriageReturn = 0x0D;

} // namespace

QPointF TickBox::innerPosition(const QPointF& widgetPosition) const {
    return widgetPosition - contentsRect().topLeft();
}

void TickBox::mousePressEvent(QMouseEvent* event) {
    if (!m_locked) {
        m_mouseIsDown = true;
        m_showsPressed = true;
        showBackground(ButtonFaceColor);
    }
    if (event->button() == Qt::LeftButton)
        m_clickPending = true;
    const QPointF at = innerPosition(event->position());
    emit MouseDown(buttonCode(event->button()), shiftState(event->modifiers()), float(at.x()), float(at.y()));
}

void TickBox::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = innerPosition(event->position());
    if (m_mouseIsDown) {
        // The edges count as outside.
        const QSizeF inner = contentsRect().size();
        const bool inside = at.x() > 0 && at.x() < inner.width() && at.y() > 0 && at.y() < inner.height();
        if (inside != m_showsPressed) {
            m_showsPressed = inside;
            showBackground(inside ? ButtonFaceColor : m_normalBackColor);
        }
    }
    emit MouseMove(buttonCode(event->buttons()), shiftState(event->modifiers()), float(at.x()),
                   float(at.y()));
}

void TickBox::mouseReleaseEvent(QMouseEvent* event) {
    // Keyed on the press rather than on Locked: a host that locks the control while the button is
    // held must not leave the pressed look on for good.
    if (m_mouseIsDown) {
        m_mouseIsDown = false;
        m_showsPressed = false;
        showBackground(m_normalBackColor);
    }
    const QPointF at = innerPosition(event->position());
    emit MouseUp(buttonCode(event->button()), shiftState(event->modifiers()), float(at.x()), float(at.y()));

    if (event->button() != Qt::LeftButton || !m_clickPending)
        return;
    m_clickPending = false;
    // A click is a left press and release both on the control.
    if (!rect().contains(event->position().toPoint()))
        return;
    if (!m_locked)
        setChecked(!m_checked);
    emit Click();
}

void TickBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // The second press of a double click is not a click of its own.
    m_clickPending = false;
    emit DblClick();
}

bool TickBox::reactToCharacter(QChar character) {
    if (m_locked || !m_checkByKey)
        return false;
    if (CheckingCharacters.contains(character))
        setChecked(true);
    else if (UncheckingCharacters.contains(character))
        setChecked(false);
    else if (character == Space || character == CarriageReturn)
        setChecked(!m_checked);
    else
        return false;
    return true;
}

void TickBox::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(virtualKeyCode(event->key(), event->modifiers()), shiftState(event->modifiers()));
    bool used = false;
    for (const QChar character : event->text()) {
        used = reactToCharacter(character) || used;
        emit KeyPress(character.unicode());
    }
    // Keys the control has no use for go on to the form (its default and cancel buttons).
    if (!used)
        event->ignore();
}

void TickBox::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its press, not its release.
    if (event->isAutoRepeat())
        return;
    emit KeyUp(virtualKeyCode(event->key(), event->modifiers()), shiftState(event->modifiers()));
}

void TickBox::focusInEvent(QFocusEvent*) {
    m_hasFocus = true;
    update();
}

void TickBox::focusOutEvent(QFocusEvent*) {
    m_hasFocus = false;
    update();
}

} // namespace tickwell
