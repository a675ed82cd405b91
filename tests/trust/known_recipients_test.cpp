// The known recipients file: one entry per source, first use and change told
// apart, written whole through a rename and never through a link.

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "trust/known_recipients.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ListFolder;
using test::ReadFile;
using test::ReadIfPresent;
using test::RunInChild;
using test::TempDir;
using test::WriteFile;

// Tests the known recipients store from the making of source keys to several processes writing one
// file. A key built by NamedSourceKey or DiscoverySourceKey goes to Remember, which writes an
// entry, and to Check, which compares an offered fingerprint with it. FormatKnownRecipients and
// ParseKnownRecipients are also tested directly on text, and other tests use them to prepare or
// inspect files. The later tests look at the file system: links, pipes, size limits, replacement
// by rename, locking between processes and folder modes.
const std::string kFingerprintA(64, 'a');
const std::string kFingerprintB(64, 'b');
constexpr std::time_t kDay1 = 1735732800; // 2025-01-01 12:00 UTC
// A year after kDay1, so the first-seen day in an entry tells which call to Remember set it.
constexpr std::time_t kDay2 = 1767268800; // 2026-01-01 12:00 UTC

// Subject and serial can be varied by a test; issuer and end of validity are fixed. The first
// valid moment is not given here, and a test that needs one sets notBefore afterwards.
CertificateIdentity Identity(const std::string& fingerprint, const std::string& subject = "Banken",
                             const std::string& serial = "01")
{
    return {fingerprint, subject, "Banken CA", serial, 1798761599};
}

