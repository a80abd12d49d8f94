/*
 * Holds the tick box's properties and keeps its font, frame and picture in step with them. A
 * setter stores the value, refreshes what depends on it, and only then notifies the host by
 * property name, so a listener finds the control already up to date. Invalid marks and border
 * styles are ignored without a notification, while sizes are clamped. The constructor and
 * destructor also keep the library-wide count of live controls.
 */
#include "quillo/tickwell/TickBox.h"

#include "Glyphs.h"
#include "LiveControls.h"
#include "PropertyNames.h"

#include <algorithm>

namespace tickwell {

namespace {

bool isKnownCheckMark(qint32 value) {
    switch (value) {
    case TickBox::tkwchkcmk_Check:
    case TickBox::tkwchkcmk_Bullet:
    case TickBox::tkwchkcmk_Square:
    case TickBox::tkwchkcmk_Cross:
        return true;
    default:
        return false;
    }
}

// The range test relies on the border styles being numbered without gaps.
bool isKnownBorderStyle(qint32 value) {
    return value >= TickBox::tkwchkbst_None && value <= TickBox::tkwchkbst_Sunken;
}

} // namespace

// Atomic, so that the count stays right even if it is read or changed from several threads.
std::atomic<int> liveTickBoxes{0};

TickBox::TickBox(QWidget* parent) : QFrame(parent) {
    ++liveTickBoxes;
    setFocusPolicy(Qt::StrongFocus);
    // MouseMove is raised for every move over the control, not only while a button is held.
    setMouseTracking(true);
    applyGlyphSize();
    applyBorder();
}

TickBox::~TickBox() {
    --liveTickBoxes;
}

void TickBox::setCheckedChanged(bool value) {
    m_checkedChanged = value;
}

// Shared by host code, mouse clicks and keys. Setting the present value does nothing, so a Change
// handler that sets the same value again does not recurse.
void TickBox::setChecked(bool value) {
    if (value == m_checked)
        return;
    m_checked = value;
    applyGlyphSize();
    update();
    notify(names::Checked);
    // Set before Change is raised, so its handlers already find the flag true; listeners to the
    // notification above run before that.
    m_checkedChanged = true;
    emit Change();
}

void TickBox::setCheckMark(qint32 value) {
    if (!isKnownCheckMark(value))
        return;
    m_checkMark = value;
    applyGlyphSize();
    update();
    notify(names::CheckMark);
}

void TickBox::setCheckMarkSize(qint32 value) {
    m_checkMarkSize = std::clamp(value, MinCheckMarkSize, MaxCheckMarkSize);
    applyGlyphSize();
    update();
    notify(names::CheckMarkSize);
}

void TickBox::setBorderStyle(qint32 value) {
    if (!isKnownBorderStyle(value))
        return;
    m_borderStyle = value;
    applyBorder();
    update();
    notify(names::BorderStyle);
}

void TickBox::setLocked(bool value) {
    m_locked = value;
    notify(names::Locked);
}

// Tells whether the control itself was disabled. isEnabled would also be false when only a parent
// is disabled.
bool TickBox::isControlEnabled() const {
    return !testAttribute(Qt::WA_ForceDisabled);
}

void TickBox::setControlEnabled(bool value) {
    setEnabled(value);
    notify(names::Enabled);
}

void TickBox::setForeColor(ColorValue value) {
    m_foreColor = value;
    update();
    notify(names::ForeColor);
}

// The property and the colour on show are kept apart, because the pressed look replaces the latter
// for a while and mouse release restores it from m_normalBackColor.
void TickBox::setBackColor(ColorValue value) {
    m_normalBackColor = value;
    showBackground(value);
    notify(names::BackColor);
}

void TickBox::setCheckByKey(bool value) {
    m_checkByKey = value;
    notify(names::CheckByKey);
}

QSize TickBox::sizeHint() const {
    // The size the settings form gives its box: 255 twips at 96 pixels per inch.
    return {17, 17};
}

void TickBox::notify(const char* name) {
    emit propertyChanged(QLatin1String(name));
}

void TickBox::applyGlyphSize() {
    setFont(glyphFont(font(), m_checkMarkSize));
}

} // namespace tickwell
