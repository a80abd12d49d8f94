#pragma once

#include "quillo/tickwell/TickwellExport.h"

#include <QFrame>
#include <QString>

namespace tickwell {

class PropertyBag;

// Colour value: 0x00BBGGRR for a fixed colour, or SystemColor + index for a colour of the
// system palette (see SystemColors.h for the indices understood).
using ColorValue = quint32;

// A checkbox without a caption whose whole surface is the box.
//
// Properties are read and written through the typed members below or by name through
// QObject::property()/setProperty() with the names of the Q_PROPERTY lines. Every setter that
// accepts its value emits propertyChanged(name); a refused value, or Checked set to the value it
// already holds, does nothing at all.
//
// Events are the capitalised signals, declared in their fixed order. The control acts first and
// raises the event afterwards. Integers are 16-bit; coordinates are pixels of the inner area
// (inside the border). Button: 1 left, 2 right, 4 middle (MouseMove: all buttons held).
// Shift: 1 Shift, 2 Ctrl, 4 Alt. KeyCode: the key's virtual-key code (0 when it has none).
// KeyAscii: the UTF-16 code unit of the character typed.
class TICKWELL_EXPORT TickBox : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool CheckedChanged READ checkedChanged WRITE setCheckedChanged)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(qint32 CheckMark READ checkMark WRITE setCheckMark)
    Q_PROPERTY(qint32 CheckMarkSize READ checkMarkSize WRITE setCheckMarkSize)
    Q_PROPERTY(qint32 BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool Locked READ isLocked WRITE setLocked)
    Q_PROPERTY(bool Enabled READ isControlEnabled WRITE setControlEnabled)
    Q_PROPERTY(quint32 ForeColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(quint32 BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(bool CheckByKey READ checkByKey WRITE setCheckByKey)

public:
    // The check-mark glyph: a character code of the "Marlett" symbol font.
    enum tkwchkCheckMark : qint32 {
        tkwchkcmk_Check = 97,
        tkwchkcmk_Bullet = 110,
        tkwchkcmk_Square = 103,
        tkwchkcmk_Cross = 114,
    };
    Q_ENUM(tkwchkCheckMark)

    enum tkwchkBorderStyles : qint32 {
        tkwchkbst_None = 0,
        tkwchkbst_Flat = 1,
        tkwchkbst_Sunken = 2,
    };
    Q_ENUM(tkwchkBorderStyles)

    static constexpr ColorValue SystemColor = 0x80000000u;
    static constexpr ColorValue ButtonFaceColor = SystemColor + 15;
    static constexpr ColorValue ButtonTextColor = SystemColor + 18;
    static constexpr ColorValue WindowColor = SystemColor + 5;

    static constexpr qint32 DefaultCheckMark = tkwchkcmk_Check;
    static constexpr qint32 DefaultCheckMarkSize = 12;
    static constexpr qint32 MinCheckMarkSize = 4;
    static constexpr qint32 MaxCheckMarkSize = 100;
    static constexpr qint32 DefaultBorderStyle = tkwchkbst_Sunken;
    static constexpr ColorValue DefaultForeColor = ButtonTextColor;
    static constexpr ColorValue DefaultBackColor = WindowColor;

    // A new control: every property at its default.
    explicit TickBox(QWidget* parent = nullptr);
    ~TickBox() override;

    bool checkedChanged() const { return m_checkedChanged; }
    void setCheckedChanged(bool value);

    bool isChecked() const { return m_checked; }
    void setChecked(bool value);

    qint32 checkMark() const { return m_checkMark; }
    void setCheckMark(qint32 value);

    qint32 checkMarkSize() const { return m_checkMarkSize; }
    void setCheckMarkSize(qint32 value);

    qint32 borderStyle() const { return m_borderStyle; }
    void setBorderStyle(qint32 value);

    bool isLocked() const { return m_locked; }
    void setLocked(bool value);

    // The control's own enabled setting, whatever its parents' state.
    bool isControlEnabled() const;
    void setControlEnabled(bool value);

    ColorValue foreColor() const { return m_foreColor; }
    void setForeColor(ColorValue value);

    // The background shown now: the button-face colour while the pressed look is on.
    ColorValue backColor() const { return m_shownBackColor; }
    void setBackColor(ColorValue value);

    bool checkByKey() const { return m_checkByKey; }
    void setCheckByKey(bool value);

    // Restores stored properties as they are (no range checks, no Change raised, no notification).
    void loadProperties(const PropertyBag& bag);
    // Offers all stored properties with their defaults, in their fixed order.
    void saveProperties(PropertyBag& bag) const;

    QSize sizeHint() const override;

signals:
    void Change();
    void Click();
    void DblClick();
    void KeyDown(qint16 keyCode, qint16 shift);
    void KeyPress(quint16 keyAscii);
    void KeyUp(qint16 keyCode, qint16 shift);
    void MouseDown(qint16 button, qint16 shift, float x, float y);
    void MouseMove(qint16 button, qint16 shift, float x, float y);
    void MouseUp(qint16 button, qint16 shift, float x, float y);

    // The named property took a new value (for a designer to mark its form as changed).
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void notify(const char* name);
    void applyGlyphSize();
    void applyBorder();
    void showBackground(ColorValue value);
    bool reactToCharacter(QChar character);
    QPointF innerPosition(const QPointF& widgetPosition) const;

    bool m_checkedChanged = false;
    bool m_checked = false;
    qint32 m_checkMark = DefaultCheckMark;
    qint32 m_checkMarkSize = DefaultCheckMarkSize;
    qint32 m_borderStyle = DefaultBorderStyle;
    bool m_locked = false;
    bool m_checkByKey = true;
    ColorValue m_foreColor = DefaultForeColor;
    ColorValue m_normalBackColor = DefaultBackColor;
    ColorValue m_shownBackColor = DefaultBackColor;

    bool m_hasFocus = false;
    bool m_mouseIsDown = false;
    bool m_showsPressed = false;
    // A left press (not the second press of a double click) waiting for its release.
    bool m_clickPending = false;
};

} // namespace tickwell
