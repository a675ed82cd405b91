// The named temporaries: their names, and which of them a later run clears away.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "base/unique_fd.h"
#include "base/temporary_files.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

// True when text is whole UTF-8 sequences (no sequence cut at the end).
bool EndsOnACharacter(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(TemporaryNameTest, CarriesThePrefixTheNameAndSixLetters)
{
    struct Row {
        const char* name;
        std::string destination;
        std::string kept; // what of the destination's name the temporary keeps
    };
    const std::string longAscii(300, 'n');
    // 'ø' is two bytes: 116 of them make 232, and a cut at 233 would split the next.
    std::string longNordic;
    for (int i = 0; i < 150; ++i) {
        longNordic += "ø";
    }
    const std::vector<Row> rows{
        {"Short", "report.encrypt", "report.encrypt"},
        {"LongAscii", longAscii, std::string(233, 'n')},
        {"LongNordic", longNordic, longNordic.substr(0, 232)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = TemporaryName(row.destination);
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(EndsOnACharacter(name));
        ASSERT_EQ(name.rfind(std::string(kTemporaryPrefix) + row.kept + ".", 0), 0u) << name;
        const std::string letters = name.substr(name.size() - 6);
        EXPECT_EQ(name.size(), std::string(kTemporaryPrefix).size() + row.kept.size() + 7);
        for (const char c : letters) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << letters;
        }
        const std::optional<TemporaryOf> of = DestinationOfTemporary(name);
        ASSERT_TRUE(of.has_value());
        EXPECT_EQ(of->destination, row.kept);
        EXPECT_EQ(of->mayBeCut, row.kept != row.destination);
    }
    EXPECT_NE(TemporaryName("x"), TemporaryName("x"));
}

// The start of one of this program's messages that declares length bytes in
// all, filled up to size bytes: complete when size == length.
std::string Message(std::size_t size, std::size_t length)
{
    const std::size_t content = length - 4;
    std::string bytes{'\x30', '\x82', static_cast<char>(content >> 8),
                      static_cast<char>(content & 0xFF)};
    bytes += std::string("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x03\xA0", 12);
    bytes.resize(size, 'Z');
    return bytes;
}

const std::string kComplete = Message(300, 300);
const std::string kCutShort = Message(200, 300);

// The uid of another local user, for files that are not the cleaner's; none
// without root, who alone can give a file away.
std::optional<uid_t> OtherUser()
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr || nobody->pw_uid == geteuid()) {
        return std::nullopt;
    }
    return nobody->pw_uid;
}

// Writes a file, another user's when other.
void WriteFileOf(const std::string& path, const std::string& bytes, bool other)
{
    WriteFile(path, bytes);
    if (other) {
        ASSERT_EQ(chown(path.c_str(), *OtherUser(), static_cast<gid_t>(-1)), 0);
    }
}

