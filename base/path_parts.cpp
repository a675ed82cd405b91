/*
 * Makes a path absolute by its text alone, without asking the file system, so links are not
 * resolved and ".." parts stay.
 */
#include "base/path_parts.h"

#include <cstddef>
#include <string_view>

namespace parcelock {

std::string LexicallyAbsolute(const std::string& path, const std::string& folder)
{
    const std::string whole = !path.empty() && path.front() == '/' ? path : folder + '/' + path;
    std::string out;
    std::size_t start = 0;
    while (start <= whole.size()) {
        std::size_t slash = whole.find('/', start);
        if (slash == std::string::npos) {
            slash = whole.size();
        }
        const std::string_view part(whole.data() + start, slash - start);
        // Doubled or trailing slashes give empty parts: "a//./b/" in folder "/x" becomes "/x/a/b".
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        start = slash + 1;
    }
    return out.empty() ? std::string("/") : out;
}

} // namespace parcelock
