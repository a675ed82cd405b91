// The activity log: stamps, the list's cap with its banner, and the mirror file.

#include "ui/activity_log.h"

#include "tests/support/test_support.h"
#include "ui/log_list.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace parcelock::test {
namespace {

// The year counts from 1900 and the month stays 0, so the date is 15 January 2026; only the time
// of day varies between cases.
std::tm At(int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 15;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(LogStampTest, TwentyFourHourClock)
{
    // The hours are those where a 12-hour clock would differ or padding could go missing: 00:30
    // would read 12:30, 13:05:09 would read 01:05:09, and 9 needs its leading zero.
    const struct {
        std::tm time;
        const char* stamp;
    } cases[] = {
        {At(0, 30, 0), "[00:30:00] "},   {At(9, 0, 0), "[09:00:00] "},
        {At(12, 0, 0), "[12:00:00] "},   {At(13, 5, 9), "[13:05:09] "},
        {At(17, 51, 56), "[17:51:56] "}, {At(23, 59, 59), "[23:59:59] "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogStamp(c.time), c.stamp);
}

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stamps in local time: fix the zone so the injected clock reads as written.
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ value before a time is converted.
        tzset();
        m_log.PrepareActivityLog(QString::fromStdString(m_dir.path().string()));
        // 46800 + 300 + 9 = 47109 seconds after the epoch, which is 13:05:09 in UTC, so every
        // stamped line in these tests starts with [13:05:09].
        m_log.SetClock([] { return std::time_t{13 * 3600 + 5 * 60 + 9}; });
    }

    QStringList Entries() const
    {
        QStringList entries;
        for (int i = 0; i < m_list.count(); ++i)
            entries << m_list.item(i)->text();
        return entries;
    }
    std::string Mirror() const { return ReadFile(m_dir / "~log.tmp"); }

    // The order matters: members are destroyed in reverse, so the log goes before the list it
    // points to, and the folder with the mirror file goes last.
    TempDir m_dir;
    LogList m_list;
    ActivityLog m_log{&m_list};
};

TEST_F(ActivityLogTest, StampedAndUnstampedLines)
{
    m_log.BeginRunLog();
    m_log.LogMessage(QStringLiteral("Kryptering startet."));
    // An empty message still makes an entry, consisting of the stamp and its trailing space.
    m_log.LogMessage(QString());
    m_log.LogMessage(QStringLiteral("bare"), false);
    m_log.LogMessage(QStringLiteral("two\nlines"));
    m_log.EndRunLog();

    // The list shows each entry on one line; the mirror keeps the text as logged.
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("[13:05:09] Kryptering startet."),
                                      QStringLiteral("[13:05:09] "), QStringLiteral("bare"),
                                      QStringLiteral("[13:05:09] two lines")}));
    // Row 3 shows a space where the message had its line feed, while fullText gives the line feed
    // back.
    EXPECT_EQ(m_list.fullText(3), QStringLiteral("[13:05:09] two\nlines"));
    // Each entry ends in CR LF, and a line feed inside an entry is written as CR LF too; the
    // second half of a message gets no stamp of its own.
    EXPECT_EQ(Mirror(), "[13:05:09] Kryptering startet.\r\n[13:05:09] \r\nbare\r\n"
                        "[13:05:09] two\r\nlines\r\n");
    EXPECT_EQ(m_list.currentRow(), 3);
    EXPECT_TRUE(m_list.selectedItems().isEmpty()); // the caret selects nothing
    EXPECT_FALSE(m_log.logFileOpen());
}

TEST_F(ActivityLogTest, BannerAppearsAtTheFirstOverflow)
{
    const QString banner1 = QStringLiteral("<<< Loggvinduet er fullt >>> ");
    const QString banner2 = QStringLiteral(
        "<<< For å se hele loggen klikk \"Lagre logg\" og lagre loggen til en tekst fil. Åpne "
        "filen siden i Notepad eller annen tekst editor. >>>");
    m_log.BeginRunLog();
    for (int i = 1; i <= 1024; ++i)
        m_log.LogMessage(QString::number(i), false);
    // 1024 entries still fit without a banner.
    ASSERT_EQ(m_list.count(), 1024);
    EXPECT_EQ(m_list.item(0)->text(), QStringLiteral("1"));

    m_log.LogMessage(QStringLiteral("1025"), false);
    ASSERT_EQ(m_list.count(), 1025);
    EXPECT_EQ(m_list.item(0)->text(), banner1);
    EXPECT_EQ(m_list.item(1)->text(), banner2);
    EXPECT_EQ(m_list.item(2)->text(), QStringLiteral("3"));
    EXPECT_EQ(m_list.item(1024)->text(), QStringLiteral("1025"));

    m_log.LogMessage(QStringLiteral("1026"), false);
    ASSERT_EQ(m_list.count(), 1025);
    EXPECT_EQ(m_list.item(1)->text(), banner2);
    EXPECT_EQ(m_list.item(2)->text(), QStringLiteral("4"));
    EXPECT_EQ(m_list.item(1024)->text(), QStringLiteral("1026"));
}

