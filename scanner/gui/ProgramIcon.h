#pragma once

#include <QIcon>
#include <QPixmap>

namespace quillo::scanner::gui {

// The product logo, drawn rather than shipped as a file: a quill over a "Q".
QPixmap ProgramLogo(int size);
QIcon ProgramIcon();

} // namespace quillo::scanner::gui
