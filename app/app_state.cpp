#include "app/app_state.h"

#include <utility>

#include "image/bmp_export.h"
#include "image/registry.h"

namespace tavrel {

AppState& appState() {
    static AppState state;
    return state;
}

ImageRegistry& imageRegistry() {
    static ImageRegistry registry;
    return registry;
}

ByteBuffer resultBytes() {
    const auto& result = appState().result;
    return result ? exportBmp(*result) : ByteBuffer{};
}

void releaseAppState() {
    AppState& state = appState();
    // Swapping with empty values gives the memory back, not just the contents.
    std::string().swap(state.sourcePath);
    std::string().swap(state.recentFolder);
    state.result.reset();
    ByteBuffer().swap(state.sourceBytes);
}

}  // namespace tavrel