TEST_F(ActivityLogTest, MirrorKeepsEveryLineOfTheLatestRunOnly)
{
    m_log.BeginRunLog();
    m_log.LogMessage(QStringLiteral("first run"));
    m_log.EndRunLog();

    // Starting a run empties the list and begins the mirror anew, so "first run" must not turn up
    // in the expected text.
    m_log.BeginRunLog();
    EXPECT_EQ(m_list.count(), 0);
    std::string expected;
    for (int i = 1; i <= 3000; ++i) {
        m_log.LogMessage(QStringLiteral("line %1").arg(i));
        expected += "[13:05:09] line " + std::to_string(i) + "\r\n";
    }
    m_log.EndRunLog();

    EXPECT_EQ(Mirror(), expected);
    ASSERT_EQ(m_list.count(), 1025);
    EXPECT_EQ(m_list.item(0)->text(), QStringLiteral("<<< Loggvinduet er fullt >>> "));
    // The 1023 rows below the banner hold the newest lines, and 3000 - 1023 + 1 = 1978 is the
    // oldest of them. The mirror has no such cap and keeps all 3000.
    EXPECT_EQ(m_list.item(2)->text(), QStringLiteral("[13:05:09] line 1978"));
    EXPECT_EQ(m_list.item(1024)->text(), QStringLiteral("[13:05:09] line 3000"));
}

TEST_F(ActivityLogTest, LeftoverMirrorIsDeletedAtStart)
{
    // Written after SetUp has already prepared m_log, so a second log has to be prepared to meet
    // the leftover.
    WriteFile(m_dir / "~log.tmp", "an earlier start's lines");
    LogList list;
    ActivityLog log(&list);
    log.PrepareActivityLog(QString::fromStdString(m_dir.path().string()));
    EXPECT_FALSE(fs::exists(m_dir / "~log.tmp"));
}

TEST_F(ActivityLogTest, WithoutAMirrorFileTheListStillGetsTheLines)
{
    LogList list;
    ActivityLog log(&list);
    // The folder does not exist, so no mirror can be created in it; logging must carry on with the
    // list alone.
    log.PrepareActivityLog(QString::fromStdString((m_dir.path() / "missing").string()));
    log.BeginRunLog();
    EXPECT_FALSE(log.logFileOpen());
    log.LogMessage(QStringLiteral("still shown"));
    log.EndRunLog();
    EXPECT_EQ(list.count(), 1);
}

// Whatever is put under the mirror's name while the window is open (a link
// to another file, a second name of one, a pipe) is replaced by a new file of
// the user's alone; the file it led to stays as it was.
TEST_F(ActivityLogTest, PlantedNameIsReplacedNotWrittenThrough)
{
    const std::string mirror = m_dir / "~log.tmp";
    const std::string victim = m_dir / "victim";
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"SymbolicLink", [&] { fs::create_symlink(victim, mirror); }},
        {"DanglingLink", [&] { fs::create_symlink(m_dir / "made-by-log", mirror); }},
        {"HardLink", [&] { fs::create_hard_link(victim, mirror); }},
        {"Fifo", [&] { ASSERT_EQ(::mkfifo(mirror.c_str(), 0666), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a pipe for writing waits until somebody reads from it, so a log that opened the
        // planted name directly would hang in the Fifo case.
        const HangGuard guard(std::string("a log run over a planted ") + c.name);
        WriteFile(victim, "victim's bytes");
        // Clears the file left by the previous case, since a link or pipe cannot be made under a
        // name in use. For a link, this removes the link and not the file it leads to.
        fs::remove(mirror);
        // An ASSERT inside the lambda only leaves the lambda; this wrapper makes it stop the test.
        ASSERT_NO_FATAL_FAILURE(c.plant());

        m_log.BeginRunLog();
        EXPECT_TRUE(m_log.logFileOpen());
        m_log.LogMessage(QStringLiteral("Kryptering startet."));
        m_log.EndRunLog();

        EXPECT_EQ(ReadFile(victim), "victim's bytes");
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(fs::exists(m_dir / "made-by-log"));
        struct stat status {};
        // lstat looks at the name itself, where stat would follow a link and report on its target.
        ASSERT_EQ(::lstat(mirror.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // One link means the file shares nothing with victim, which the hard link case would have
        // given a count of 2.
        EXPECT_EQ(status.st_nlink, 1u);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(Mirror(), "[13:05:09] Kryptering startet.\r\n");
    }
}

// Control characters reach neither the list nor the file: both show the same
// escaped text. Line feeds and tabs are the log's own layout and stay.
TEST_F(ActivityLogTest, ControlCharactersAreShownEscapedInListAndFile)
{
    m_log.BeginRunLog();
    m_log.LogMessage(QStringLiteral("fil /tmp/a\x1b[2Jb\rc\x7f æøå"));
    m_log.LogMessage(QStringLiteral("tab\there\nnext"), false);
    m_log.EndRunLog();

    // The escape character, the lone carriage return and the delete character each become a
    // backslash, an x and two hex digits, while the Norwegian letters pass unchanged.
    EXPECT_EQ(m_list.fullText(0), QStringLiteral("[13:05:09] fil /tmp/a\\x1b[2Jb\\x0dc\\x7f æøå"));
    EXPECT_EQ(m_list.fullText(1), QStringLiteral("tab\there\nnext"));
    EXPECT_EQ(Mirror(), "[13:05:09] fil /tmp/a\\x1b[2Jb\\x0dc\\x7f æøå\r\n"
                        "tab\there\r\nnext\r\n");
}

TEST(ActivityLogWithoutFolderTest, KeepsNoMirrorFile)
{
    TempDir work;
    const std::string previous = fs::current_path();
    // A mirror written to a relative path would land in the current folder, so that is moved to an
    // empty one, which must still be empty at the end. The old folder is restored before the
    // temporary one is deleted.
    fs::current_path(work.path());
    LogList list;
    ActivityLog log(&list);
    log.PrepareActivityLog(QString());
    log.BeginRunLog();
    log.LogMessage(QStringLiteral("shown"));
    log.EndRunLog();
    fs::current_path(previous);
    EXPECT_FALSE(log.logFileOpen());
    EXPECT_TRUE(log.logFile().isEmpty());
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(ListFolder(work.path()).empty());
}

} // namespace
} // namespace parcelock::test
