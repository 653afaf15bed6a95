#pragma once

// Running KLayout, the independent reader our layouts are judged by, from
// the layout library's tests.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

inline bool HaveKLayout()
{
    return std::system("command -v klayout >/dev/null 2>&1") == 0;
}

// What `command` prints on standard output.
inline std::string RunCommand(const std::string &command)
{
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// What KLayout says, warnings left out: it warns about what it cannot
// represent (texts at 30 degrees, say), as it does for the original file.
inline std::string KLayoutSays(const std::string &command)
{
    std::string said;
    std::istringstream lines(RunCommand(command + " 2>&1"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Warning: ", 0) != 0)
            said += line + "\n";
    return said;
}