// Source keys on real folders: work/w is a folder, work/link-w a link to it,
// work/w/link.cer a link to a certificate file.
struct KeyCase {
    const char* name;
    std::string path;     // as named, relative to work/here
    std::string expected; // the key's path, relative to the resolved work
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// Failures then show the case's name instead of its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SourceKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(SourceKeys, FolderResolvedLastNameAsWritten)
{
    const KeyCase& c = GetParam();
    TempDir dir;
    // The temporary folder may itself lie below a link. Keys hold resolved folders, so the
    // expected paths must start from the resolved name as well.
    const std::string work = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directories(work + "/here");
    std::filesystem::create_directories(work + "/w");
    std::filesystem::create_directory_symlink(work + "/w", work + "/link-w");
    WriteFile(work + "/w/bank.cer", "x");
    std::filesystem::create_symlink("bank.cer", work + "/w/link.cer");
    // A leading slash in the table means below work, not the root of the file system: /w/bank.cer
    // becomes work/w/bank.cer. Other paths are passed on unchanged and resolved against work/here.
    const std::string path = c.path.front() == '/' ? work + c.path : c.path;
    EXPECT_EQ(NamedSourceKey(path, work + "/here"), "fil:" + work + c.expected);
    EXPECT_EQ(DiscoverySourceKey(path, work + "/here"), "mappe:" + work + c.expected);
}

// Relative starts at work/here, goes up one step and lands on work/w/bank.cer. In DotDotLast the
// final name is itself a step up from work/w, so the key is work alone and the expected tail is
// empty.
const KeyCase kKeyCases[] = {
    {"Absolute", "/w/bank.cer", "/w/bank.cer"},
    {"Relative", "../w/bank.cer", "/w/bank.cer"},
    {"DotsAndSlashes", ".//..//./w//bank.cer", "/w/bank.cer"},
    {"LinkedFolderResolved", "/link-w/bank.cer", "/w/bank.cer"},
    // A link to a file is a source of its own: turned to another file, its
    // certificate counts as a change of that source.
    {"LinkedFileKeepsItsName", "../w/link.cer", "/w/link.cer"},
    {"TrailingSlash", "../w/", "/w"},
    {"DotDotLast", "../w/..", ""},
    // A folder part that does not exist cannot be resolved: kept as written.
    {"MissingFolderAsWritten", "../gone/../w/bank.cer", "/here/../gone/../w/bank.cer"},
};

// The case names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(KnownRecipients, SourceKeys, testing::ValuesIn(kKeyCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The root has no last name to keep apart from its folder, and its slash must not be trimmed away
// as a trailing one.
TEST(KnownRecipients, RootKey)
{
    EXPECT_EQ(NamedSourceKey("/", "/home"), "fil:/");
    EXPECT_EQ(DiscoverySourceKey("/", "/home"), "mappe:/");
}

TEST(KnownRecipients, FirstUseThenSameThenChanged)
{
    TempDir dir;
    const KnownRecipients store(dir / kKnownRecipientsFileName);
    const std::string key = NamedSourceKey("/srv/bank.cer", "/");

    // No file exists yet. That is an ordinary first use, so the answer is Unknown with an empty
    // problem; a file that cannot be used also gives Unknown, but with a problem.
    RecipientCheckResult check = store.Check(key, kFingerprintA);
    EXPECT_EQ(check.check, RecipientCheck::Unknown);
    EXPECT_EQ(check.problem, "");

    std::string problem;
    ASSERT_TRUE(store.Remember(key, Identity(kFingerprintA), problem, kDay1)) << problem;
    check = store.Check(key, kFingerprintA);
    EXPECT_EQ(check.check, RecipientCheck::Same);
    EXPECT_EQ(check.remembered.firstSeen, "2025-01-01");

    check = store.Check(key, kFingerprintB);
    // Changed also hands back the remembered entry, so a caller can set the old certificate beside
    // the offered one. Its details have been through the file's text form, including the date of
    // notAfter.
    EXPECT_EQ(check.check, RecipientCheck::Changed);
    EXPECT_EQ(check.remembered.certificate.fingerprint, kFingerprintA);
    EXPECT_EQ(check.remembered.certificate.subject, "Banken");
    EXPECT_EQ(check.remembered.certificate.issuer, "Banken CA");
    EXPECT_EQ(check.remembered.certificate.notAfter, 1798761599);

    // Another source is unknown however alike: the kinds never mix.
    EXPECT_EQ(store.Check(DiscoverySourceKey("/srv/bank.cer", "/"), kFingerprintA).check,
              RecipientCheck::Unknown);
    EXPECT_EQ(store.Check(NamedSourceKey("/srv/other.cer", "/"), kFingerprintA).check,
              RecipientCheck::Unknown);
}

// A valid entry is stored first, so a refused call has something to damage. The bytes must stay
// the same, not merely the entry's meaning.
TEST(KnownRecipients, OnlyAValidFingerprintIsRemembered)
{
    TempDir dir;
    const KnownRecipients store(dir / kKnownRecipientsFileName);
    const std::string key = NamedSourceKey("/srv/bank.cer", "/");
    std::string problem;
    ASSERT_TRUE(store.Remember(key, Identity(kFingerprintA), problem, kDay1)) << problem;
    const std::string before = ReadFile(dir / kKnownRecipientsFileName);
    // What a failed load leaves, and forms that are not this file's own.
    for (const std::string& fingerprint :
         {std::string(), std::string(63, 'b'), std::string(64, 'g')}) {
        SCOPED_TRACE(fingerprint);
        EXPECT_FALSE(store.Remember(key, Identity(fingerprint), problem, kDay2));
        EXPECT_NE(problem, "");
        EXPECT_EQ(ReadFile(dir / kKnownRecipientsFileName), before);
    }
    // A still stands as the remembered certificate, so B counts as a change and not as a first
    // use.
    EXPECT_EQ(store.Check(key, kFingerprintB).check, RecipientCheck::Changed);
}

TEST(KnownRecipients, RememberingReplacesTheSourcesEntryAndDatesOnlyANewCertificate)
{
    TempDir dir;
    const KnownRecipients store(dir / kKnownRecipientsFileName);
    const std::string bank = NamedSourceKey("/srv/bank.cer", "/");
    const std::string folder = DiscoverySourceKey("/srv/in", "/");
    std::string problem;
    ASSERT_TRUE(store.Remember(bank, Identity(kFingerprintA), problem, kDay1));
    ASSERT_TRUE(store.Remember(folder, Identity(kFingerprintA), problem, kDay1));
    // The same certificate again keeps its day; a renewed one gets today's.
    ASSERT_TRUE(store.Remember(bank, Identity(kFingerprintA), problem, kDay2));
    EXPECT_EQ(store.Check(bank, kFingerprintA).remembered.firstSeen, "2025-01-01");
    ASSERT_TRUE(store.Remember(bank, Identity(kFingerprintB, "Banken", "02"), problem, kDay2));

    const std::vector<KnownRecipient> entries = store.Entries(problem);
    ASSERT_EQ(entries.size(), 2u);
    // The bank was remembered first but now comes second: replacing its entry took the old line
    // out and put the new one at the end.
    EXPECT_EQ(entries[0].sourceKey, folder);
    EXPECT_EQ(entries[1].sourceKey, bank);
    EXPECT_EQ(entries[1].certificate.fingerprint, kFingerprintB);
    EXPECT_EQ(entries[1].certificate.serialHex, "02");
    EXPECT_EQ(entries[1].firstSeen, "2026-01-01");
    // One certificate is kept per source. After the renewal the earlier fingerprint is itself a
    // change.
    EXPECT_EQ(store.Check(bank, kFingerprintA).check, RecipientCheck::Changed);
}

TEST(KnownRecipients, TextRoundTripsAwkwardNamesAndReadsHandWrittenForms)
{
    // Tab and line feed would split columns and lines if written raw, and a backslash must survive
    // whatever escaping is used. The end of validity, -86400, is a day before 1970, so negative
    // moments must survive too.
    KnownRecipient odd{"fil:/data/a\tb\\c\nd.cer",
                       {kFingerprintA, "Kari \"Nordmann\"\tÆØÅ", "CA\r\\", "00FF", -86400},
                       "2025-03-04"};
    const std::string text = FormatKnownRecipients({odd});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "a header and one line";
    const std::vector<KnownRecipient> back = ParseKnownRecipients(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].sourceKey, odd.sourceKey);
    EXPECT_EQ(back[0].certificate.subject, odd.certificate.subject);
    EXPECT_EQ(back[0].certificate.issuer, odd.certificate.issuer);
    EXPECT_EQ(back[0].certificate.notAfter, -86400);
    EXPECT_EQ(back[0].firstSeen, odd.firstSeen);

