#pragma once

#include "RegArguments.h"

#include <QTextStream>

#include <functional>

namespace quillo::reg {

struct RegConsole {
    QTextStream& out;
    QTextStream& err;
    std::function<bool(const QString& question)> confirm; // true for "yes"
};

// Runs one command against the hive; the program's exit status: 0 success, 1 failure.
int runReg(const RegCommand& command, hive::Hive& hive, RegConsole& console);

} // namespace quillo::reg
