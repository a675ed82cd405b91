#pragma once
// A path's folder and last name, split once for every layer: the atomic
// writer's folder, the target checks and the files kept beside the settings;
// and a path made absolute the same way for the history and the known recipients.

#include <string>

namespace parcelock {

// The folder part of a path ("." for a bare name) and the name in it.
struct PathParts {
    std::string folder;
    std::string name;
};

inline PathParts SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// path made absolute against folder (an absolute path itself), with "." parts
// and repeated slashes dropped; ".." stays, since a link may stand before it.
// Nothing on disk is read.
std::string LexicallyAbsolute(const std::string& path, const std::string& folder);

} // namespace parcelock
