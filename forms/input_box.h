#pragma once
// A small modal dialog asking for one whole number.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel::forms {

// Asks for a whole number from 0 to `maximum` under `prompt`, starting from `initial` (empty when
// negative). The box takes digits only and refuses a value above `maximum` (its 确定 stays off);
// an empty box reads as 0. Nothing when the dialog is cancelled or cannot be shown.
std::optional<std::int64_t> inputWholeNumber(const std::string& prompt, const std::string& title, std::int64_t initial,
                                             std::int64_t maximum);

}  // namespace tavrel::forms
