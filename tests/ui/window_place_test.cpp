// The main window's place and size, remembered in the user's own settings file
// and fitted onto the screen when the window opens again.

#include "layout_checks.h"
#include "ui_test_support.h"

#include "base/unique_fd.h"
#include "tests/support/test_support.h"
#include "ui/main_window_layout.h"
#include "ui/window_place.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>

#include <fcntl.h>
#include <sys/file.h>

namespace parcelock::test {
namespace {

TEST(WindowPlaceTextTest, ReadsOnlyWhatItWrites)
{
    const QRect place(-12, 40, 900, 500);
    EXPECT_EQ(PlaceText(place), QStringLiteral("-12,40,900,500"));
    EXPECT_EQ(ParsePlace(PlaceText(place)), place);
    // Blanks around the numbers are accepted, but the text must hold exactly four whole numbers,
    // with width and height above zero. 99999999999 is beyond a 32-bit int; 5000000 fits one, so
    // that row shows that ParsePlace also sets a limit of its own on the size.
    const struct {
        const char* text;
        std::optional<QRect> place;
    } cases[] = {
        {"10,20,730,320", QRect(10, 20, 730, 320)},
        {" 10 , 20 , 730 , 320 ", QRect(10, 20, 730, 320)},
        {"", std::nullopt},
        {"10,20,730", std::nullopt},
        {"10,20,730,320,5", std::nullopt},
        {"10,20,0,320", std::nullopt},
        {"10,20,730,-1", std::nullopt},
        {"a,b,c,d", std::nullopt},
        {"10.5,20,730,320", std::nullopt},
        {"99999999999,20,730,320", std::nullopt},
        {"10,20,5000000,320", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePlace(QString::fromUtf8(c.text)), c.place);
    }
}

TEST(WindowPlaceTextTest, SizesReadOnlyWhatTheyWrite)
{
    EXPECT_EQ(SizeText(QSize(900, 420)), QStringLiteral("900,420"));
    EXPECT_EQ(ParseSize(QStringLiteral("900,420")), QSize(900, 420));
    // Four numbers are refused here, so a stored place is not mistaken for a size.
    for (const char* text : {"", "900", "900,0", "-5,420", "1,2,3,4", "a,b"}) {
        EXPECT_EQ(ParseSize(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

TEST(WindowPlaceTextTest, TheScreenThatHoldsMostOfThePlaceIsChosen)
{
    const QRect primary(0, 0, 1280, 800);
    const QRect right(1280, 0, 1920, 1080);
    const QList<QRect> both{primary, right};
    // Two places straddle the edge at x 1280. From x 1000 with width 730, 280 columns lie on the
    // primary and 450 on the second, which wins; from x 900 it is 380 against 350, and the primary
    // wins. A place that touches no area gets the primary, the first in the list.
    const struct {
        const char* name;
        QRect place;
        QList<QRect> areas;
        QRect area;
    } cases[] = {
        {"OnThePrimary", {100, 100, 730, 320}, both, primary},
        {"OnTheSecond", {1500, 100, 730, 320}, both, right},
        {"MostlyOnTheSecond", {1000, 100, 730, 320}, both, right},
        {"MostlyOnThePrimary", {900, 100, 730, 320}, both, primary},
        {"SecondScreenGone", {1500, 100, 730, 320}, {primary}, primary},
        {"OnNone", {-5000, -5000, 730, 320}, both, primary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AreaFor(c.place, c.areas), c.area);
    }
}

class WindowPlaceTest : public DialogTest {
protected:
    // Opens the window and lets it find its place on the screen.
    MainWindow& OpenSettled()
    {
        MainWindow& dlg = OpenDialog();
        // Several passes, because handling one event may post another that only a later pass
        // delivers.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return dlg;
    }
    // Closes the window and forgets it, as the end of the program would.
    void CloseWindow()
    {
        dialog().close();
        // With no dialog left, the next OpenDialog builds a new window on the same profile instead
        // of showing this one again.
        SetDialog(nullptr);
    }
    QRect Available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(WindowPlaceTest, APlaceTheUserChoseIsStoredAndTakenAtTheNextStart)
{
    WriteSettings(QStringLiteral("InFile1=/data/a.txt\n"));
    OpenSettled();
    const QRect chosen(20, 40, 740, 400);
    // Asks for room around the place, more of it at the top: 20,40,740,400 grows to 10,10,760,440.
    // On a screen too small for that, the window might be moved when it opens again, and the exact
    // comparison below would not hold.
    ASSERT_TRUE(Available().contains(chosen.adjusted(-10, -30, 10, 10)));
    dialog().setGeometry(chosen);
    QCoreApplication::processEvents();
    CloseWindow();
    EXPECT_EQ(SettingsBytes(),
              QByteArray("[System]\nInFile1=/data/a.txt\nWindowGeometry=20,40,740,400\n"));

    MainWindow& again = OpenSettled();
    EXPECT_EQ(again.geometry(), chosen);
    ExpectOnScreen(again);
    // Left where it opened, the place is not written again.
    const QByteArray stored = SettingsBytes();
    CloseWindow();
    EXPECT_EQ(SettingsBytes(), stored);
}

TEST_F(WindowPlaceTest, AStoredPlaceIsFittedOntoTheScreenThatIsThere)
{
    const struct {
        const char* name;
        const char* stored;
        bool sizeKept; // else: bounded by the screen or raised to the window's least
    } cases[] = {
        {"Fits", "20,40,740,400", true},
        {"ScreenGone", "5000,4000,740,400", true},
        {"HalfOffTheLeft", "-370,100,740,400", true},
        {"LargerThanTheScreen", "-300,-200,3000,2000", false},
        {"SmallerThanTheLayout", "10,10,100,50", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window goes before the file is written, so nothing it does at its end can touch
        // the new text, and OpenSettled has to build a fresh window.
        SetDialog(nullptr);
        WriteSettings(QStringLiteral("WindowGeometry=%1\n").arg(QLatin1String(c.stored)));
        MainWindow& dlg = OpenSettled();
        const QRect stored = *ParsePlace(QString::fromLatin1(c.stored));
        ExpectOnScreen(dlg);
        ExpectWholeAndApart(dlg);
        if (c.sizeKept) {
            EXPECT_EQ(dlg.size(), stored.size());
        } else {
            EXPECT_NE(dlg.size(), stored.size());
            EXPECT_GE(dlg.width(), dlg.minimumWidth());
            EXPECT_GE(dlg.height(), dlg.minimumHeight());
        }
        // The corner is compared only where the stored place fits with the same margin as in the
        // test above; a place that hangs over the edge has to move, so its corner cannot be kept.
        if (Available().contains(stored.adjusted(-10, -30, 10, 10))) {
            EXPECT_EQ(dlg.geometry().topLeft(), stored.topLeft());
        }
    }
    // A text this program did not write is passed over.
    SetDialog(nullptr);
    WriteSettings(QStringLiteral("WindowGeometry=midt på skjermen\n"));
    EXPECT_EQ(OpenSettled().size(), kMainWindowStartSize);
}

TEST_F(WindowPlaceTest, TheAdministratorsFilesHaveNoSayAndAreNeverWritten)
{
    const std::string defaults = dir().filePath(QStringLiteral("admin.ini")).toStdString();
    const std::string adminText = "[System]\nWindowGeometry=40,60,900,500\n";
    WriteFile(defaults, adminText);
    UseDefaultSettings({defaults});
    MainWindow& dlg = OpenSettled();
    // This tells the two sources apart only while kMainWindowStartSize differs from 900 by 500,
    // the size in the administrator's file.
    EXPECT_EQ(dlg.size(), kMainWindowStartSize);

    dlg.setGeometry(QRect(70, 80, 760, 360));
    QCoreApplication::processEvents();
    CloseWindow();
    EXPECT_EQ(SettingsBytes(), QByteArray("[System]\nWindowGeometry=70,80,760,360\n"));
    EXPECT_EQ(ReadFile(defaults), adminText);
}

// Another program holds the settings file's lock for good: the window closes
// at once, and the place is not stored.
TEST_F(WindowPlaceTest, ALockedSettingsFileNeverHoldsTheWindowOpen)
{
    const HangGuard guard("closing the window while the settings are locked");
    OpenSettled();
    LockWait wait = profile().lockWait();
    // With a deadline of an hour, a close that waited for the lock would show as a hang, not as a
    // short delay.
    wait.deadline = std::chrono::hours(1);
    profile().SetLockWait(wait);
    const std::string lockPath =
        dir().filePath(QStringLiteral(".Parcelock.INI.lock")).toStdString();
    // A flock lock belongs to the open file description, so this separate open conflicts with
    // other opens of the file even within one process, and the test can stand in for the other
    // program. The lock lasts until holder closes at the end of the test.
    const UniqueFd holder(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(holder && ::flock(holder.get(), LOCK_EX | LOCK_NB) == 0);

    // Gives the close something to store: a window left where it opened writes no place, and the
    // missing file below would then prove nothing about the lock.
    dialog().setGeometry(QRect(70, 80, 760, 360));
    QCoreApplication::processEvents();
    CloseWindow();
    EXPECT_FALSE(SettingsExist());
}

} // namespace
} // namespace parcelock::test
