#pragma once
// The program's entry and lifetime, from a ready application object to the exit code.

#include <cstdint>
#include <string>
#include <vector>

#include "forms/description.h"

namespace tavrel {

// Extended precision, rounding to nearest, every floating-point exception masked.
void resetFloatingPoint();

// What `--help` prints.
inline constexpr const char* kUsage =
    "usage: tavrel [FILE]\n"
    "       tavrel --help | --version\n"
    "Opens the window; FILE, when given, is taken in as if it had been dropped on it.\n";

// What the command line asks for: `tavrel [FILE]` runs the program, taking FILE in at start;
// `--help` and `--version` answer and end. Anything else (two files, an unknown option) is a
// misuse. `--` ends the options, so a file named "-x" can be given.
struct CommandLine {
    enum class Request : std::int32_t { Run = 0, Help = 1, Version = 2, Misuse = 3 };
    Request request = Request::Run;
    // Native bytes, made absolute against the folder the program was started in: the form layer
    // moves the current directory to the program's own folder. Empty when none was given.
    std::string startFile;
};
// `arguments` without the program's name, after the toolkit took its own options out.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// Starts the form layer, registers the exit routine, runs the module initialisers, loads the
// window and runs the message loop. A start file is taken in once the window is created, as a
// drop of it on the window would be, so one that cannot be read reads as such a drop does.
// Returns 0 after a normal close, -1 when the window cannot be built.
int runProgram(const forms::WindowDescription& description, const std::string& startFile = {});

}  // namespace tavrel
