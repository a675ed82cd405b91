// The engine's texts: the placeholder filling and the stable status names.

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "messages.h"

namespace parcelock::test {
namespace {

// The rows fix what counts as a placeholder: one digit from 1 to 9 in braces. So {0}, {x}, {10}
// and an unclosed brace stay as text, while {9} with a single argument is still a placeholder and
// becomes nothing.
TEST(MessagesTest, PlaceholdersTakeTheirArgumentsAndNothingElse)
{
    struct Row {
        const char* name;
        std::string_view pattern;
        std::vector<std::string_view> args;
        std::string expected;
    };
    // Filling is a single pass over the pattern. "{1}{2}" with the arguments "{2}" and "y" must
    // give "{2}y"; scanning the result again would give "yy".
    const std::vector<Row> rows{
        {"InOrder", "a {1} b {2} c", {"x", "y"}, "a x b y c"},
        {"Reordered", "{2}{1}", {"x", "y"}, "yx"},
        {"Repeated", "{1}-{1}", {"x"}, "x-x"},
        {"MissingArgumentIsEmpty", "[{1}|{2}|{9}]", {"x"}, "[x||]"},
        {"ExtraArgumentsIgnored", "{1}", {"x", "y", "z"}, "x"},
        {"PrintfDirectivesAreText", "%s %n %x {1}", {"%s"}, "%s %n %x %s"},
        {"ArgumentsAreNotScannedAgain", "{1}{2}", {"{2}", "y"}, "{2}y"},
        {"NotPlaceholders", "{0} {x} {10} {", {"a"}, "{0} {x} {10} {"},
        {"BraceAtTheEnd", "end {1", {"a"}, "end {1"},
        {"Empty", "", {"a"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FillPlaceholders(row.pattern, row.args), row.expected);
    }
}

TEST(MessagesTest, TextsAreFilledFromTheTable)
{
    EXPECT_EQ(FormatText(Text::SourceOpenFailed, {"/x", "No such file or directory"}),
              "Error opening source file /x. No such file or directory\n");
    EXPECT_EQ(FormatText(Text::Cancelled), kCancelledMessage);
    // The status and the wording are chosen separately: here the text for a failed open goes with
    // the status for a missing folder. The 2 is kept only in systemError and does not show in the
    // message.
    const Result failure =
        Failure(Status::TargetFolderMissing, Text::TargetOpenFailed, {"/d/out", "why"}, 2);
    EXPECT_EQ(failure.status, Status::TargetFolderMissing);
    EXPECT_EQ(failure.message, "Error opening ciphertext file (destination file) /d/out. why\n");
    EXPECT_EQ(failure.systemError, 2);
    EXPECT_FALSE(failure.ok());
}

TEST(MessagesTest, EveryStatusHasItsOwnStableName)
{
    std::set<std::string> names;
    // The walk needs the values to run from 0 without gaps and Internal to stay the last; a status
    // placed after it would go unchecked.
    for (int value = 0; value <= static_cast<int>(Status::Internal); ++value) {
        const std::string name = StatusName(static_cast<Status>(value));
        SCOPED_TRACE(name);
        EXPECT_NE(name, "unknown");
        EXPECT_FALSE(name.empty());
        for (const char ch : name) {
            // The cast matters because std::islower is undefined for a negative char.
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(ch)) || ch == '-');
        }
        EXPECT_TRUE(names.insert(name).second) << "used twice";
    }
    // Scripts and logs depend on these.
    EXPECT_STREQ(StatusName(Status::Ok), "ok");
    EXPECT_STREQ(StatusName(Status::Cancelled), "cancelled");
    EXPECT_STREQ(StatusName(Status::CertificateNotFound), "certificate-not-found");
    EXPECT_STREQ(StatusName(Status::SameFile), "same-file");
    EXPECT_STREQ(StatusName(Status::DiskFull), "disk-full");
    EXPECT_STREQ(StatusName(Status::Internal), "internal");
}

} // namespace
} // namespace parcelock::test
