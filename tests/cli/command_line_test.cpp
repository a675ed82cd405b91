// Understanding the command line, and the progress line's text.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/progress_line.h"

namespace parcelock::cli {
namespace {

// One command line that must be accepted: the words after the program's name, and the CommandLine
// they must produce. The helpers below build the expected value, and ParseGood compares it field
// by field, so a new field of CommandLine goes untested until a comparison is added there.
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

// It adds nothing to its base, but gives the suite a name and ties it to GoodCase, so that
// ParseBad can have another parameter type.
class ParseGood : public testing::TestWithParam<GoodCase> {};

TEST_P(ParseGood, GivesTheCommandLine)
{
    const GoodCase& c = GetParam();
    // The result starts out filled with values that most rows do not expect. SourceAndTarget, for
    // example, expects force to be false although it is set to true here, so it passes only if
    // ParseCommandLine resets what it was handed.
    CommandLine parsed;
    parsed.force = true; // stale content must not survive
    parsed.quiet = true;
    parsed.cipher = ContentCipherKind::Aes256Cbc;
    parsed.certificateFile = "stale.cer";
    parsed.acceptNewRecipient = true;
    // The error text is an output too and must be emptied on success, not just left alone.
    std::string error = "stale";
    // ASSERT stops here on a refusal, since comparing the fields of a failed parse would only bury
    // the error text printed with it.
    ASSERT_TRUE(ParseCommandLine(c.arguments, parsed, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(parsed.showHelp, c.expected.showHelp);
    EXPECT_EQ(parsed.showVersion, c.expected.showVersion);
    EXPECT_EQ(parsed.quiet, c.expected.quiet);
    EXPECT_EQ(parsed.force, c.expected.force);
    EXPECT_EQ(parsed.json, c.expected.json);
    EXPECT_EQ(parsed.acceptNewRecipient, c.expected.acceptNewRecipient);
    EXPECT_EQ(parsed.certificateFile, c.expected.certificateFile);
    EXPECT_EQ(parsed.certificateFiles, c.expected.certificateFiles);
    EXPECT_EQ(parsed.source, c.expected.source);
    EXPECT_EQ(parsed.target, c.expected.target);
    EXPECT_EQ(parsed.outputDirectory, c.expected.outputDirectory);
    EXPECT_EQ(parsed.sources, c.expected.sources);
    EXPECT_EQ(parsed.jobs, c.expected.jobs);
    EXPECT_EQ(parsed.cipher, c.expected.cipher);
    // Batch mode has no expected value of its own: it must hold exactly when an output folder was
    // given.
    EXPECT_EQ(parsed.isBatch(), !c.expected.outputDirectory.empty());
}

// Builds the expected result of a one-file command. The batch fields keep their defaults, so a
// path that strayed into sources would fail the comparison.
CommandLine Run(const char* source, const char* target, bool force = false,
                const char* certificate = "")
{
    CommandLine commandLine;
    commandLine.source = source;
    commandLine.target = target;
    commandLine.force = force;
    commandLine.certificateFile = certificate;
    // With no certificate the list must stay empty. Assigning it regardless would expect one
    // recipient with an empty name, {""} instead of {}.
    if (*certificate != '\0') {
        commandLine.certificateFiles = {certificate};
    }
    return commandLine;
}

// Builds the expected result of a batch command. Here source and target keep their defaults and
// the paths are in sources only. A jobs value of 0 means that --jobs was not given; it cannot be
// confused with a user's choice because the parser refuses --jobs 0.
CommandLine Batch(const char* folder, std::vector<std::string> sources, unsigned jobs = 0,
                  bool force = false, const char* certificate = "")
{
    CommandLine commandLine;
    commandLine.outputDirectory = folder;
    commandLine.sources = std::move(sources);
    commandLine.jobs = jobs;
    commandLine.force = force;
    commandLine.certificateFile = certificate;
    if (*certificate != '\0') {
        commandLine.certificateFiles = {certificate};
    }
    return commandLine;
}

// Takes the command line by value and returns the changed copy, as the other modifiers below do,
// so a table row can wrap Run or Batch in one expression.
CommandLine WithJson(CommandLine commandLine)
{
    commandLine.json = true;
    return commandLine;
}

// Works on both kinds of command, as the rows AcceptNewRecipient and BatchAcceptNewRecipient need.
CommandLine Accepting(CommandLine commandLine)
{
    commandLine.acceptNewRecipient = true;
    return commandLine;
}

// Only showHelp differs from the defaults. Whatever was read before the help option must therefore
// be gone from the result: BatchHelp gives --output-dir o first, yet expects no output folder.
CommandLine Help()
{
    CommandLine commandLine;
    commandLine.showHelp = true;
    return commandLine;
}

// The same rule as for Help: VersionWinsOverLaterError reads the path a before -V and still
// expects no source.
CommandLine Version()
{
    CommandLine commandLine;
    commandLine.showVersion = true;
    return commandLine;
}

// Each --cert is one more recipient; the first is also certificateFile.
CommandLine WithCertificates(CommandLine commandLine, std::vector<std::string> certificates)
{
    // The list must not be empty, as front() needs an element. The first name is copied before the
    // list is moved from on the next line; the other order would read a moved-from vector.
    commandLine.certificateFile = certificates.front();
    commandLine.certificateFiles = std::move(certificates);
    return commandLine;
}

// Giving the option twice is no error and changes nothing more, so QuietShortTwice expects this
// same result.
CommandLine Quiet(CommandLine commandLine)
{
    commandLine.quiet = true;
    return commandLine;
}

// Rows without --cipher do not use this and expect the field's default, which is how the parser
// leaves the choice to the settings.
CommandLine WithCipher(CommandLine commandLine, ContentCipherKind cipher)
{
    commandLine.cipher = cipher;
    return commandLine;
}

// Words are read from left to right, and the first help or version option ends the reading:
// {"--help", "--bogus"} succeeds because --bogus is never judged. An option that takes a value
// takes the next word whatever it looks like, so {"--cert", "--force", "a", "b"} names a
// certificate called --force and leaves force false. After -- each word is a path. Repeated --cert
// values keep their order and duplicates. Batch output names are compared by exact letters, so a/X
// and b/x may stand together.
const GoodCase kGoodCases[] = {
    {"SourceAndTarget", {"in.txt", "out.encrypt"}, Run("in.txt", "out.encrypt")},
    {"TargetTakenAsGiven", {"in.txt", "out"}, Run("in.txt", "out")},
    {"Force", {"--force", "a", "b"}, Run("a", "b", true)},
    {"OptionsAfterPaths", {"a", "b", "--force", "--cert", "c.cer"}, Run("a", "b", true, "c.cer")},
    {"CertWithSpace", {"--cert", "/keys/r.cer", "a", "b"}, Run("a", "b", false, "/keys/r.cer")},
    {"CertWithEquals", {"--cert=/keys/r.cer", "a", "b"}, Run("a", "b", false, "/keys/r.cer")},
    {"CertValueMayLookLikeAnOption",
     {"--cert", "--force", "a", "b"},
     Run("a", "b", false, "--force")},
    {"CertTwiceIsTwoRecipients",
     {"--cert", "x.cer", "a", "--cert=y.cer", "b"},
     WithCertificates(Run("a", "b"), {"x.cer", "y.cer"})},
    {"CertRepeatedKeepsOrderAndDuplicates",
     {"--cert=z.cer", "--cert", "x.cer", "--cert=z.cer", "a", "b"},
     WithCertificates(Run("a", "b"), {"z.cer", "x.cer", "z.cer"})},
    {"BatchWithTwoCerts",
     {"--output-dir", "o", "--cert", "x.cer", "--cert", "y.cer", "s"},
     WithCertificates(Batch("o", {"s"}), {"x.cer", "y.cer"})},
    {"DoubleDashEndsOptions", {"--force", "--", "-a", "--help"}, Run("-a", "--help", true)},
    {"LoneDashIsAPath", {"-", "b"}, Run("-", "b")},
    {"Utf8Paths",
     {"/data/l\xC3\xB8nn.txt", "/ut/\xC3\x86.encrypt"},
     Run("/data/l\xC3\xB8nn.txt", "/ut/\xC3\x86.encrypt")},
    {"Json", {"--json", "a", "b"}, WithJson(Run("a", "b"))},
    {"JsonAfterDoubleDashIsAPath", {"--", "--json", "b"}, Run("--json", "b")},
    {"HelpLong", {"--help"}, Help()},
    {"HelpShort", {"-h"}, Help()},
    {"HelpWinsOverMissingPaths", {"a", "-h"}, Help()},
    {"HelpWinsOverLaterError", {"--help", "--bogus"}, Help()},
    {"BatchOneSource", {"--output-dir", "out", "a"}, Batch("out", {"a"})},
    {"BatchManySources", {"--output-dir=out", "a", "b/c", "d/"}, Batch("out", {"a", "b/c", "d/"})},
    {"BatchAllOptions",
     {"--jobs", "3", "--force", "--cert=r.cer", "x", "--output-dir", "o", "y"},
     Batch("o", {"x", "y"}, 3, true, "r.cer")},
    {"BatchJobsWithEquals", {"--jobs=1024", "--output-dir", "o", "x"}, Batch("o", {"x"}, 1024)},
    {"BatchTwoPathsAreSources", {"--output-dir", "o", "in", "out"}, Batch("o", {"in", "out"})},
    {"BatchNamesDifferInCase", {"--output-dir", "o", "a/X", "b/x"}, Batch("o", {"a/X", "b/x"})},
    {"BatchHelp", {"--output-dir", "o", "--help"}, Help()},
    {"BatchJson", {"--output-dir", "o", "x", "--json"}, WithJson(Batch("o", {"x"}))},
    {"VersionLong", {"--version"}, Version()},
    {"VersionShort", {"-V"}, Version()},
    {"VersionWinsOverLaterError", {"a", "-V", "--bogus"}, Version()},
    {"FirstOfHelpAndVersionWins", {"--version", "--help"}, Version()},
    {"QuietLong", {"--quiet", "a", "b"}, Quiet(Run("a", "b"))},
    {"QuietShortTwice", {"-q", "a", "b", "-q"}, Quiet(Run("a", "b"))},
    {"QuietBatch", {"--output-dir", "o", "-q", "x"}, Quiet(Batch("o", {"x"}))},
    {"CipherAes",
     {"--cipher", "aes256", "a", "b"},
     WithCipher(Run("a", "b"), ContentCipherKind::Aes256Cbc)},
    {"CipherTripleDesWithEquals",
     {"a", "b", "--cipher=3des"},
     WithCipher(Run("a", "b"), ContentCipherKind::TripleDesCbc)},
    {"CipherGcm",
     {"--cipher", "aes256-gcm", "a", "b"},
     WithCipher(Run("a", "b"), ContentCipherKind::Aes256Gcm)},
    {"CipherGcmWithEqualsInBatch",
     {"--output-dir", "o", "--cipher=aes256-gcm", "x"},
     WithCipher(Batch("o", {"x"}), ContentCipherKind::Aes256Gcm)},
    {"CipherInBatch",
     {"--cipher=aes256", "--output-dir", "o", "x"},
     WithCipher(Batch("o", {"x"}), ContentCipherKind::Aes256Cbc)},
    {"AcceptNewRecipient", {"--accept-new-recipient", "a", "b"}, Accepting(Run("a", "b"))},
    {"BatchAcceptNewRecipient",
     {"--output-dir", "o", "x", "--accept-new-recipient"},
     Accepting(Batch("o", {"x"}))},
};

// The row's name becomes part of the test's name, so names must be unique within the table and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseGood, testing::ValuesIn(kGoodCases),
                         [](const testing::TestParamInfo<GoodCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// One command line that must be refused. The error is the bare message, without the program's name
// or the hint about --help, which UsageErrorText adds around it.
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

// Separate from ParseGood because a value-parameterized suite has a single parameter type.
class ParseBad : public testing::TestWithParam<BadCase> {};

TEST_P(ParseBad, SaysWhatIsWrong)
{
    const BadCase& c = GetParam();
    CommandLine parsed;
    std::string error;
    // EXPECT lets the run go on to the message, so a wrongly accepted command line also shows
    // which error was missed.
    EXPECT_FALSE(ParseCommandLine(c.arguments, parsed, error));
    EXPECT_EQ(error, c.error);
}

// An error met before a help or version option wins: {"--bogus", "--help"} is refused, while the
// reverse order is accepted above. Counts and combinations depend on the whole line, since --jobs
// may come before the --output-dir it needs. Output names must differ within a batch: in/a.txt and
// other/a.txt/ both end in a.txt, so both would write a.txt.encrypt. The flag takes only its own
// short names in lower case; AES-256-CBC belongs to the settings. Only --cert may be repeated
// among the options with a value.
const BadCase kBadCases[] = {
    {"Nothing", {}, "SOURCE and TARGET are needed"},
    {"OnlySource", {"a"}, "SOURCE and TARGET are needed"},
    {"OnlyOptions", {"--force", "--cert", "c.cer"}, "SOURCE and TARGET are needed"},
    {"ThreePaths", {"a", "b", "c"}, "too many arguments"},
    {"UnknownLong", {"--bogus", "a", "b"}, "unknown option --bogus"},
    {"UnknownShort", {"-f", "a", "b"}, "unknown option -f"},
    {"ErrorBeforeHelp", {"--bogus", "--help"}, "unknown option --bogus"},
    {"ErrorBeforeVersion", {"--jobs=x", "-V"}, "--jobs needs a number from 1 to 1024"},
    {"QuietIsNoPath", {"a", "--quiet"}, "SOURCE and TARGET are needed"},
    {"ShortOptionsDoNotCombine", {"-qV", "a", "b"}, "unknown option -qV"},
    {"CipherUnknown",
     {"--cipher", "blowfish", "a", "b"},
     "unknown cipher 'blowfish' for --cipher (aes256, aes256-gcm or 3des)"},
    {"CipherSettingNameIsNoFlagValue",
     {"--cipher=AES-256-CBC", "a", "b"},
     "unknown cipher 'AES-256-CBC' for --cipher (aes256, aes256-gcm or 3des)"},
    {"GcmSettingNameIsNoFlagValue",
     {"--cipher=AES-256-GCM", "a", "b"},
     "unknown cipher 'AES-256-GCM' for --cipher (aes256, aes256-gcm or 3des)"},
    {"CipherLetterCaseCounts",
     {"--cipher", "AES256", "a", "b"},
     "unknown cipher 'AES256' for --cipher (aes256, aes256-gcm or 3des)"},
    {"GcmWithoutItsHyphen",
     {"--cipher", "aes256gcm", "a", "b"},
     "unknown cipher 'aes256gcm' for --cipher (aes256, aes256-gcm or 3des)"},
    {"CipherMissing", {"a", "b", "--cipher"}, "--cipher needs aes256, aes256-gcm or 3des"},
    {"CipherEmpty", {"--cipher=", "a", "b"}, "--cipher needs aes256, aes256-gcm or 3des"},
    {"CipherTwice", {"--cipher=3des", "--cipher=3des", "a", "b"}, "--cipher given more than once"},
    {"CertWithoutFile", {"a", "b", "--cert"}, "--cert needs a certificate file"},
    {"CertEmptyEquals", {"--cert=", "a", "b"}, "--cert needs a certificate file"},
    {"CertEmptyWord", {"--cert", "", "a", "b"}, "--cert needs a certificate file"},
    {"SecondCertEmpty",
     {"--cert", "x.cer", "--cert=", "a", "b"},
     "--cert needs a certificate file"},
    {"SecondCertWithoutFile",
     {"--cert", "x.cer", "a", "b", "--cert"},
     "--cert needs a certificate file"},
    {"EmptySource", {"", "b"}, "SOURCE and TARGET must not be empty"},
    {"EmptyTarget", {"a", ""}, "SOURCE and TARGET must not be empty"},
    {"DashesAfterDoubleDashArePaths", {"--", "a", "b", "--force"}, "too many arguments"},
    {"BatchWithoutSources", {"--output-dir", "o"}, "at least one SOURCE is needed"},
    {"BatchFolderMissing", {"a", "--output-dir"}, "--output-dir needs a folder"},
    {"BatchFolderEmpty", {"--output-dir=", "a"}, "--output-dir needs a folder"},
    {"BatchFolderTwice",
     {"--output-dir=o", "--output-dir", "p", "a"},
     "--output-dir given more than once"},
    {"BatchEmptySource", {"--output-dir", "o", "a", ""}, "SOURCE must not be empty"},
    {"BatchSourceWithoutName", {"--output-dir", "o", "/"}, "SOURCE / has no file name"},
    {"BatchSameNameTwice",
     {"--output-dir", "o", "in/a.txt", "b", "other/a.txt/"},
     "SOURCE in/a.txt and other/a.txt/ would both write a.txt.encrypt"},
    {"BatchSamePathTwice",
     {"--output-dir", "o", "a", "a"},
     "SOURCE a and a would both write a.encrypt"},
    {"JobsWithoutBatch", {"--jobs", "2", "a", "b"}, "--jobs needs --output-dir"},
    {"JobsZero", {"--jobs", "0", "--output-dir", "o", "a"}, "--jobs needs a number from 1 to 1024"},
    {"JobsTooMany",
     {"--jobs=1025", "--output-dir", "o", "a"},
     "--jobs needs a number from 1 to 1024"},
    {"JobsNotANumber",
     {"--jobs", "2x", "--output-dir", "o", "a"},
     "--jobs needs a number from 1 to 1024"},
    {"JobsNegative",
     {"--jobs=-1", "--output-dir", "o", "a"},
     "--jobs needs a number from 1 to 1024"},
    {"JobsMissing", {"--output-dir", "o", "a", "--jobs"}, "--jobs needs a number"},
    {"JobsTwice",
     {"--jobs=1", "--jobs=2", "--output-dir", "o", "a"},
     "--jobs given more than once"},
};

// Same naming rule as for the accepted cases; the two suites may reuse a name, as their suite
// names differ.
INSTANTIATE_TEST_SUITE_P(Cases, ParseBad, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// Slashes at the end are dropped before the last part is taken, so dir/sub/ gives sub and dir//
// gives dir. A path of slashes alone has an empty base name and would be written as plain
// .encrypt, which is why the parser refuses / as a batch source.
TEST(BatchOutputName, IsTheLastPartOfTheSourcePlusTheExtension)
{
    struct Case {
        const char* source;
        const char* baseName;
    };
    // The type is spelled out in the elements because a range-for over a braced list has to deduce
    // one element type from them.
    for (const Case& c :
         {Case{"a.txt", "a.txt"}, Case{"/data/in/a.txt", "a.txt"}, Case{"dir/sub/", "sub"},
          Case{"dir//", "dir"}, Case{"./x", "x"}, Case{"..", ".."}, Case{"-", "-"}, Case{"/", ""},
          Case{"///", ""}, Case{"/l\xC3\xB8nn", "l\xC3\xB8nn"}}) {
        EXPECT_EQ(BaseName(c.source), c.baseName) << c.source;
        EXPECT_EQ(BatchOutputName(c.source), std::string(c.baseName) + ".encrypt") << c.source;
    }
}

TEST(UsageText, NamesEveryOptionAndEndsInLineFeed)
{
    const std::string usage = UsageText();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with these lines.
    EXPECT_EQ(usage.rfind("Usage: parcelock-encrypt [OPTIONS] SOURCE TARGET\n"
                          "       parcelock-encrypt [OPTIONS] [--jobs N] --output-dir DIR "
                          "SOURCE...\n",
                          0),
              0u);
    // These are fragments, not whole lines, so the wording around them may change freely. "DER or"
    // with its line feed is the exception: it also fixes where that line is broken.
    for (const char* word : {"--cert FILE",
                             "--force",
                             "-h, --help",
                             "CertificateFile",
                             "*.cer",
                             "--jobs N",
                             "--output-dir DIR",
                             "--json",
                             "-q, --quiet",
                             "-V, --version",
                             "DER or\n",
                             "PEM",
                             "128+N",
                             "--cipher NAME",
                             "aes256 (AES-256-CBC)",
                             "aes256-gcm (AES-256-GCM",
                             "3des (DES-EDE3-CBC",
                             "ContentCipher",
                             "AES-256-GCM or DES-EDE3-CBC",
                             "--accept-new-recipient"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST(UsageErrorText, IsTheErrorAndWhereToReadMoreOnTwoLines)
{
    // The parser's bare message goes in. The program's name, the hint and both line feeds are
    // added here, so a message that ended in its own line feed would give an extra line.
    EXPECT_EQ(UsageErrorText("unknown option --bogus"),
              "parcelock-encrypt: unknown option --bogus\n"
              "Try 'parcelock-encrypt --help' for more information.\n");
}

// The bar has 24 cells: 16 of 64 MiB is 25%, so 6 are filled. The amount done is padded to six
// characters, which keeps the text after it from shifting as the number grows.
TEST(ProgressLine, ShowsPercentBarAndMebibytes)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        const char* text;
    };
    // A total of zero counts as finished and must not lead to a division by zero. Nine of four
    // bytes must stop at 100% and a full bar, as a source may grow while it is read. The last case
    // uses 6 GiB, more than 32 bits can hold.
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

// The percentage follows the bytes, not the files: 32 of 64 MiB is 50% although only 2 of 5 files
// are done.
TEST(ProgressLine, BatchLineAddsFilesDoneOfAll)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    struct Case {
        std::uint64_t filesDone;
        std::uint64_t files;
        std::uint64_t done;
        std::uint64_t total;
        const char* text;
    };
    // Both counts are capped. Seven of three files prints as 3/3, and nine of four bytes as 100%.
    // A batch of three empty files has no bytes to count and still ends at 100%.
    for (const Case& c : {
             Case{0, 5, 0, 64 * kMiB, "  0% [........................]    0.0/64.0 MiB  0/5 files"},
             Case{2, 5, 32 * kMiB, 64 * kMiB,
                  " 50% [############............]   32.0/64.0 MiB  2/5 files"},
             Case{3, 3, 0, 0, "100% [########################]    0.0/0.0 MiB  3/3 files"},
             Case{7, 3, 9, 4, "100% [########################]    0.0/0.0 MiB  3/3 files"},
         }) {
        EXPECT_EQ(FormatBatchProgressLine(c.filesDone, c.files, c.done, c.total), c.text)
            << c.filesDone << "/" << c.files;
    }
}

} // namespace
} // namespace parcelock::cli
