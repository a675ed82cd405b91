// The known recipients file as a person may have edited it, and whose it must
// be: nothing the program cannot read is lost or taken as a first use, the
// file stays the user's alone, and a file or folder that another user could
// change is not used.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "trust/known_recipients.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Tests how a known recipients file edited by hand is read, rewritten and guarded. The tests put a
// path in a fresh temporary folder, open a KnownRecipients store on it, and look at what Check and
// Remember answer and at what is left on disk. The kUnreadable table feeds two of them, so the
// same broken lines are first judged by Check and then carried through a rewrite by Remember. The
// others cover refused fingerprints, the mode of the written file, and files or folders that
// someone else could change.
const std::string kA(64, 'a');
const std::string kB(64, 'b');
constexpr std::time_t kDay = 1735732800; // 2025-01-01 12:00 UTC
const std::string kHeader =
    "# kilde\tfingeravtrykk\tnavn\tutsteder\tserienummer\tgyldig til\tførst sett\n";

// Gives seven tab-separated columns without a line end, so callers add their own. Passing a bad
// fingerprint breaks that one column and leaves the others good.
std::string Line(const std::string& source, const std::string& fingerprint)
{
    return source + "\t" + fingerprint +
           "\tBanken\tBanken CA\t01\t2030-01-01T00:00:00Z\t2024-05-06";
}

// Serial 02 and the end 2026-12-31T23:59:59Z differ from what Line writes, so a rewritten file
// shows which entry is the new one.
CertificateIdentity Identity(const std::string& fingerprint)
{
    return {fingerprint, "Banken", "Banken CA", "02", 1798761599};
}

// Lines a person may have left in the file that hold no valid entry.
struct UnreadableCase {
    const char* name;
    std::string line;
    bool namesBank; // the line names the source fil:/srv/bank.cer
};

// Filled at program start from kA and Line, so kA must stay defined above this table.
const UnreadableCase kUnreadable[] = {
    {"Truncated", "fil:/srv/bank.cer\t" + kA.substr(0, 20), true},
    {"ShortFingerprint", Line("fil:/srv/bank.cer", kA.substr(1)), true},
    {"DayWithoutTime",
     "fil:/srv/bank.cer\t" + kA + "\tBanken\tBanken CA\t01\t2030-01-01\t2024-05-06", true},
    {"OtherSourceBroken", Line("fil:/srv/other.cer", "not a fingerprint"), false},
    {"NoSourceAtAll", "just some words", false},
};

TEST(KnownRecipientsEdited, UnreadableLineOfTheSourceIsNoFirstUse)
{
    for (const UnreadableCase& c : kUnreadable) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / kKnownRecipientsFileName;
        WriteFile(path, kHeader + "# the bank, checked by phone\n" + c.line + "\n");
        const KnownRecipients store(path);
        const RecipientCheckResult check = store.Check("fil:/srv/bank.cer", kB);
        // One unreadable line is no fault of the whole file: problem stays empty, and the line is
        // reported through check and unreadable instead.
        EXPECT_EQ(check.problem, "");
        if (c.namesBank) {
            EXPECT_EQ(check.check, RecipientCheck::Unreadable);
            EXPECT_EQ(check.unreadable.lineNumber, 3u);
            EXPECT_EQ(check.unreadable.text, c.line);
        } else {
            EXPECT_EQ(check.check, RecipientCheck::Unknown);
        }
    }
}

TEST(KnownRecipientsEdited, RememberKeepsEveryOtherLineAsItWas)
{
    for (const UnreadableCase& c : kUnreadable) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / kKnownRecipientsFileName;
        const std::string colons =
            "AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:AA:"
            "AA:AA:AA:AA";
        // Four things a rewrite could easily lose: a note ending in CR LF, the case's broken line,
        // an empty line, and an entry switched off with a leading #.
        const std::string kept = "# the bank, checked by phone\r\n" + c.line + "\n\n" + "#" +
                                 Line("fil:/srv/old.cer", kB) + "\n";
        WriteFile(path, kHeader + kept + Line("mappe:/srv/in", colons) + "\n");
        const KnownRecipients store(path);
        std::string problem;
        ASSERT_TRUE(store.Remember("fil:/srv/bank.cer", Identity(kB), problem, kDay)) << problem;

        // The source's own unreadable line gives way to the new entry; the
        // rest stays, a hand-written entry in the program's own form.
        const std::string expectedKept = c.namesBank ? "# the bank, checked by phone\r\n\n#" +
                                                           Line("fil:/srv/old.cer", kB) + "\n"
                                                     : kept;
        const std::string text = ReadFile(path);
        // Kept lines hold their order and the new entry goes last. The colon form of mappe:/srv/in
        // comes back as 64 lower-case digits, while its first-seen day stays 2024-05-06.
        EXPECT_EQ(text, kHeader + expectedKept + Line("mappe:/srv/in", kA) + "\n" +
                            "fil:/srv/bank.cer\t" + kB +
                            "\tBanken\tBanken CA\t02\t2026-12-31T23:59:59Z\t2025-01-01\n");
        EXPECT_EQ(store.Check("fil:/srv/bank.cer", kB).check, RecipientCheck::Same);
        EXPECT_EQ(store.Check("mappe:/srv/in", kA).check, RecipientCheck::Same);
    }
}

