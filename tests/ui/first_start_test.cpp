// The window at a first start and its context menu: with nothing chosen and
// the home folder as start folder the line says what to do, not where it
// looked; the start folder's item is offered only for a folder that holds a
// certificate, and asks before it hides the administrator's recipient; the
// menu opens from the keyboard, and every item has a letter of its own.
// HOME is a temporary folder, never the user's own.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "ui/menu_keys.h"
#include "ui/recipient_line.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace parcelock::test {
namespace {

const QString kNothingChosen =
    QStringLiteral("Ingen mottaker er valgt ennå. Klikk «Velg mottaker...».");
const QString kNoneInStartFolder = QStringLiteral("Fant ingen .cer-fil i startmappen");
const QString kStartFolderItem = QStringLiteral("Bruk sertifikatet i startmappen");

class FirstStartTest : public RecipientDialogTest {
protected:
    void SetUp() override
    {
        RecipientDialogTest::SetUp();
        m_savedHome = qgetenv("HOME");
        m_savedDirectory = QDir::currentPath();
        ASSERT_TRUE(m_home.isValid() && m_work.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // A case of a table starts without settings or a certificate anywhere.
        QFile::remove(IniPath());
        QFile::remove(Home("bank.cer"));
        QFile::remove(Work("bank.cer"));
    }
    void TearDown() override
    {
        RecipientDialogTest::TearDown();
        QDir::setCurrent(m_savedDirectory);
        qputenv("HOME", m_savedHome);
    }

    QString Home(const char* name = "") const { return m_home.filePath(QString::fromUtf8(name)); }
    QString Work(const char* name = "") const { return m_work.filePath(QString::fromUtf8(name)); }

    // Opens the window started in folder, as the menu (the home folder) or a
    // terminal would.
    void OpenIn(const QString& folder)
    {
        ASSERT_TRUE(QDir::setCurrent(folder));
        OpenDialog();
    }

    // The texts of the window's context menu, opened by `open`; the menu is
    // closed unless pick names an item to choose.
    QStringList MenuTexts(const std::function<void()>& open, const QString& pick = {})
    {
        QStringList texts;
        WhenOpen look(
            [&](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                ASSERT_NE(menu, nullptr);
                QAction* chosen = nullptr;
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator()) {
                        texts << action->text();
                    }
                    if (!pick.isEmpty() && QString(action->text()).remove(u'&') == pick &&
                        action->isEnabled()) {
                        chosen = action;
                    }
                }
                if (chosen == nullptr) {
                    menu->close();
                    return;
                }
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            },
            WhenOpen::Popup);
        open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return look.ran(); }, 2000)) << "no menu opened";
        return texts;
    }
    QStringList RightClickMenu(const QString& pick = {})
    {
        return MenuTexts(
            [this] {
                const QPoint at(5, dialog().height() - 5);
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, dialog().mapToGlobal(at));
                QCoreApplication::sendEvent(&dialog(), &event);
            },
            pick);
    }

    const RecipientLine& Line() { return *dialog().RecipientLineWidget(); }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_work;
    QByteArray m_savedHome;
    QString m_savedDirectory;
};

bool Offers(const QStringList& texts, const QString& item)
{
    for (const QString& text : texts) {
        if (QString(text).remove(u'&') == item) {
            return true;
        }
    }
    return false;
}

