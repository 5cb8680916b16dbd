#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "app/entry.h"
#include "app/window_description.h"
#include "forms/form_layer.h"

// The build passes the project's version; a build that does not still compiles and says so.
#ifndef TAVREL_VERSION
#define TAVREL_VERSION "(unknown version)"
#endif

namespace {

std::vector<std::string> argumentsOf(int argc, char* argv[]) {
    std::vector<std::string> arguments;
    for (int k = 1; k < argc; ++k) arguments.emplace_back(argv[k]);
    return arguments;
}

// Output that cannot be written (a full disk, a closed pipe) is a failure, not a success.
int answer(const char* text) { return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1; }

// The exit code for a command line that asks for something other than the window.
std::optional<int> answerWithoutWindow(const tavrel::CommandLine& line) {
    using Request = tavrel::CommandLine::Request;
    switch (line.request) {
        case Request::Run: return std::nullopt;
        case Request::Help: return answer(tavrel::kUsage);
        case Request::Version: return answer("tavrel " TAVREL_VERSION "\n");
        case Request::Misuse: break;
    }
    (void)std::fputs(tavrel::kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Help and version are answered before the toolkit starts: they need no display. Other
    // options may still be the toolkit's own (-platform, -style), so they are judged after it.
    const tavrel::CommandLine early = tavrel::readCommandLine(argumentsOf(argc, argv));
    if (early.request == tavrel::CommandLine::Request::Help || early.request == tavrel::CommandLine::Request::Version) {
        return *answerWithoutWindow(early);
    }

    tavrel::forms::prepareToolkit();
    QApplication application(argc, argv);
    // The toolkit has taken its own options out of argv by now.
    const tavrel::CommandLine line = tavrel::readCommandLine(argumentsOf(argc, argv));
    if (const std::optional<int> code = answerWithoutWindow(line)) return *code;
    return tavrel::runProgram(tavrel::mainWindowDescription(), line.startFile);
}