    // As a person writes them: the fingerprint as openssl prints it, or in
    // groups, and "-" for a moment not known.
    const std::string upper(64, 'A');
    std::string colons;
    // Joins 32 pairs with 31 colons: the first pair gets none in front, giving AA:AA and so on up
    // to 64 digits.
    for (std::size_t i = 0; i < 64; i += 2) {
        colons += (i == 0 ? "" : ":") + upper.substr(i, 2);
    }
    const struct {
        const char* name;
        std::string fingerprint;
        std::string notAfter;
        std::int64_t expected;
    } forms[] = {
        {"UpperCase", upper, "2030-01-01T00:00:00Z", 1893456000},
        {"Colons", colons, "2030-01-01T00:00:00Z", 1893456000},
        {"Groups",
         "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa",
         "2030-01-01T00:00:00Z", 1893456000},
        {"UnknownMoment", kFingerprintA, "-", kUnknownMoment},
    };
    for (const auto& form : forms) {
        const std::vector<KnownRecipient> parsed = ParseKnownRecipients(
            "fil:/x\t" + form.fingerprint + "\tS\tI\t01\t" + form.notAfter + "\t-\n");
        ASSERT_EQ(parsed.size(), 1u) << form.name;
        // The four spellings must come out as the same 64 lower-case digits, since Check is asked
        // with that form.
        EXPECT_EQ(parsed[0].certificate.fingerprint, kFingerprintA) << form.name;
        EXPECT_EQ(parsed[0].certificate.notAfter, form.expected) << form.name;
    }
    // A moment not known is written back as it was read.
    const KnownRecipient unknown{"fil:/x", {kFingerprintA, "S", "I", "01", kUnknownMoment}, "-"};
    // (The first-seen day "-" is a value, quoted so no spreadsheet reads it as a formula.)
    EXPECT_NE(FormatKnownRecipients({unknown}).find("\t01\t-\t'-\n"), std::string::npos);

