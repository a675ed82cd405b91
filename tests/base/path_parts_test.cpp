// How a path splits into its folder and name: the atomic writer creates its
// temporary in that folder, so a wrong split writes beside the wrong file.

#include <gtest/gtest.h>

#include "base/path_parts.h"

namespace parcelock {
namespace {

TEST(PathPartsTest, FolderAndNameOfEachKindOfPath)
{
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"data.txt", ".", "data.txt"},
        {"out/data.txt", "out", "data.txt"},
        {"/srv/out/data.txt", "/srv/out", "data.txt"},
        {"/data.txt", "/", "data.txt"},
        {"./data.txt", ".", "data.txt"},
        {"out/", "out", ""},
        {"", ".", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.name, c.name);
    }
}

} // namespace
} // namespace parcelock
