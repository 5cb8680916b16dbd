#pragma once
// The user's folders a file dialog may start in.

#include <string>

namespace tavrel::forms {

// The user's pictures folder (the desktop's own, when it exists), and the home folder. Empty when
// there is none.
std::string picturesFolder();
std::string homeFolder();
// True for an existing folder (a link to one included).
bool isFolder(const std::string& path);

}  // namespace tavrel::forms