    const std::string good = "fil:/y\t" + kFingerprintA + "\tS\tI\t01\t2030-01-01T00:00:00Z\t-";
    const std::string broken[] = {
        "fil:/x\t" + kFingerprintA + "\tS\tI\t01\t2030-01-01T00:00:00Z",  // a column short
        "x:/x\t" + kFingerprintA + "\tS\tI\t01\t2030-01-01T00:00:00Z\t-", // no kind
        "fil:/x\t" + kFingerprintA.substr(1) + "\tS\tI\t01\t2030-01-01T00:00:00Z\t-",
        "fil:/x\t" + kFingerprintA + "\tS\tI\t01\t2030-01-01\t-", // no time
    };
    // A broken line must cost only itself. The good line after it ends in CR LF and is followed by
    // a note and an empty line, and still exactly one entry, fil:/y, comes back.
    for (const std::string& line : broken) {
        const std::vector<KnownRecipient> parsed =
            ParseKnownRecipients(line + "\n" + good + "\r\n# note\n\n");
        ASSERT_EQ(parsed.size(), 1u) << line;
        EXPECT_EQ(parsed[0].sourceKey, "fil:/y") << line;
    }
}

// The first valid moment is an optional eighth column. Seven columns or a dash in the eighth read
// as not known, while a malformed eighth or a ninth column makes the whole line unreadable.
TEST(KnownRecipients, FirstValidMomentIsKeptAndEarlierLinesStillRead)
{
    const std::string start = "fil:/x\t" + kFingerprintA + "\tS\tI\t01\t2030-01-01T00:00:00Z\t-";
    const struct {
        const char* name;
        std::string line;
        bool reads;
        std::int64_t notBefore;
    } cases[] = {
        {"WrittenBeforeTheColumn", start, true, kUnknownMoment},
        {"WithTheColumn", start + "\t2024-01-01T00:00:00Z", true, 1704067200},
        {"NotKnown", start + "\t-", true, kUnknownMoment},
        {"DayWithoutTime", start + "\t2024-01-01", false, 0},
        {"AColumnTooMany", start + "\t2024-01-01T00:00:00Z\tx", false, 0},
    };
    for (const auto& c : cases) {
        const std::vector<KnownRecipient> parsed = ParseKnownRecipients(c.line + "\n");
        // This has to be an ASSERT, because the checks below index the first entry and would go
        // out of range on an empty list.
        ASSERT_EQ(parsed.size(), c.reads ? 1u : 0u) << c.name;
        if (c.reads) {
            EXPECT_EQ(parsed[0].certificate.notBefore, c.notBefore) << c.name;
            EXPECT_EQ(parsed[0].certificate.notAfter, 1893456000) << c.name;
        }
    }

    // Written, and read back, when known; a file of remembered entries
    // keeps the header it was written with.
    TempDir dir;
    const std::string path = dir / kKnownRecipientsFileName;
    const std::string earlierHeader =
        "# kilde\tfingeravtrykk\tnavn\tutsteder\tserienummer\tgyldig til\tførst sett\n";
    WriteFile(path, earlierHeader + start + "\n");
    CertificateIdentity dated = Identity(kFingerprintB);
    dated.notBefore = 1704067200;
    std::string problem;
    const KnownRecipients store(path);
    ASSERT_TRUE(store.Remember("fil:/y", dated, problem, kDay2)) << problem;
    const std::string text = ReadFile(path);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the earlier header and the earlier entry.
    EXPECT_EQ(text.rfind(earlierHeader + "fil:/x\t", 0), 0u) << text;
    // Its moment not known, the earlier line keeps its earlier form.
    EXPECT_NE(text.find("\t2030-01-01T00:00:00Z\t'-\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t2024-01-01T00:00:00Z\n"), std::string::npos) << text;
    const std::vector<KnownRecipient> entries = store.Entries(problem);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].certificate.notBefore, kUnknownMoment);
    EXPECT_EQ(entries[1].certificate.notBefore, 1704067200);
    // A newly written header does name the eighth column. Its absence from the file above
    // therefore comes from keeping the old header, not from the format.
    EXPECT_NE(FormatKnownRecipients({}).find("\tgyldig fra\n"), std::string::npos);
}

