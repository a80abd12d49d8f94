#pragma once

#include <QString>

namespace quillo::component {

// Where a class name is registered in the user's hive; its default value is the library path.
inline QString classKey(const QString& className) {
    return "Software\\Classes\\" + className;
}
inline QString serverKey(const QString& className) {
    return classKey(className) + "\\InprocServer32";
}

} // namespace quillo::component
