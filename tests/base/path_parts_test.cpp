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

TEST(LexicallyAbsoluteTest, JoinsAndTidiesWithoutResolving)
{
    const struct {
        const char* path;
        const char* folder;
        const char* absolute;
    } cases[] = {
        {"x.dat", "/home/kari", "/home/kari/x.dat"},
        {"./x.dat", "/home/kari/", "/home/kari/x.dat"},
        {"a//b/./c", "/w", "/w/a/b/c"},
        {"../x", "/w/link", "/w/link/../x"}, // the link's parent, not /w
        {"/abs/./y", "/ignored", "/abs/y"},
        {"/", "/w", "/"},
        {"dir/", "/w", "/w/dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LexicallyAbsolute(c.path, c.folder), c.absolute);
    }
}

} // namespace
} // namespace parcelock