TEST(KnownRecipients, LinkAtTheNameIsNeitherReadNorWrittenThrough)
{
    TempDir dir;
    const std::string target = dir / "elsewhere.tsv";
    const std::string key = NamedSourceKey("/srv/bank.cer", "/");
    const KnownRecipient planted{key, Identity(kFingerprintA), "2025-01-01"};
    // The target holds a valid entry for this very source and fingerprint, so a store that
    // followed the link would answer Same below.
    WriteFile(target, FormatKnownRecipients({planted}));
    const std::string path = dir / kKnownRecipientsFileName;
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    const KnownRecipients store(path);

    const RecipientCheckResult check = store.Check(key, kFingerprintA);
    EXPECT_EQ(check.check, RecipientCheck::Unknown) << "the link was followed";
    EXPECT_NE(check.problem.find("symbolic link"), std::string::npos) << check.problem;

    std::string problem;
    EXPECT_FALSE(store.Remember(key, Identity(kFingerprintB), problem, kDay1));
    EXPECT_NE(problem.find("symbolic link"), std::string::npos) << problem;
    // Both ways of going wrong are checked: writing through the link would change the target, and
    // renaming over it would leave a regular file at the path.
    EXPECT_EQ(ReadFile(target), FormatKnownRecipients({planted}));
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced";
}

TEST(KnownRecipients, NoRegularFileAtTheNameIsUnusable)
{
    TempDir dir;
    const std::string fifo = dir / "fifo.tsv";
    const std::string folder = dir / "folder.tsv";
    const std::string large = dir / "large.tsv";
    // The pipe has no writer, so a plain blocking open for reading would wait on it for ever. A
    // store that lost its protection here would make the test hang rather than fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // One byte over the limit. The content is a single long comment line, so its size is the only
    // thing wrong with it.
    WriteFile(large, std::string(kMaxKnownRecipientsBytes + 1, '#'));
    for (const std::string& path : {fifo, folder, large}) {
        const KnownRecipients store(path);
        const RecipientCheckResult check = store.Check("fil:/x", kFingerprintA);
        EXPECT_EQ(check.check, RecipientCheck::Unknown) << path;
        EXPECT_FALSE(check.problem.empty()) << path;
        std::string problem;
        EXPECT_FALSE(store.Remember("fil:/x", Identity(kFingerprintA), problem, kDay1)) << path;
        EXPECT_FALSE(problem.empty()) << path;
    }
    EXPECT_EQ(ReadFile(large).size(), static_cast<std::size_t>(kMaxKnownRecipientsBytes + 1));
}

TEST(KnownRecipients, ChangeReplacesTheFileByRenameAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string path = dir / kKnownRecipientsFileName;
    const KnownRecipients store(path);
    std::string problem;
    ASSERT_TRUE(store.Remember("fil:/a", Identity(kFingerprintA), problem, kDay1));
    const std::string before = ReadFile(path);

    // A reader that holds the old file open keeps reading the old bytes: the
    // change never wrote into the file in place.
    const UniqueFd reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader);
    ASSERT_TRUE(store.Remember("fil:/b", Identity(kFingerprintB), problem, kDay1));
    // The buffer is 100 bytes longer than the old content, so bytes added in place would be read
    // as well and make the comparison fail.
    std::string held(before.size() + 100, '\0');
    const ssize_t got = ::pread(reader.get(), held.data(), held.size(), 0);
    ASSERT_GE(got, 0);
    held.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(held, before);
    EXPECT_EQ(store.Entries(problem).size(), 2u);
    // The lock file stays beside the recipients file after a change. A temporary left behind would
    // show up as a third name.
    EXPECT_EQ(ListFolder(dir.path()),
              (std::vector<std::string>{"." + std::string(kKnownRecipientsFileName) + ".lock",
                                        kKnownRecipientsFileName}));
}

