/*
 * Builds typed values and names their types. Each factory starts from a default Value and sets the
 * type and the one payload field that belongs to it.
 */
#include "quillo/Hive.h"

namespace quillo::hive {

Value Value::string(const QString& text, ValueType type) {
    Value v;
    v.type = type;
    v.text = text;
    return v;
}

Value Value::dword(quint32 number) {
    Value v;
    v.type = RegDword;
    v.number = number;
    return v;
}

Value Value::binary(const QByteArray& bytes, ValueType type) {
    Value v;
    v.type = type;
    v.bytes = bytes;
    return v;
}

QString typeName(ValueType type) {
    switch (type) {
    case RegNone:
        return QStringLiteral("REG_NONE");
    case RegSz:
        return QStringLiteral("REG_SZ");
    case RegExpandSz:
        return QStringLiteral("REG_EXPAND_SZ");
    case RegBinary:
        return QStringLiteral("REG_BINARY");
    case RegDword:
        return QStringLiteral("REG_DWORD");
    }
    // A type without a case is named by its number: ValueType(7) becomes REG_TYPE_7.
    return QStringLiteral("REG_TYPE_%1").arg(long(type));
}

} // namespace quillo::hive
