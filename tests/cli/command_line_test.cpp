// Understanding the command line, and the progress line's text.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/progress_line.h"

namespace parcelock::cli {
namespace {

struct GoodCase {
    const char* name;
    std::vector<std::string> arguments;
    CommandLine expected;
};

// Names the case in test output.
void PrintTo(const GoodCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseGood : public testing::TestWithParam<GoodCase> {};

TEST_P(ParseGood, GivesTheCommandLine)
{
    const GoodCase& c = GetParam();
    CommandLine parsed;
    parsed.force = true; // stale content must not survive
    parsed.certificateFile = "stale.cer";
    std::string error = "stale";
    ASSERT_TRUE(ParseCommandLine(c.arguments, parsed, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(parsed.showHelp, c.expected.showHelp);
    EXPECT_EQ(parsed.force, c.expected.force);
    EXPECT_EQ(parsed.certificateFile, c.expected.certificateFile);
    EXPECT_EQ(parsed.source, c.expected.source);
    EXPECT_EQ(parsed.target, c.expected.target);
}

CommandLine Run(const char* source, const char* target, bool force = false,
                const char* certificate = "")
{
    CommandLine commandLine;
    commandLine.source = source;
    commandLine.target = target;
    commandLine.force = force;
    commandLine.certificateFile = certificate;
    return commandLine;
}

CommandLine Help()
{
    CommandLine commandLine;
    commandLine.showHelp = true;
    return commandLine;
}

const GoodCase kGoodCases[] = {
    {"SourceAndTarget", {"in.txt", "out.encrypt"}, Run("in.txt", "out.encrypt")},
    {"TargetTakenAsGiven", {"in.txt", "out"}, Run("in.txt", "out")},
    {"Force", {"--force", "a", "b"}, Run("a", "b", true)},
    {"OptionsAfterPaths", {"a", "b", "--force", "--cert", "c.cer"}, Run("a", "b", true, "c.cer")},
    {"CertWithSpace", {"--cert", "/keys/r.cer", "a", "b"}, Run("a", "b", false, "/keys/r.cer")},
    {"CertWithEquals", {"--cert=/keys/r.cer", "a", "b"}, Run("a", "b", false, "/keys/r.cer")},
    {"CertValueMayLookLikeAnOption", {"--cert", "--force", "a", "b"},
     Run("a", "b", false, "--force")},
    {"DoubleDashEndsOptions", {"--force", "--", "-a", "--help"}, Run("-a", "--help", true)},
    {"LoneDashIsAPath", {"-", "b"}, Run("-", "b")},
    {"Utf8Paths", {"/data/l\xC3\xB8nn.txt", "/ut/\xC3\x86.encrypt"},
     Run("/data/l\xC3\xB8nn.txt", "/ut/\xC3\x86.encrypt")},
    {"HelpLong", {"--help"}, Help()},
    {"HelpShort", {"-h"}, Help()},
    {"HelpWinsOverMissingPaths", {"a", "-h"}, Help()},
    {"HelpWinsOverLaterError", {"--help", "--bogus"}, Help()},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseGood, testing::ValuesIn(kGoodCases),
                         [](const testing::TestParamInfo<GoodCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
};

// Names the case in test output.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseBad : public testing::TestWithParam<BadCase> {};

TEST_P(ParseBad, SaysWhatIsWrong)
{
    const BadCase& c = GetParam();
    CommandLine parsed;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.arguments, parsed, error));
    EXPECT_EQ(error, c.error);
}

const BadCase kBadCases[] = {
    {"Nothing", {}, "SOURCE and TARGET are needed"},
    {"OnlySource", {"a"}, "SOURCE and TARGET are needed"},
    {"OnlyOptions", {"--force", "--cert", "c.cer"}, "SOURCE and TARGET are needed"},
    {"ThreePaths", {"a", "b", "c"}, "too many arguments"},
    {"UnknownLong", {"--bogus", "a", "b"}, "unknown option --bogus"},
    {"UnknownShort", {"-f", "a", "b"}, "unknown option -f"},
    {"ErrorBeforeHelp", {"--bogus", "--help"}, "unknown option --bogus"},
    {"CertWithoutFile", {"a", "b", "--cert"}, "--cert needs a certificate file"},
    {"CertEmptyEquals", {"--cert=", "a", "b"}, "--cert needs a certificate file"},
    {"CertEmptyWord", {"--cert", "", "a", "b"}, "--cert needs a certificate file"},
    {"CertTwice", {"--cert", "x.cer", "--cert=y.cer", "a", "b"}, "--cert given more than once"},
    {"EmptySource", {"", "b"}, "SOURCE and TARGET must not be empty"},
    {"EmptyTarget", {"a", ""}, "SOURCE and TARGET must not be empty"},
    {"DashesAfterDoubleDashArePaths", {"--", "a", "b", "--force"}, "too many arguments"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseBad, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(UsageText, NamesEveryOptionAndEndsInLineFeed)
{
    const std::string usage = UsageText();
    EXPECT_EQ(usage.rfind("Usage: parcelock-encrypt [--cert FILE] [--force] SOURCE TARGET\n", 0),
              0u);
    for (const char* word : {"--cert FILE", "--force", "--help", "CertificateFile", "*.cer"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST(ProgressLine, ShowsPercentBarAndMebibytes)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        const char* text;
    };
    for (const Case& c : {
             Case{0, 64 * kMiB, "  0% [........................]    0.0/64.0 MiB"},
             Case{16 * kMiB, 64 * kMiB, " 25% [######..................]   16.0/64.0 MiB"},
             Case{64 * kMiB, 64 * kMiB, "100% [########################]   64.0/64.0 MiB"},
             Case{0, 0, "100% [########################]    0.0/0.0 MiB"},
             Case{9, 4, "100% [########################]    0.0/0.0 MiB"},
             Case{3 * 1024 * kMiB, 6 * 1024 * kMiB,
                  " 50% [############............] 3072.0/6144.0 MiB"},
         }) {
        EXPECT_EQ(FormatProgressLine(c.done, c.total), c.text) << c.done << "/" << c.total;
    }
}

} // namespace
} // namespace parcelock::cli
