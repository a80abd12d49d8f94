#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace quillo::mailstore::testing {

struct ToolResult {
    int status;         // the exit code, -1 when the tool did not exit normally
    std::string output; // stdout and stderr
};

// Runs `tool` with `arguments` and the environment settings `assignments` ("NAME=value ..."), as a
// shell would.
inline ToolResult RunTool(const std::string& tool, const std::string& assignments,
                          const std::string& arguments) {
    const std::string command = assignments + " " + tool + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t got; pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = pipe ? pclose(pipe) : -1;
    return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Runs the built `mailstore` tool with `arguments`, as a shell would.
inline ToolResult RunMailstore(const std::string& arguments) {
    return RunTool(MAILSTORE_TOOL, "", arguments);
}

} // namespace quillo::mailstore::testing
