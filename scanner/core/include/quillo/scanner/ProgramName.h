#pragma once

#include <QString>

namespace quillo::scanner {

// The title of every message box without a caption of its own.
inline const QString kProgramName = QStringLiteral("Quillo");

} // namespace quillo::scanner
