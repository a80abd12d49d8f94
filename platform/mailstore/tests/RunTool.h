#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace quillo::mailstore::testing {

struct ToolResult {
    int status;         // the exit code, -1 when the tool did not exit normally
    std::string output; // stdout and stderr
};

// Runs the built `mailstore` tool with `arguments`, as a shell would.
inline ToolResult RunMailstore(const std::string& arguments) {
    const std::string command = std::string(MAILSTORE_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t got; pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = pipe ? pclose(pipe) : -1;
    return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace quillo::mailstore::testing
