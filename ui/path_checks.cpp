/*
 * Finds existing entries for a path and compares paths by the file behind them. FindFirstMatch
 * expands wildcards in the last component, while FindLiteralPath takes each character as it
 * stands; both give an absolute path or nullopt, and count a symbolic link even when its target is
 * gone. NameSameFile follows links instead.
 */
#include "path_checks.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace parcelock {

namespace fs = std::filesystem;

namespace {

fs::path Absolute(const std::string& path)
{
    std::error_code ignored;
    // Folds "." and ".." by text alone, without resolving symbolic links.
    return fs::absolute(fs::path(path), ignored).lexically_normal();
}

} // namespace

std::optional<std::string> FindFirstMatch(const std::string& path)
{
    const fs::path full = Absolute(path);
    const std::string name = fs::path(path).filename().string();
    // The empty name is tested first, so back() is not called on an empty path.
    if (name.empty() || path.back() == '/') {
        return std::nullopt;
    }
    const fs::path folder = full.parent_path();
    if (name.find_first_of("*?") == std::string::npos) {
        struct stat info {};
        if (lstat(full.c_str(), &info) != 0) {
            return std::nullopt;
        }
        return (folder / name).string();
    }
    std::vector<std::string> matches;
    std::error_code error;
    // An error ends the loop, so an unreadable folder yields no matches.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        // FNM_PERIOD makes "*" skip names with a leading dot unless the pattern spells the dot
        // out.
        if (fnmatch(name.c_str(), entry.c_str(), FNM_PERIOD) == 0) {
            matches.push_back(entry);
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }
    // Directory order is unspecified; taking the smallest name makes the result repeatable.
    return (folder / *std::min_element(matches.begin(), matches.end())).string();
}

std::optional<std::string> FindLiteralPath(const std::string& path)
{
    struct stat info {};
    if (path.empty() || lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Absolute(path).string();
}

bool NameSameFile(const std::string& a, const std::string& b)
{
    // Names alone say nothing on Linux: Report.encrypt and report.encrypt are two
    // files, and a name with nothing under it is no file at all.
    struct stat first {};
    struct stat second {};
    // Inode numbers are unique only within one device, so both have to agree. Two hard links to
    // one file count as the same.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace parcelock
