#pragma once

#include "quillo/tickwell/TickwellExport.h"

#include <QString>

class QWidget;

namespace tickwell {

// The class name hosts create a TickBox by.
inline constexpr char TickBoxClassName[] = "Tickwell.TickBox";

// Creates the control registered under className (compared without regard to case, as class
// names are). The new widget belongs to parent when one is given, otherwise to the caller.
// An unknown class name gives nullptr and, when error is given, a text that names it.
TICKWELL_EXPORT QWidget* createControl(const QString& className, QWidget* parent = nullptr,
                                       QString* error = nullptr);

} // namespace tickwell
