// The administrator's pin and the decision a run takes from it and from the
// known recipients file.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "trust/recipient_trust.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::TempDir;
using test::WriteFile;

// Tests the path from a fingerprint's text to the decision whether a run may go on.
// NormalizeFingerprint brings typed forms to one spelling, ReadRecipientPin takes the
// administrator's pin from an ordered list of defaults files, and DecideRecipient weighs that pin
// and the known recipients store against the offered certificate. The tables run from plain
// spelling cases through pins and decisions to stores and defaults files that cannot be used.
// Tests that read defaults files are skipped unless run as root.
const std::string kHex = "3f2a91c07b11e4d2aa55aa55aa55aa55aa55aa55aa55aa55aa55aa55aa55aa56";

struct NormalizeCase {
    const char* name;
    std::string text;
    // Holds the 64 lower-case digits, or nothing when the text has to be refused.
    std::optional<std::string> expected;
};

void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Normalize : public testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, AnyCaseAndSeparators)
{
    EXPECT_EQ(NormalizeFingerprint(GetParam().text), GetParam().expected);
}

// What remains without blanks and colons must be exactly 64 hexadecimal digits. NotHex has the
// right length, 63 digits and a g, so counting characters would not be enough to refuse it.
const NormalizeCase kNormalizeCases[] = {
    {"Plain", kHex, kHex},
    {"UpperCase", "3F2A91C07B11E4D2AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA55AA56", kHex},
    {"Colons",
     "3F:2A:91:C0:7B:11:E4:D2:AA:55:AA:55:AA:55:AA:55:AA:55:AA:55:AA:55:AA:55:AA:55:"
     "AA:55:AA:55:AA:56",
     kHex},
    {"GroupsOfFour",
     "3f2a 91c0 7b11 e4d2 aa55 aa55 aa55 aa55 aa55 aa55 aa55 aa55 aa55 aa55 aa55 "
     "aa56",
     kHex},
    {"BlanksAround", "  " + kHex + "\t", kHex},
    {"OneDigitShort", kHex.substr(1), std::nullopt},
    {"OneDigitLong", kHex + "0", std::nullopt},
    {"NotHex", kHex.substr(1) + "g", std::nullopt},
    {"Sha1Length", kHex.substr(0, 40), std::nullopt},
    {"Empty", "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(RecipientTrust, Normalize, testing::ValuesIn(kNormalizeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(RecipientTrust, GroupedFingerprintInFours)
{
    EXPECT_EQ(GroupedFingerprint(kHex),
              "3F2A 91C0 7B11 E4D2 AA55 AA55 AA55 AA55 AA55 AA55 AA55 AA55 "
              "AA55 AA55 AA55 AA56");
    // The second argument limits the number of groups, not of digits: 4 groups show the first 16
    // of the 64 digits.
    EXPECT_EQ(GroupedFingerprint(kHex, 4), "3F2A 91C0 7B11 E4D2");
    EXPECT_EQ(GroupedFingerprint(kHex, 1), "3F2A");
    EXPECT_EQ(GroupedFingerprint("", 4), "");
}

struct PinCase {
    const char* name;
    // Without a value the file is not created at all, which differs from a file that lacks the
    // key.
    std::optional<std::string> beside; // the first defaults file
    std::optional<std::string> system; // the second
    // Says whether a pin is in force, even one whose value is malformed. An empty fingerprint
    // together with present true is such a pin.
    bool present;
    std::string fingerprint;
    int file; // 0 or 1: the file it came from; -1 none
};

void PrintTo(const PinCase& c, std::ostream* os)
{
    *os << c.name;
}

class Pin : public testing::TestWithParam<PinCase> {};

// Files of defaults count only when they are root's alone.
#define SKIP_UNLESS_ROOT()                                                                         \
    if (::geteuid() != 0) {                                                                        \
        GTEST_SKIP() << "files of defaults count only when root's; the tests make them as root";   \
    }

TEST_P(Pin, FirstDefaultsFileHoldingTheKeyDecides)
{
    // This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper
    // it would leave only the helper and the test would go on.
    SKIP_UNLESS_ROOT();
    const PinCase& c = GetParam();
    TempDir dir;
    // The order is the precedence: the file beside the program is asked before the system's.
    const std::vector<std::string> files{dir / "beside.INI", dir / "system.INI"};
    if (c.beside)
        WriteFile(files[0], *c.beside);
    if (c.system)
        WriteFile(files[1], *c.system);
    const RecipientPin pin = ReadRecipientPin(files);
    EXPECT_EQ(pin.present, c.present);
    EXPECT_EQ(pin.fingerprint, c.fingerprint);
    // Present and valid are separate answers. For the malformed value 3F:2A, present is true and
    // valid() is false, which lets the decision refuse instead of acting as if nothing were
    // pinned.
    EXPECT_EQ(pin.valid(), !c.fingerprint.empty());
    EXPECT_EQ(pin.file, c.file < 0 ? std::string() : files[static_cast<std::size_t>(c.file)]);
}

const std::string kUpperColons = "3F:2A:91:C0:7B:11:E4:D2:AA:55:AA:55:AA:55:AA:55:AA:55:AA:55:AA:"
                                 "55:AA:55:AA:55:AA:55:AA:55:AA:56";
// BesideWins also shows that section and key match in lower case and that quotes around the value
// are removed.
const PinCase kPinCases[] = {
    {"None", std::nullopt, std::nullopt, false, "", -1},
    {"NoKey", "[System]\nCertificateFile=/x.cer\n", "[System]\n", false, "", -1},
    {"System", std::nullopt, "[System]\nRecipientFingerprint=" + kUpperColons + "\n", true, kHex,
     1},
    {"BesideWins", "[system]\nrecipientfingerprint=\"" + kHex + "\"\n",
     "[System]\nRecipientFingerprint=" + std::string(64, 'b') + "\n", true, kHex, 0},
    // An empty value beside the program lifts the system's pin, as any key's
    // empty value stands for the later files.
    {"EmptyBesideLifts", "[System]\nRecipientFingerprint=\n",
     "[System]\nRecipientFingerprint=" + kHex + "\n", false, "", -1},
    // A value that is no fingerprint still pins: nothing will match it.
    {"Malformed", std::nullopt, "[System]\nRecipientFingerprint=3F:2A\n", true, "", 1},
};

INSTANTIATE_TEST_SUITE_P(RecipientTrust, Pin, testing::ValuesIn(kPinCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct DecideCase {
    const char* name;
    // Without a value nothing is remembered and the store's file does not exist, which makes the
    // source a first use.
    std::optional<std::string> remembered; // the fingerprint remembered for the source
    std::optional<std::string> pin;        // the pin's value
    std::string offered;                   // the certificate's fingerprint
    RecipientVerdict verdict;
    bool mayRun;
};

void PrintTo(const DecideCase& c, std::ostream* os)
{
    *os << c.name;
}

class Decide : public testing::TestWithParam<DecideCase> {};

TEST_P(Decide, PinFirstThenWhatIsRemembered)
{
    SKIP_UNLESS_ROOT();
    const DecideCase& c = GetParam();
    TempDir dir;
    const KnownRecipients store(dir / kKnownRecipientsFileName);
    const std::string key = NamedSourceKey("/srv/bank.cer", "/");
    std::string problem;
    if (c.remembered) {
        ASSERT_TRUE(store.Remember(key, {*c.remembered, "Banken", "CA", "01", 0}, problem));
    }
    // Stays empty when the case has no pin, so ReadRecipientPin gets no files and finds nothing
    // pinned.
    std::vector<std::string> defaults;
    if (c.pin) {
        defaults.push_back(dir / "defaults.INI");
        WriteFile(defaults[0], "[System]\nRecipientFingerprint=" + *c.pin + "\n");
    }
    const RecipientDecision decision =
        DecideRecipient(store, ReadRecipientPin(defaults), key, c.offered);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(decision.mayRun(), c.mayRun);
    if (c.verdict == RecipientVerdict::Changed) {
        // A refused change must carry the old fingerprint, so that it can be shown beside the new
        // one.
        EXPECT_EQ(decision.remembered.certificate.fingerprint, *c.remembered);
    }
}

const std::string kA(64, 'a');
const std::string kB(64, 'b');
// In PinMatchesOverAChange the pin normalizes to kB, the offered fingerprint, and the run may go
// on although kA is remembered. PinRefusesTheRemembered is the reverse: kB is both remembered and
// offered, yet the pin on kA stops it.
const DecideCase kDecideCases[] = {
    {"FirstUse", std::nullopt, std::nullopt, kA, RecipientVerdict::FirstUse, true},
    {"Same", kA, std::nullopt, kA, RecipientVerdict::Same, true},
    {"Changed", kA, std::nullopt, kB, RecipientVerdict::Changed, false},
    {"PinMatchesOverAChange", kA, "BB:" + std::string(62, 'B'), kB, RecipientVerdict::Pinned, true},
    {"PinRefusesFirstUse", std::nullopt, kA, kB, RecipientVerdict::NotPinned, false},
    {"PinRefusesTheRemembered", kB, kA, kB, RecipientVerdict::NotPinned, false},
    {"MalformedPinRefusesAll", kA, "not a fingerprint", kA, RecipientVerdict::NotPinned, false},
};

INSTANTIATE_TEST_SUITE_P(RecipientTrust, Decide, testing::ValuesIn(kDecideCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The check fails closed: what cannot be read stops the run or asks, and is
// never taken for a first use.
struct ClosedCase {
    const char* name;
    // Fills the folder: the known recipients file, "defaults.INI" (the only
    // file of defaults), given the key of the source.
    std::function<void(const std::string& folder, const std::string& key)> make;
    RecipientVerdict verdict;
    // For CannotCompare this holds the whole text of the unreadable line instead, and the test
    // compares it for equality.
    const char* problem; // a part of the decision's problem, for Unusable
};

void PrintTo(const ClosedCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailsClosed : public testing::TestWithParam<ClosedCase> {};

std::string StorePath(const std::string& folder)
{
    return folder + "/" + kKnownRecipientsFileName;
}

// Unlike a bare row of columns, the result ends its own line, so entries can be joined directly.
// The first-seen day is a dash, for not known.
std::string EntryLine(const std::string& key, const std::string& fingerprint,
                      const std::string& notAfter = "2030-01-01T00:00:00Z")
{
    return key + "\t" + fingerprint + "\tBanken\tCA\t01\t" + notAfter + "\t-\n";
}

void Defaults(const std::string& folder, const std::string& text)
{
    WriteFile(folder + "/defaults.INI", text);
}

TEST_P(FailsClosed, NothingUnreadableIsAFirstUse)
{
    SKIP_UNLESS_ROOT();
    const ClosedCase& c = GetParam();
    TempDir dir;
    // A private folder of its own lets a case change the mode or the contents without touching the
    // temporary folder around it.
    const std::string folder = dir / "settings";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string key = NamedSourceKey("/srv/bank.cer", "/");
    c.make(folder, key);
    const KnownRecipients store(StorePath(folder));
    // The offered fingerprint is kA in each case, the same one that the good entries and pins in
    // the table hold. Where such an entry or pin is present, only the fault keeps the run from
    // being allowed.
    const RecipientDecision decision =
        DecideRecipient(store, ReadRecipientPin({folder + "/defaults.INI"}), key, kA);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_FALSE(decision.mayRun());
    // Only an entry that cannot be compared may be settled by a person's yes. An unusable store or
    // defaults file stops the run without that way out.
    EXPECT_EQ(decision.needsYes(), c.verdict == RecipientVerdict::CannotCompare);
    if (c.verdict == RecipientVerdict::Unusable) {
        EXPECT_NE(decision.problem.find(c.problem), std::string::npos) << decision.problem;
    } else {
        // Both CannotCompare cases put the broken entry on the second line, once after a note and
        // once after a good entry. A new case of this kind must do the same.
        EXPECT_EQ(decision.unreadable.lineNumber, 2u);
        EXPECT_EQ(decision.unreadable.text, c.problem);
        EXPECT_EQ(decision.knownRecipientsFile, StorePath(folder));
    }
}

// Names the right source but holds only four digits of a fingerprint. The table keeps a pointer
// into this string, so it must be defined first and live as long.
const std::string kBroken = "fil:/srv/bank.cer\taa:aa";

const ClosedCase kClosedCases[] = {
    {"UnreadableEntry",
     [](const std::string& f, const std::string&) {
         WriteFile(StorePath(f),
                   "# notes\n" + kBroken + "\n" + EntryLine("fil:/srv/other.cer", kA));
     },
     RecipientVerdict::CannotCompare, kBroken.c_str()},
    {"UnreadableEntryBesideAGoodOne",
     [](const std::string& f, const std::string& key) {
         // The first line alone would give Same. The second names the same source and cannot be
         // read, so the good entry may not settle the answer.
         WriteFile(StorePath(f), EntryLine(key, kA) + kBroken + "\n");
     },
     RecipientVerdict::CannotCompare, kBroken.c_str()},
    {"StoreIsALink",
     [](const std::string& f, const std::string& key) {
         WriteFile(f + "/elsewhere", EntryLine(key, kA));
         // An ASSERT needs a function returning void, as these lambdas do. Its failure leaves the
         // lambda alone, not the test that called it.
         ASSERT_EQ(::symlink("elsewhere", StorePath(f).c_str()), 0);
     },
     RecipientVerdict::Unusable, "is a symbolic link"},
    {"StoreIsAPipe",
     [](const std::string& f, const std::string&) {
         ASSERT_EQ(::mkfifo(StorePath(f).c_str(), 0600), 0);
     },
     RecipientVerdict::Unusable, "not a regular file"},
    {"StoreTooLarge",
     [](const std::string& f, const std::string&) {
         WriteFile(StorePath(f), std::string(kMaxKnownRecipientsBytes + 1, '#'));
     },
     RecipientVerdict::Unusable, "File too large"},
    {"StoreInAFolderForAll",
     [](const std::string& f, const std::string& key) {
         WriteFile(StorePath(f), EntryLine(key, kA));
         // The file and its entry are good; only the folder's mode is at fault, and the sticky bit
         // does not make up for it.
         ASSERT_EQ(::chmod(f.c_str(), 01777), 0);
     },
     RecipientVerdict::Unusable, "writable by others (mode 1777)"},
    // Even the administrator's own fingerprint waits for a store that works.
    {"StoreIsAPipeUnderAPin",
     [](const std::string& f, const std::string&) {
         ASSERT_EQ(::mkfifo(StorePath(f).c_str(), 0600), 0);
         // The pin matches the offered kA, so with a store that works the verdict would be Pinned.
         Defaults(f, "[System]\nRecipientFingerprint=" + kA + "\n");
     },
     RecipientVerdict::Unusable, "not a regular file"},
    {"DefaultsTooLarge",
     [](const std::string& f, const std::string&) {
         // The comment text alone is as long as the limit, so the section line and the semicolon
         // take the file over it. The content would otherwise be valid.
         Defaults(f, "[System]\n;" + std::string(kMaxProfileBytes, 'x') + "\n");
     },
     RecipientVerdict::Unusable, "defaults.INI cannot be used: larger than 1 MiB"},
    {"DefaultsIsAFolder",
     [](const std::string& f, const std::string&) {
         ASSERT_EQ(::mkdir((f + "/defaults.INI").c_str(), 0700), 0);
     },
     RecipientVerdict::Unusable, "defaults.INI cannot be used: not a regular file"},
    {"DefaultsOfAnOrdinaryUser",
     [](const std::string& f, const std::string&) {
         Defaults(f, "[System]\nRecipientFingerprint=" + kA + "\n");
         // The pin in the file matches kA, but only a file owned by root may speak for the
         // administrator. The run stops rather than passing over the pin as if it were absent.
         ASSERT_EQ(::chown((f + "/defaults.INI").c_str(), 65534, 65534), 0);
     },
     RecipientVerdict::Unusable, "not the administrator's: it is owned by uid 65534, not by root"},
    {"DefaultsInAFolderForAll",
     [](const std::string& f, const std::string&) {
         Defaults(f, "[System]\nRecipientFingerprint=" + kA + "\n");
         // The defaults file itself remains root's here; its folder is what others could write to.
         ASSERT_EQ(::chmod(f.c_str(), 0777), 0);
     },
     RecipientVerdict::Unusable, "is writable by others (mode 0777)"},
};

INSTANTIATE_TEST_SUITE_P(RecipientTrust, FailsClosed, testing::ValuesIn(kClosedCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What a person writes by hand is compared as the program's own entries are.
TEST(RecipientTrust, HandWrittenEntriesAreCompared)
{
    TempDir dir;
    const std::string key = NamedSourceKey("/srv/bank.cer", "/");
    const std::string colons = "AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:"
                               "AA:AA:AA:AA:AA:AA:AA:AA:AA:AA";
    // One line has the fingerprint in upper-case pairs with colons, the other a dash for the end
    // of validity. Neither may keep the entry from being compared.
    for (const std::string& line : {EntryLine(key, colons), EntryLine(key, kA, "-")}) {
        WriteFile(StorePath(dir.path().string()), line);
        const KnownRecipients store(StorePath(dir.path().string()));
        // The empty braces stand for no pin, so what is remembered decides alone. No defaults file
        // is read, and this test therefore needs no root.
        EXPECT_EQ(DecideRecipient(store, {}, key, kA).verdict, RecipientVerdict::Same) << line;
        EXPECT_EQ(DecideRecipient(store, {}, key, kB).verdict, RecipientVerdict::Changed) << line;
    }
}

} // namespace
} // namespace parcelock
