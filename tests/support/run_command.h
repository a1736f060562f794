#pragma once
// Running the built tools from a test, as a user runs them: through the shell (POSIX only).
#include <string>

namespace fx::test {

struct CommandResult {
    std::string out;  // standard output (redirect 2>&1 in the command for standard error too)
    int status = -1;  // exit status; -1 when the command could not run or did not exit
};

CommandResult runCommand(const std::string& command);

}  // namespace fx::test
