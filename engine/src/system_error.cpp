#include <cerrno>
#include <cstring>
#include <string>

#include "engine/engine.h"

namespace parcelock {

void FormatSystemError(std::string& reason, int code)
{
    char buffer[256] = {};
    // The GNU variant returns the text, which may or may not live in buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    reason = text != nullptr ? text : "";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
}

void FormatSystemError(std::string& reason)
{
    FormatSystemError(reason, errno);
}

} // namespace parcelock
