// parcelock-encrypt: encrypts files for one recipient certificate, or several.

#include <string>
#include <vector>

#include "program_main.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return parcelock::cli::ProgramMain(arguments);
}
