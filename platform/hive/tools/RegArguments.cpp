/*
 * Turns the words of a command line into a RegCommand or an error text, without touching a hive.
 * Parsing runs from left to right: the operation, the key, then the options, and the first word
 * that does not fit ends it through invalid(). A request for help is no error; it comes back as
 * the default command, whose operation is Help, with an empty error. Callers therefore have to
 * look at the error before they use the command.
 */
#include "RegArguments.h"

namespace quillo::reg {

namespace {

constexpr QLatin1StringView kShownRoot("HKEY_CURRENT_USER");

// Either prefix and any letter case will do, so "/VE" and "-ve" both match "ve". The whole rest of
// the word is compared, which keeps "/ve" from being taken for "/v".
bool isOption(const QString& argument, const char* name) {
    return (argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-'))) &&
           argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Compares against hive::typeName() for the three types listed here; any other name gives nullopt,
// which the parser turns into an error.
std::optional<hive::ValueType> typeNamed(const QString& name) {
    for (hive::ValueType type : {hive::RegSz, hive::RegExpandSz, hive::RegDword}) {
        if (name.compare(hive::typeName(type), Qt::CaseInsensitive) == 0)
            return type;
    }
    return std::nullopt;
}

// Splits "HKCU\path" or "HKEY_CURRENT_USER\path" into the path below the root.
std::optional<QString> keyBelowRoot(const QString& argument) {
    // Without a backslash the index is -1 and left(-1) returns the whole string, so a bare "HKCU"
    // is accepted as the root with an empty path.
    const qsizetype separator = argument.indexOf(QLatin1Char('\\'));
    const QString root = argument.left(separator);
    if (root.compare(QLatin1String("HKCU"), Qt::CaseInsensitive) != 0 &&
        root.compare(kShownRoot, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString path = separator < 0 ? QString() : argument.mid(separator + 1);
    // One trailing backslash is dropped: "HKCU\A\B\" gives "A\B".
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// The command beside the error is only the default one and carries nothing that was parsed so far.
ParsedArguments invalid(const QString& why) {
    return ParsedArguments{RegCommand{}, why};
}

} // namespace

ParsedArguments parseRegArguments(const QStringList& arguments) {
    if (arguments.isEmpty() || isOption(arguments[0], "?") || arguments[0] == QLatin1String("--help") ||
        arguments[0] == QLatin1String("-h"))
        return ParsedArguments{};
    RegCommand command;
    const QString verb = arguments[0].toLower();
    if (verb == QLatin1String("query"))
        command.operation = Operation::Query;
    else if (verb == QLatin1String("add"))
        command.operation = Operation::Add;
    else if (verb == QLatin1String("delete"))
        command.operation = Operation::Delete;
    else
        return invalid(QStringLiteral("unknown operation \"%1\"").arg(arguments[0]));

    if (arguments.size() < 2)
        return invalid(QStringLiteral("the key is missing"));
    // Help may also follow the operation, as in "query /?"; this has to come before the key check,
    // which would reject "/?" as a key name.
    if (isOption(arguments[1], "?"))
        return ParsedArguments{};
    const std::optional<QString> key = keyBelowRoot(arguments[1]);
    if (!key)
        return invalid(
            QStringLiteral("invalid key name \"%1\": it must begin with HKCU\\ or HKEY_CURRENT_USER\\")
                .arg(arguments[1]));
    command.key = *key;
    // The root is shown without a backslash after it, any other key as the full root name plus its
    // path, even when the user typed "HKCU".
    command.keyShown = key->isEmpty() ? QString(kShownRoot) : kShownRoot + QLatin1Char('\\') + *key;

    const bool adding = command.operation == Operation::Add;
    bool typeGiven = false;
    bool dataGiven = false;
    // The conditions of each branch also keep out what does not belong: a second /t, /d outside
    // add, /va outside delete, or /v as the last word all fall through to the final else and are
    // reported as unexpected.
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (isOption(option, "v") && hasNext && !command.valueName && !command.allValues) {
            // The next word is taken as the name whatever it looks like, so "/v /f" names a value
            // "/f" and does not set force.
            command.valueName = arguments[++i];
        } else if (isOption(option, "ve") && !command.valueName && !command.allValues) {
            // The optional now holds an empty name, meaning the default value; an optional without
            // content means that no value was named at all.
            command.valueName = QString();
        } else if (isOption(option, "va") && command.operation == Operation::Delete && !command.valueName) {
            command.allValues = true;
        } else if (isOption(option, "t") && adding && hasNext && !typeGiven) {
            const std::optional<hive::ValueType> type = typeNamed(arguments[++i]);
            if (!type)
                return invalid(
                    QStringLiteral("unsupported type \"%1\"; use REG_SZ, REG_EXPAND_SZ or REG_DWORD")
                        .arg(arguments[i]));
            command.type = *type;
            typeGiven = true;
        } else if (isOption(option, "d") && adding && hasNext && !dataGiven) {
            command.data = arguments[++i];
            dataGiven = true;
        } else if (isOption(option, "f") && command.operation != Operation::Query) {
            command.force = true;
        } else {
            return invalid(QStringLiteral("unexpected argument \"%1\"").arg(option));
        }
    }
    // Without a value name, add only creates the key, so a type or data would have nothing to
    // apply to.
    if (adding && (typeGiven || dataGiven) && !command.valueName)
        return invalid(QStringLiteral("/t and /d need /v NAME or /ve"));
    return ParsedArguments{command, QString()};
}

QString usageText() {
    return QStringLiteral(
        "REG QUERY KeyName [/v ValueName | /ve]\n"
        "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/d Data] [/f]\n"
        "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"
        "REG /? | --help | --version\n"
        "\n"
        "KeyName is HKCU\\SubKey or HKEY_CURRENT_USER\\SubKey.\n"
        "The hive is the file named by QUILLO_HIVE, else ~/.config/quillo/hive.sqlite3.\n"
        "\n"
        "Commands:\n"
        "  query      print a key's values and subkeys, or one value\n"
        "  add        add a key or a value, or change a value\n"
        "  delete     delete a key, a value or all values of a key\n"
        "\n"
        "Options:\n"
        "  /v         the value to query, add or delete\n"
        "  /ve        the key's default value (the value without a name)\n"
        "  /va        all values of the key\n"
        "  /t         REG_SZ (default), REG_EXPAND_SZ or REG_DWORD (decimal or 0x hexadecimal)\n"
        "  /d         the data to store\n"
        "  /f         overwrite or delete without asking\n"
        "  /?, --help print this help\n"
        "  --version  print the version\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  failure (also when the key or value does not exist, or the arguments are wrong)\n");
}

} // namespace quillo::reg
