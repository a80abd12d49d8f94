#pragma once

#include <Qt>

namespace tickwell {

// The numbers the control's events carry, as hosts of such controls expect them.
qint16 virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
qint16 shiftState(Qt::KeyboardModifiers modifiers);
qint16 buttonCode(Qt::MouseButtons buttons);

} // namespace tickwell