TEST_F(FirstStartTest, NothingChosenSaysWhatToDoWhereTheStartFolderMeansNothing)
{
    const struct {
        const char* name;
        bool startInHome; // else in a folder of its own, as from a terminal
        bool cerInStart;  // the start folder holds a certificate
        QString line;     // its beginning
        bool startFolderItemOffered;
    } cases[] = {
        {"FromTheMenu", true, false, kNothingChosen, false},
        {"FromAFolderTheUserNamed", false, false, kNoneInStartFolder, false},
        {"HomeHoldsACertificate", true, true, QStringLiteral("Til: Parcelock Test"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const QString start = c.startInHome ? Home() : Work();
        if (c.cerInStart) {
            ASSERT_TRUE(QFile::copy(Q(s_recipient->der), QDir(start).filePath("bank.cer")));
        }
        OpenIn(start);
        EXPECT_TRUE(Line().Text().startsWith(c.line)) << Line().Text().toStdString();
        const QString tip = Line().Label()->toolTip();
        if (c.line == kNothingChosen) {
            EXPECT_FALSE(tip.contains(QStringLiteral("startmappen"))) << tip.toStdString();
            EXPECT_TRUE(Line().IsWarning());
        }
        EXPECT_EQ(Offers(RightClickMenu(), kStartFolderItem), c.startFolderItemOffered);
    }
}

TEST_F(FirstStartTest, ARunAtAFirstStartSaysWhatToDoToo)
{
    OpenIn(Home());
    WriteFile(Work("data.txt").toStdString(), "plain");
    dialog().SourceCombo()->setEditText(Work("data.txt"));
    dialog().TargetCombo()->setEditText(Work("data.txt.encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok); // the failure
    seam.AnswerBox(Answer::Ok); // the summary
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 2u);
    const Prompt& box = seam.boxes().front();
    EXPECT_TRUE(box.text.startsWith(kNothingChosen)) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QStringLiteral("startmappen"))) << box.text.toStdString();
    EXPECT_EQ(box.extraButton, QStringLiteral("Velg &mottaker..."));
    EXPECT_FALSE(QFile::exists(Work("data.txt.encrypt")));
}

TEST_F(FirstStartTest, StartFolderItemAsksBeforeItHidesTheAdministratorsRecipient)
{
    const std::string defaults = Work("admin.INI").toStdString();
    WriteFile(defaults, "[System]\nCertificateFile=" + s_recipient->der + "\n");
    const struct {
        const char* name;
        const char* startFile; // what the start folder's .cer holds
        std::vector<Answer> answers;
        bool used;
        QString boxHas;
    } cases[] = {
        {"Nei", "certificate", {Answer::No}, false, QStringLiteral("IT-avdelingen har valgt")},
        {"Ja", "certificate", {Answer::Yes}, true, QStringLiteral("IT-avdelingen har valgt")},
        // Not a certificate: refused before anything is asked.
        {"NotACertificate",
         "payment",
         {Answer::Ok},
         false,
         QStringLiteral("er ikke et sertifikat")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseDefaultSettings({defaults});
        const QString cer = Home("bank.cer");
        if (std::string(c.startFile) == "certificate") {
            ASSERT_TRUE(QFile::copy(Q(s_recipient->der), cer));
        } else {
            WriteFile(cer.toStdString(), "NO1234;Kari Nordmann;1500,00\n");
        }
        OpenIn(Home());
        const QString lineBefore = Line().Text();
        ASSERT_EQ(dialog().Run().CertificateFile(), Q(s_recipient->der));

        ScriptedSeam seam;
        for (Answer answer : c.answers) {
            seam.AnswerBox(answer);
        }
        RightClickMenu(kStartFolderItem);
        ASSERT_EQ(seam.boxes().size(), 1u);
        const Prompt& box = seam.boxes().front();
        EXPECT_TRUE(box.text.contains(c.boxHas)) << box.text.toStdString();
        if (c.answers.front() != Answer::Ok) {
            EXPECT_EQ(box.defaultAnswer, Answer::No);
            EXPECT_TRUE(box.text.contains(QStringLiteral("Parcelock Test")));
        }
        EXPECT_EQ(SettingsExist(), c.used);
        EXPECT_EQ(dialog().Run().CertificateFile().isEmpty(), c.used);
        if (c.used) {
            EXPECT_EQ(profile().GetProfileString("System", "CertificateFile", "absent"), "");
            EXPECT_TRUE(Line().Text().contains(QStringLiteral("fra startmappen")))
                << Line().Text().toStdString();
        } else {
            EXPECT_EQ(Line().Text(), lineBefore);
        }
    }
}

TEST_F(FirstStartTest, ContextMenuOpensFromTheKeyboardAndEveryItemHasItsOwnLetter)
{
    // Every item there: the administrator's default, and a certificate in the
    // start folder to go back to.
    const std::string defaults = Work("admin.INI").toStdString();
    WriteFile(defaults, "[System]\nCertificateFile=" + s_recipient->der + "\n");
    UseDefaultSettings({defaults});
    ASSERT_TRUE(QFile::copy(Q(s_recipient->der), Home("bank.cer")));
    OpenIn(Home());

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"ShiftF10", Qt::Key_F10, Qt::ShiftModifier},
        {"MenuKey", Qt::Key_Menu, Qt::NoModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        QPushButton* run = dialog().findChild<QPushButton*>(QStringLiteral("runButton"));
        ASSERT_NE(run, nullptr);
        run->setFocus();
        const QStringList texts = MenuTexts([&] { QTest::keyClick(run, k.key, k.modifiers); });
        ASSERT_EQ(texts.size(), 5) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("&Om Parcelock 2025...")));
        EXPECT_TRUE(Offers(texts, kStartFolderItem));
        EXPECT_TRUE(Offers(texts, QStringLiteral("Bruk standardmottakeren")));
        QSet<QChar> letters;
        for (const QString& text : texts) {
            const QChar letter = MnemonicLetter(text);
            EXPECT_FALSE(letter.isNull()) << "no letter: " << text.toStdString();
            EXPECT_FALSE(letters.contains(letter)) << "taken twice: " << text.toStdString();
            letters.insert(letter);
        }
    }
    // A plain F10 is no menu key.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    EXPECT_FALSE(IsContextMenuKey(plain));
}

TEST(MenuLetters, EachItemGetsAFreeLetterWordStartsFirst)
{
    // Item, and what it reads as afterwards.
    const std::vector<std::pair<QString, QString>> items{
        {QStringLiteral("Velg &mottaker..."), QStringLiteral("Velg &mottaker...")},
        {QStringLiteral("Bruk sertifikatet i startmappen"),
         QStringLiteral("&Bruk sertifikatet i startmappen")},
        {QStringLiteral("Bruk standardmottakeren"), QStringLiteral("Bruk &standardmottakeren")},
        // Its letter is held by an item before it, and no word start is free.
        {QStringLiteral("&Mer"), QStringLiteral("M&er")},
        {QStringLiteral("Lagre && lukk\tCtrl+L"), QStringLiteral("&Lagre && lukk\tCtrl+L")},
        {QStringLiteral("..."), QStringLiteral("...")},
    };
    QMenu menu;
    for (const auto& item : items) {
        menu.addAction(item.first);
    }
    menu.addSeparator();
    GiveMnemonics(menu);
    QStringList after;
    QStringList expected;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            after << action->text();
        }
    }
    for (const auto& item : items) {
        expected << item.second;
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(MnemonicLetter(QStringLiteral("Lagre && &lukk")), u'l');
    EXPECT_TRUE(MnemonicLetter(QStringLiteral("Lagre && lukk")).isNull());
}

} // namespace
} // namespace parcelock::test
