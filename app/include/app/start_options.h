#pragma once
// What the window program answers from its arguments alone, without a window.

#include <optional>
#include <string>

namespace parcelock {

// The text for --help or --version (and -h, -V), whichever comes first before
// "--"; nothing when the window is to open.
std::optional<std::string> AnswerWithoutWindow(int argc, const char* const* argv);

} // namespace parcelock
