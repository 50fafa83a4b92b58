// Runs a shell command for a test that checks us against a real tool (sox, a plug-in host).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs the command through the shell; its standard output is appended to *out when given.
// Answers the exit status, or -1 when the command could not be run or did not exit.
inline int ovxRunCommand(const std::string& command, std::string* out = nullptr)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (out)
            out->append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the named program is on the path.
inline bool ovxHaveProgram(const std::string& name)
{
    return ovxRunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}
