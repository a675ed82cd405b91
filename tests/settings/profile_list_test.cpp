// A list under numbered keys: a value that cannot be stored is left out, and
// the others keep their order on consecutive keys.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::TempDir;
using test::WriteFile;

// The list as it stood before, on InFile1 to InFile5.
const char kBefore[] = "[System]\n"
                       "InFile1=/old/1\nInFile2=/old/2\nInFile3=/old/3\nInFile4=/old/4\n"
                       "InFile5=/old/5\nOutFile1=/out/1\n";

// One list to write over the five old entries, and what the numbered keys hold afterwards. keys
// may be longer than values, so a case can also state what becomes of the entries beyond the new
// list.
struct ListCase {
    const char* name;
    std::vector<std::string> values;
    // InFile1 to InFile5 afterwards; nullopt: the key is missing.
    std::vector<std::optional<std::string>> keys;
};

// Names the case in test output.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteList : public testing::TestWithParam<ListCase> {};

TEST_P(WriteList, KeepsOrderWithoutGaps)
{
    const ListCase& c = GetParam();
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    WriteFile(ini, kBefore);
    const Profile profile(ini);
    EXPECT_TRUE(profile.WriteProfileList("System", "InFile", c.values));
    // Entry i belongs to key InFile(i + 1), as numbering starts at 1. The text MISSING separates a
    // key that is absent from one that is there but empty, which reads as "".
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        const std::string key = "InFile" + std::to_string(i + 1);
        EXPECT_EQ(profile.GetProfileString("System", key, "MISSING"), c.keys[i].value_or("MISSING"))
            << key;
    }
    // OutFile1 is in the same section under another prefix, so a list write must leave it alone.
    EXPECT_EQ(profile.GetProfileString("System", "OutFile1"), "/out/1");
}

// In FirstLeftOut four values are given and "/a\r" is dropped, so the other three move up to
// InFile1 to InFile3. InFile4 is emptied because the given list reached that far, while InFile5
// lies beyond it and keeps /old/5. Without the emptying, /old/4 would follow the new entries as if
// it were one of them. NulLeftOut passes the length 4 because a string built from the bare literal
// would end at the NUL.
const ListCase kListCases[] = {
    {"AllStorable", {"/a", "/b", "/c"}, {"/a", "/b", "/c", "/old/4", "/old/5"}},
    {"LineBreakLeftOut",
     {"/a", "/b\nCertificateFile=/evil.cer", "/c"},
     {"/a", "/c", "", "/old/4", "/old/5"}},
    {"FirstLeftOut", {"/a\r", "/b", "/c", "/d"}, {"/b", "/c", "/d", "", "/old/5"}},
    {"NulLeftOut", {"/a", std::string("/b\0c", 4), "/c"}, {"/a", "/c", "", "/old/4", "/old/5"}},
    {"AllLeftOut", {"/a\n", "\r/b"}, {"", "", "/old/3", "/old/4", "/old/5"}},
    {"BlanksAndQuotesKept", {" /a", "\"/b\"", "/c "}, {" /a", "\"/b\"", "/c ", "/old/4", "/old/5"}},
    {"NewKeysMade", {"/1", "/2", "/3", "/4", "/5", "/6"}, {"/1", "/2", "/3", "/4", "/5", "/6"}},
    {"EmptyListChangesNothing",
     {},
     {"/old/1", "/old/2", "/old/3", "/old/4", "/old/5", std::nullopt}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteList, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(WriteList, ReportsAFileThatCannotBeWritten)
{
    TempDir dir;
    const std::string notFolder = (dir / "plain");
    WriteFile(notFolder, "data");
    // The parent of the settings path is a plain file, so nothing can be created below it,
    // whatever rights the test runs with.
    EXPECT_FALSE(WriteProfileList(notFolder + "/Parcelock.INI", "System", "InFile", {"/a"}));
}

} // namespace
} // namespace parcelock