void Clean(const TempDir& dir)
{
    const UniqueFd folder(open(dir.path().c_str(), O_PATH | O_DIRECTORY));
    RemoveStaleTemporaries(folder.get());
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// What a later run finds in a shared folder (mode 1777), and whether it is
// cleared away: only a file of this user's that no one holds and that is
// empty or one of this program's messages.
TEST(RemoveStaleTemporariesTest, RemovesOnlyWhatThisUserWrote)
{
    enum class Kind { File, HeldFile, Folder, LinkToFile, Fifo };
    struct Row {
        std::string name;
        Kind kind;
        std::string bytes;
        bool others; // another user's
        bool removed;
    };
    const std::string stale = TemporaryName("a.encrypt");
    const std::vector<Row> rows{
        {stale, Kind::File, kCutShort, false, true},
        {TemporaryName("empty"), Kind::File, "", false, true},
        {TemporaryName("complete"), Kind::File, kComplete, false, true},
        {TemporaryName("text"), Kind::File, "a file of the user's", false, false},
        {TemporaryName("longer"), Kind::File, kComplete + "more", false, false},
        {TemporaryName("held.encrypt"), Kind::HeldFile, kCutShort, false, false},
        {TemporaryName("others-empty"), Kind::File, "", true, false},
        {TemporaryName("others-message"), Kind::File, kCutShort, true, false},
        {TemporaryName("others-complete"), Kind::File, kComplete, true, false},
        {TemporaryName("others-text"), Kind::File, "another user's", true, false},
        {TemporaryName("folder"), Kind::Folder, "", false, false},
        {TemporaryName("link"), Kind::LinkToFile, "", false, false},
        {TemporaryName("fifo"), Kind::Fifo, "", false, false},
        {"report.encrypt", Kind::File, kCutShort, false, false},
        {".hidden", Kind::File, "", false, false},
        {std::string(kTemporaryPrefix) + "no-letters", Kind::File, "", false,
         false}, // not our shape
        {stale + "x", Kind::File, "", false, false},
    };
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    WriteFile(dir / "elsewhere", "");
    std::vector<UniqueFd> held;
    std::vector<std::string> made;
    for (const Row& row : rows) {
        if (row.others && !OtherUser()) {
            std::printf("[  SKIPPED ] %s: another user's file needs root\n", row.name.c_str());
            continue;
        }
        made.push_back(row.name);
        const std::string path = dir / row.name;
        switch (row.kind) {
        case Kind::File:
            WriteFileOf(path, row.bytes, row.others);
            break;
        case Kind::HeldFile:
            WriteFile(path, row.bytes);
            held.emplace_back(open(path.c_str(), O_RDONLY));
            ASSERT_EQ(flock(held.back().get(), LOCK_EX | LOCK_NB), 0);
            break;
        case Kind::Folder:
            fs::create_directory(path);
            break;
        case Kind::LinkToFile:
            fs::create_symlink(dir / "elsewhere", path);
            break;
        case Kind::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        }
    }
    Clean(dir);
    for (const Row& row : rows) {
        if (std::find(made.begin(), made.end(), row.name) != made.end()) {
            EXPECT_EQ(!Exists(dir / row.name), row.removed) << row.name;
            if (!row.removed && row.kind == Kind::File) {
                EXPECT_TRUE(ReadFile(dir / row.name) == row.bytes) << row.name;
            }
        }
    }
    EXPECT_TRUE(Exists(dir / "elsewhere"));
}

// A kill between the placeholder and the rename (exfat, vfat) leaves an empty
// file under the destination's name and the complete message beside it: the
// rename is done now. Nothing else takes the name.
TEST(RemoveStaleTemporariesTest, FinishesACommitThatAKillCutShort)
{
    enum class Standing { Nothing, EmptyFile, OthersEmptyFile, File };
    struct Row {
        const char* name;
        std::string destination;
        std::string bytes; // the temporary's
        Standing standing; // at the destination's name
        const char* after; // the destination's bytes at the end; null: the message
        bool temporaryLeft;
    };
    const std::string longName(240, 'n'); // cut to fit in the temporary's name
    const std::vector<Row> rows{
        {"Finished", "out.encrypt", kComplete, Standing::EmptyFile, nullptr, false},
        {"MessageCutShort", "out.encrypt", kCutShort, Standing::EmptyFile, "", false},
        {"NameHoldsAFile", "out.encrypt", kComplete, Standing::File, "a file", false},
        {"NameFree", "out.encrypt", kComplete, Standing::Nothing, "", false},
        {"AnotherUsersEmptyFile", "out.encrypt", kComplete, Standing::OthersEmptyFile, "", true},
        {"NameCutToFit", longName, kComplete, Standing::EmptyFile, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.standing == Standing::OthersEmptyFile && !OtherUser()) {
            std::printf("[  SKIPPED ] %s: another user's file needs root\n", row.name);
            continue;
        }
        TempDir dir;
        const std::string temporary = dir / TemporaryName(row.destination);
        const std::string destination = dir / row.destination;
        WriteFile(temporary, row.bytes);
        if (row.standing != Standing::Nothing) {
            WriteFileOf(destination, row.standing == Standing::File ? "a file" : "",
                        row.standing == Standing::OthersEmptyFile);
        }
        Clean(dir);
        EXPECT_EQ(Exists(temporary), row.temporaryLeft);
        if (row.after == nullptr) {
            EXPECT_TRUE(ReadFile(destination) == row.bytes);
        } else if (row.standing == Standing::Nothing) {
            EXPECT_FALSE(Exists(destination));
        } else {
            EXPECT_EQ(ReadFile(destination), row.after);
        }
    }
}

// A kill between the exchange of an agreed replacement and its check leaves
// the file that came out of the name under the temporary's name, and this
// program's message under the name. A file that is not this program's goes
// back; nothing that is another user's, or that cannot be told, is touched.
TEST(RemoveStaleTemporariesTest, PutsBackAFileThatAnExchangeBroughtOut)
{
    struct Row {
        const char* name;
        std::string cameOut; // the bytes that came out of the name
        bool others;         // ... another user's
        std::string message; // what took the name
        bool putBack;
        bool temporaryLeft;
    };
    const std::string older = Message(500, 500);
    const std::vector<Row> rows{
        {"OtherFileCameOut", "another program's file", false, kComplete, true, false},
        {"MessageCutShort", "another program's file", false, kCutShort, false, true},
        {"AnotherUsersFileCameOut", "another user's file", true, kComplete, false, true},
        // This program's own file, or an empty one, is what the commit removes.
        {"OlderMessageCameOut", older, false, kComplete, false, false},
        {"EmptyFileCameOut", "", false, kComplete, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.others && !OtherUser()) {
            std::printf("[  SKIPPED ] %s: another user's file needs root\n", row.name);
            continue;
        }
        TempDir dir;
        const std::string temporary = dir / TemporaryName("out.encrypt");
        const std::string destination = dir / "out.encrypt";
        WriteFileOf(destination, row.cameOut, row.others);
        WriteFile(temporary, row.message);
        ASSERT_EQ(
            renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE),
            0);
        Clean(dir);
        EXPECT_TRUE(ReadFile(destination) == (row.putBack ? row.cameOut : row.message));
        EXPECT_EQ(Exists(temporary), row.temporaryLeft);
        if (row.temporaryLeft) {
            EXPECT_TRUE(ReadFile(temporary) == row.cameOut);
        }
    }
}

TEST(HoldTemporaryTest, AFileACleanerHoldsIsNotTaken)
{
    TempDir dir;
    const UniqueFd folder(open(dir.path().c_str(), O_PATH | O_DIRECTORY));
    const std::string name = TemporaryName("out");
    const UniqueFd mine(open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    {
        // A cleaner locked it between its creation and the writer's lock.
        const UniqueFd cleaner(open((dir / name).c_str(), O_RDONLY));
        ASSERT_EQ(flock(cleaner.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(HoldTemporary(mine.get(), folder.get(), name));
    }
    // ... or removed it already.
    WriteFile(dir / "other", "x");
    fs::rename(dir / "other", dir / name);
    EXPECT_FALSE(HoldTemporary(mine.get(), folder.get(), name));

    const std::string fresh = TemporaryName("out");
    const UniqueFd ours(open((dir / fresh).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    EXPECT_TRUE(HoldTemporary(ours.get(), folder.get(), fresh));
    const UniqueFd cleaner(open((dir / fresh).c_str(), O_RDONLY));
    EXPECT_NE(flock(cleaner.get(), LOCK_EX | LOCK_NB), 0);
}

} // namespace
} // namespace parcelock::test