// The child adds 80 entries while the parent keeps rereading the file. Their subjects come to
// about 240 KB, well below the size at which old entries are let go, so the number of entries may
// only grow; a larger kWrites or subject has to respect that.
TEST(KnownRecipients, ReaderAlwaysSeesAWholeFileWhileAnotherProcessWrites)
{
    TempDir dir;
    const std::string path = dir / kKnownRecipientsFileName;
    const KnownRecipients store(path);
    std::string problem;
    // One entry is written before the fork, so the reader finds a complete file from its first
    // look.
    ASSERT_TRUE(store.Remember("fil:/0", Identity(kFingerprintA), problem, kDay1));
    constexpr int kWrites = 80;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child leaves through _exit on both paths. Returning would run the destructor of its copy
    // of TempDir and carry on with the test program in a second process.
    if (writer == 0) {
        std::string childProblem;
        for (int i = 1; i <= kWrites; ++i) {
            // Long subjects make a torn write likely to be seen, were there one.
            if (!store.Remember("fil:/" + std::to_string(i),
                                Identity(kFingerprintB, std::string(3000, 's')), childProblem,
                                kDay1))
                ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    std::size_t lastCount = 1;
    // With WNOHANG, waitpid gives 0 as long as the child runs, so the loop reads until the writer
    // has ended and its status is collected.
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        const std::string text = ReadFile(path);
        const std::size_t lines =
            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const std::size_t entries = ParseKnownRecipients(text).size();
        // The header is one line and so is an entry, so 5 entries need 6 line ends. A half-written
        // line would upset this count.
        ASSERT_EQ(entries + 1, lines) << "a line was torn";
        ASSERT_GE(entries, lastCount) << "an older file came back";
        ASSERT_EQ(text.back(), '\n');
        lastCount = entries;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(store.Entries(problem).size(), static_cast<std::size_t>(kWrites + 1));
}

// Remember reads the file, changes it and puts a new one in its place. Without a lock held across
// those steps, two writers could start from the same file and the later rename would drop the
// other's entry.
TEST(KnownRecipients, TwoProcessesRememberingAtOnceLoseNoSource)
{
    TempDir dir;
    const KnownRecipients store(dir / kKnownRecipientsFileName);
    constexpr int kEach = 60;
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string problem;
            for (int i = 0; i < kEach; ++i) {
                // The keys never overlap: one process writes fil:/0/0 to fil:/0/59, the other
                // fil:/1/0 to fil:/1/59. The expected total is therefore exactly 120.
                const std::string key = "fil:/" + std::to_string(w) + "/" + std::to_string(i);
                if (!store.Remember(key, Identity(kFingerprintA), problem, kDay1))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string problem;
    EXPECT_EQ(store.Entries(problem).size(), static_cast<std::size_t>(2 * kEach));
}

TEST(KnownRecipients, FullFileLetsTheOldestEntriesGo)
{
    TempDir dir;
    const std::string path = dir / kKnownRecipientsFileName;
    // A hundred entries of about 10 KiB, first seen on days in shuffled order,
    // fill the file nearly; a new one of 100 KiB does not fit beside them.
    std::vector<KnownRecipient> entries;
    const std::string subject(10000, 'n');
    for (int i = 0; i < 100; ++i) {
        // As 37 and 100 share no factor, i runs through the days 0 to 99 once each, starting 0,
        // 37, 74, 11. Position in the file thus says nothing about age.
        const int day = (i * 37) % 100;
        char seen[16];
        // Months of 28 days keep the dates valid and in the same order as day: 0 gives 2024-01-01,
        // 37 gives 2024-02-10 and 99 gives 2024-04-16.
        std::snprintf(seen, sizeof seen, "2024-%02d-%02d", 1 + day / 28, 1 + day % 28);
        entries.push_back({"fil:/" + std::to_string(day), Identity(kFingerprintA, subject), seen});
    }
    WriteFile(path, FormatKnownRecipients(entries));
    const KnownRecipients store(path);
    std::string problem;
    ASSERT_TRUE(store.Remember("fil:/new", Identity(kFingerprintB, std::string(100000, 'm')),
                               problem, kDay1))
        << problem;
    EXPECT_LE(static_cast<std::int64_t>(ReadFile(path).size()), kMaxKnownRecipientsBytes);
    const std::vector<KnownRecipient> kept = store.Entries(problem);
    // The bounds show that room was made, but not by emptying the file: of 101 entries at least
    // two went, and 50 or more old ones stayed.
    ASSERT_GT(kept.size(), 50u);
    ASSERT_LT(kept.size(), 100u);
    EXPECT_EQ(kept.back().sourceKey, "fil:/new");
    // What went is exactly the oldest: every entry kept is younger than any gone.
    const int gone = 101 - static_cast<int>(kept.size());
    for (const KnownRecipient& entry : kept) {
        if (entry.sourceKey != "fil:/new") {
            // Characters after the five of fil:/ are the day number. If 90 entries are kept, 11
            // are gone, and those must be days 0 to 10, so no remaining number may be below 11.
            EXPECT_GE(std::stoi(entry.sourceKey.substr(5)), gone) << entry.sourceKey;
        }
    }
}

TEST(KnownRecipients, PerUserFolderIsMadePrivateOnFirstWrite)
{
    TempDir dir;
    const std::string settings = dir / "config/parcelock/Parcelock.INI";
    const KnownRecipients store =
        KnownRecipients::BesideSettings(settings, KnownRecipients::Folder::MakePrivate);
    // The name follows the settings file: its extension is dropped and -mottakere.tsv added, so
    // Parcelock.INI gives Parcelock-mottakere.tsv in the same folder.
    EXPECT_EQ(store.path(), dir / "config/parcelock/Parcelock-mottakere.tsv");
    std::string problem;
    // Neither config nor config/parcelock exists yet, so this first write has to create the
    // folders as well as the file.
    ASSERT_TRUE(store.Remember("fil:/a", Identity(kFingerprintA), problem, kDay1)) << problem;
    struct stat status {};
    ASSERT_EQ(::stat((dir / "config/parcelock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(std::filesystem::is_regular_file(store.path()));
}

TEST(KnownRecipients, NoSettingsFileMeansNothingKnownAndNothingKept)
{
    TempDir dir;
    const std::string before = std::filesystem::current_path();
    // Works from an empty folder, so a file written by mistake to a relative path would show in
    // the listing at the end. The current folder belongs to the whole process and is restored
    // before any check is made.
    std::filesystem::current_path(dir.path());
    const KnownRecipients store =
        KnownRecipients::BesideSettings("", KnownRecipients::Folder::MakePrivate);
    const RecipientCheckResult check = store.Check("fil:/a", kFingerprintA);
    std::string problem;
    const bool kept = store.Remember("fil:/a", Identity(kFingerprintA), problem, kDay1);
    std::filesystem::current_path(before);
    EXPECT_EQ(check.check, RecipientCheck::Unknown);
    EXPECT_EQ(check.problem, "");
    EXPECT_FALSE(kept);
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{})
        << "written in the current folder";
}

TEST(KnownRecipients, UnwritableFolderLeavesTheFileAsItWas)
{
    TempDir dir;
    // The other user must be able to pass through the temporary folder to reach the settings
    // folder inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "settings";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/" + kKnownRecipientsFileName;
    const KnownRecipients store(path);
    std::string problem;
    ASSERT_TRUE(store.Remember("fil:/a", Identity(kFingerprintA), problem, kDay1));
    const std::string before = ReadFile(path);
    // Remember leaves the file at 0600. It is opened for reading here so the child can still
    // compare, and only the write is what fails.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // As another user, who may read the folder but not write it.
    const int status = RunInChild([&] {
        // Privileges are dropped in a child so that later tests keep theirs. The exit status tells
        // the outcomes apart: 2 if they could not be dropped, 3 if the entry could not be
        // compared, 1 if the write went through, 0 as expected.
        if (!test::BecomeUnprivileged())
            return 2;
        std::string childProblem;
        if (store.Check("fil:/a", kFingerprintA).check != RecipientCheck::Same)
            return 3;
        return store.Remember("fil:/a", Identity(kFingerprintB), childProblem, kDay2) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(ListFolder(folder),
              (std::vector<std::string>{"." + std::string(kKnownRecipientsFileName) + ".lock",
                                        kKnownRecipientsFileName}));
}

} // namespace
} // namespace parcelock
