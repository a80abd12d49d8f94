#pragma once

#include "quillo/Hive.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillo::reg {

enum class Operation { Query, Add, Delete, Help };

struct RegCommand {
    Operation operation = Operation::Help;
    QString key;                      // below the hive's root, without "HKCU\"
    QString keyShown;                 // "HKEY_CURRENT_USER\..." for output
    std::optional<QString> valueName; // /v NAME, or the empty name for /ve
    bool allValues = false;           // /va
    hive::ValueType type = hive::RegSz;
    QString data;
    bool force = false; // /f: no question before overwriting or deleting
};

struct ParsedArguments {
    RegCommand command;
    QString error; // empty when the arguments are valid
};

// The arguments after the program name: "query KEY [/v NAME | /ve]",
// "add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]", "delete KEY [/v NAME | /ve | /va] [/f]".
ParsedArguments parseRegArguments(const QStringList& arguments);

QString usageText();

} // namespace quillo::reg
