/*
 * Copies the tick box's persistent properties between its fields and a property bag. Each is read
 * and written under the same name with the same default, which matters because a bag may leave out
 * values equal to their default. Loading fills the fields first and then rebuilds the font, frame
 * and background from them. Values of an unusable type fall back to the default.
 */
#include "quillo/tickwell/TickBox.h"

#include "PropertyNames.h"
#include "quillo/tickwell/PropertyBag.h"

namespace tickwell {

namespace {

// canConvert looks only at the type, not the content, so a text is accepted and toBool decides:
// "0" and "false" are false.
bool readBool(const PropertyBag& bag, const char* name, bool defaultValue) {
    const QVariant value = bag.read(QLatin1String(name), defaultValue);
    return value.canConvert<bool>() ? value.toBool() : defaultValue;
}

// toInt reports failure through ok, so a text such as "12" is read as 12 while "abc" gives the
// default, not 0.
qint32 readInt(const PropertyBag& bag, const char* name, qint32 defaultValue) {
    bool ok = false;
    const qint32 value = bag.read(QLatin1String(name), defaultValue).toInt(&ok);
    return ok ? value : defaultValue;
}

// Colours may come back signed or unsigned, depending on how the host kept them.
ColorValue readColor(const PropertyBag& bag, const char* name, ColorValue defaultValue) {
    // Reading through 64 bits accepts both forms: in a 32-bit ColorValue, -2147483633 and
    // 2147483663 both become 0x8000000F.
    bool ok = false;
    const qlonglong value = bag.read(QLatin1String(name), defaultValue).toLongLong(&ok);
    return ok ? ColorValue(value) : defaultValue;
}

} // namespace

// Sets the fields directly instead of calling the setters, so loading raises neither Change nor
// propertyChanged and leaves m_checkedChanged alone.
void TickBox::loadProperties(const PropertyBag& bag) {
    m_checked = readBool(bag, names::Checked, false);
    m_checkMark = readInt(bag, names::CheckMark, DefaultCheckMark);
    m_checkMarkSize = readInt(bag, names::CheckMarkSize, DefaultCheckMarkSize);
    m_borderStyle = readInt(bag, names::BorderStyle, DefaultBorderStyle);
    m_locked = readBool(bag, names::Locked, false);
    m_checkByKey = readBool(bag, names::CheckByKey, true);
    m_normalBackColor = readColor(bag, names::BackColor, DefaultBackColor);
    m_foreColor = readColor(bag, names::ForeColor, DefaultForeColor);
    setEnabled(readBool(bag, names::Enabled, true));
    // These three calls derive their results from the fields, so they must follow the reads above.
    applyGlyphSize();
    applyBorder();
    showBackground(m_normalBackColor);
}

// A default changed here must change in loadProperties too, or a value the bag left out would be
// restored as something else.
void TickBox::saveProperties(PropertyBag& bag) const {
    bag.write(QLatin1String(names::Checked), m_checked, false);
    bag.write(QLatin1String(names::CheckMark), m_checkMark, DefaultCheckMark);
    bag.write(QLatin1String(names::CheckMarkSize), m_checkMarkSize, DefaultCheckMarkSize);
    bag.write(QLatin1String(names::BorderStyle), m_borderStyle, DefaultBorderStyle);
    bag.write(QLatin1String(names::Locked), m_locked, false);
    bag.write(QLatin1String(names::CheckByKey), m_checkByKey, true);
    // The colour given to the control, not the pressed look it may show right now.
    bag.write(QLatin1String(names::BackColor), m_normalBackColor, DefaultBackColor);
    bag.write(QLatin1String(names::ForeColor), m_foreColor, DefaultForeColor);
    // Stores the control's own state; a disabled parent must not make the control come back
    // disabled.
    bag.write(QLatin1String(names::Enabled), isControlEnabled(), true);
}

} // namespace tickwell
