#include "app/entry.h"

#include <cfenv>
#include <filesystem>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

#include "app/shell_handlers.h"
#include "app/window_description.h"
#include "controls/draw_panel.h"
#include "controls/pic_box.h"
#include "forms/drop_target.h"
#include "forms/form_layer.h"
#include "loading_dialog/loading_dialog.h"

namespace tavrel {
namespace {

// Module initialisers run before any window exists.
void runModuleInitialisers() { initialiseLoadingDialog(); }

}  // namespace

void resetFloatingPoint() {
#if defined(__x86_64__) || defined(__i386__)
    // x87: 64-bit mantissa, round to nearest, all exceptions masked; SSE: the same rounding and
    // masks, with denormals kept.
    fpu_control_t control = _FPU_DEFAULT;
    _FPU_SETCW(control);
    _mm_setcsr(0x1F80);
#endif
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arguments.size() == 1 && (argument == "--help" || argument == "-h")) {
            line.request = CommandLine::Request::Help;
            return line;
        } else if (!optionsEnded && arguments.size() == 1 && argument == "--version") {
            line.request = CommandLine::Request::Version;
            return line;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            line.request = CommandLine::Request::Misuse;
            return line;
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() > 1 || (files.size() == 1 && files.front().empty())) {
        line.request = CommandLine::Request::Misuse;
        return line;
    }
    if (files.empty()) return line;
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(files.front(), failed);
    // Without a current folder to go by, the name is kept as given.
    line.startFile = failed ? files.front() : absolute.string();
    return line;
}

int runProgram(const forms::WindowDescription& description, const std::string& startFile) {
    forms::initialise();
    resetFloatingPoint();
    // The two picture controls live with the image code; the form layer learns of them here.
    DrawPanel::registerKind();
    PicBox::registerKind();
    forms::registerExitRoutine(&exitRoutine);
    runModuleInitialisers();
    if (!forms::loadWindow(description)) return forms::endProgram(-1);
    // The file comes in by the drop target's own event, so it meets whatever a drop would.
    if (!startFile.empty()) {
        forms::raiseEvent(kMainWindowId, ids::拖放对象1, forms::DropTarget::kFilesDropped, {.text = startFile});
    }
    return forms::endProgram(forms::runMessageLoop());
}

}  // namespace tavrel
