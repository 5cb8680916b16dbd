#pragma once
// Runs the built tavrel-cli (TAVREL_CLI_PATH, set by the build) through a shell, for the tests
// that check what it prints and writes.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "image/image_types.h"

namespace tavrel::testing {

struct CliRun {
    int exitCode = -1;
    std::string out;
};

// The arguments are already quoted; stdout is captured, stderr goes to `errorFile`.
inline CliRun runCli(const std::string& arguments, const std::string& errorFile = "/dev/null") {
    const std::string command = std::string("'") + TAVREL_CLI_PATH + "' " + arguments + " 2>" + errorFile;
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A file's bytes; empty when it cannot be read.
inline ByteBuffer readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tavrel::testing