TEST(KnownRecipientsEdited, OnlyAValidFingerprintIsRemembered)
{
    TempDir dir;
    const std::string path = dir / kKnownRecipientsFileName;
    const KnownRecipients store(path);
    for (const std::string& fingerprint : {std::string(), std::string("-"), kA.substr(2)}) {
        std::string problem;
        EXPECT_FALSE(store.Remember("fil:/srv/bank.cer", Identity(fingerprint), problem, kDay))
            << fingerprint;
        EXPECT_NE(problem.find("fingerprint"), std::string::npos) << problem;
    }
    // The refusal has to come before anything is created, so a rejected fingerprint does not even
    // leave an empty file.
    EXPECT_FALSE(std::filesystem::exists(path)) << "an entry without a fingerprint was written";
    std::string problem;
    // Two digits with a colon plus 62 more make 64, so this form is accepted and stored as plain
    // lower-case kA.
    ASSERT_TRUE(store.Remember("fil:/srv/bank.cer", Identity("AA:" + kA.substr(2)), problem, kDay));
    EXPECT_EQ(store.Entries(problem).at(0).certificate.fingerprint, kA);
}

TEST(KnownRecipientsEdited, FileIsTheUsersAlone)
{
    TempDir dir;
    const std::string path = dir / kKnownRecipientsFileName;
    WriteFile(path, kHeader);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Under mask 022 a file created with the usual 0666 would end as 0644, so the 0600 expected
    // below cannot come from the mask. The mask belongs to the whole process and is put back
    // before the next ASSERT can leave the test.
    const mode_t oldMask = ::umask(022);
    std::string problem;
    const bool remembered = KnownRecipients(path).Remember("fil:/a", Identity(kA), problem, kDay);
    ::umask(oldMask);
    ASSERT_TRUE(remembered) << problem;
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A file or folder that another user could change holds no one's answer.
struct OthersCase {
    const char* name;
    std::function<void(const std::string& folder, const std::string& path)> make;
    const char* why;
    bool needsRoot;
};

TEST(KnownRecipientsEdited, FileOrFolderOthersCouldChangeIsUnusable)
{
    // Each text names the mode or owner that must appear in the problem. The sticky bit does not
    // excuse a folder: 1777 is refused just as 0777 is.
    const OthersCase cases[] = {
        {"FolderForAll", [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 0777); },
         "writable by others (mode 0777)", false},
        {"StickyFolder",
         [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 01777); },
         "writable by others (mode 1777)", false},
        {"FolderOfTheGroup",
         [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 0770); },
         "writable by its group (mode 0770)", false},
        {"FileForAll", [](const std::string&, const std::string& p) { ::chmod(p.c_str(), 0666); },
         "writable by others (mode 0666)", false},
        {"FileOfAnother",
         [](const std::string&, const std::string& p) {
             [[maybe_unused]] const int changed = ::chown(p.c_str(), 65534, 65534);
         },
         "owned by another user (uid 65534)", true},
        {"FolderOfAnother",
         [](const std::string& f, const std::string&) {
             [[maybe_unused]] const int changed = ::chown(f.c_str(), 65534, 65534);
         },
         "owned by another user (uid 65534)", true},
    };
    for (const OthersCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves on to the next case; GTEST_SKIP would leave the whole test and drop the cases that
        // need no root.
        if (c.needsRoot && ::geteuid() != 0) {
            continue; // only root can give a file to another user
        }
        TempDir dir;
        const std::string folder = dir / "settings";
        // Folder and file start private, 0700 and 0600, so the case's own change is the only
        // reason for a refusal.
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/" + kKnownRecipientsFileName;
        WriteFile(path, kHeader + Line("fil:/srv/bank.cer", kA) + "\n");
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        c.make(folder, path);
        const std::string before = ReadFile(path);

        const KnownRecipients store(path);
        const RecipientCheckResult check = store.Check("fil:/srv/bank.cer", kA);
        EXPECT_NE(check.problem.find(c.why), std::string::npos) << check.problem;
        // The message names the recipients file even when its folder is what is at fault.
        EXPECT_NE(check.problem.find(path), std::string::npos) << check.problem;
        std::string problem;
        EXPECT_FALSE(store.Remember("fil:/srv/bank.cer", Identity(kB), problem, kDay));
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        EXPECT_EQ(ReadFile(path), before);
    }
}

} // namespace
} // namespace parcelock
