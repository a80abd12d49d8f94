#pragma once

#include "quillo/OutsideText.h"

#include <QString>

namespace quillo {

// EscapeOutsideText for the programs' own text type.
QString EscapeOutsideText(const QString& text, LineBreaks breaks = LineBreaks::Escape);

} // namespace quillo
