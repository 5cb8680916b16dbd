#pragma once
// The keys that bring a picture in besides a drop: Ctrl+V pastes one, Ctrl+O opens one. They add
// to the main window's keys and change none of them.

namespace tavrel {

// Puts the keys on the loaded main window; a second call adds nothing.
void addIntakeShortcuts();

}  // namespace tavrel
