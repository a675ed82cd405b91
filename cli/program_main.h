#pragma once
// parcelock-encrypt from its arguments to its exit status.

#include <string>
#include <vector>

namespace parcelock::cli {

// Runs the program on the arguments after its name; returns the exit status.
int ProgramMain(const std::vector<std::string>& arguments);

} // namespace parcelock::cli
