/*
 * Opens the About box twice from the main window and checks what it shows each time. A handler set
 * up before OnAbout copies the box's texts, picture sizes, centre and focus into a plain struct,
 * then closes the box with Escape. The comparisons run on those copies once both boxes are gone.
 */
#include "ui_test_support.h"

#include "ui/about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

using AboutDlgTest = DialogTest;

struct AboutSeen {
    QString caption;
    QString nameVersion;
    QString copyright;
    QList<QSize> pictures;
    QPoint centre;
    bool okHasFocus = false;
};

AboutSeen Inspect(AboutDialog& about)
{
    AboutSeen seen;
    seen.caption = about.windowTitle();
    if (auto* label = about.findChild<QLabel*>(QStringLiteral("nameVersionLabel")))
        seen.nameVersion = label->text();
    if (auto* label = about.findChild<QLabel*>(QStringLiteral("copyrightLabel")))
        seen.copyright = label->text();
    // Text labels have a null pixmap and add nothing; the sizes stay in findChildren order, which
    // the test compares.
    for (const QLabel* label : about.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            seen.pictures << label->pixmap().size();
    seen.centre = about.frameGeometry().center();
    seen.okHasFocus =
        about.focusWidget() == about.findChild<QPushButton*>(QStringLiteral("okButton"));
    return seen;
}

TEST_F(AboutDlgTest, ShowsNameVersionCopyrightAndPicturesCentredOverTheWindow)
{
    MainWindow& main = OpenDialog();
    std::vector<AboutSeen> openings;
    for (int i = 0; i < 2; ++i) {
        WhenOpen about([&openings](QWidget* window) {
            auto* dlg = qobject_cast<AboutDialog*>(window);
            ASSERT_NE(dlg, nullptr);
            openings.push_back(Inspect(*dlg));
            QTest::keyClick(dlg, Qt::Key_Escape); // Esc closes the About box
        });
        main.OnAbout();
        EXPECT_TRUE(about.ran());
    }
    // A failed ASSERT in the handler leaves only the handler, so the missing entry has to be
    // caught here.
    ASSERT_EQ(openings.size(), 2u);
    for (const AboutSeen& seen : openings) {
        EXPECT_EQ(seen.caption, QStringLiteral("Parcelock 2025"));
        EXPECT_EQ(seen.nameVersion, QStringLiteral("Parcelock 2025\nVersion 2.97"));
        EXPECT_TRUE(seen.copyright.startsWith(QStringLiteral("Copyright © 2025 ")))
            << seen.copyright.toStdString();
        EXPECT_EQ(seen.pictures, (QList<QSize>{QSize(48, 48), QSize(200, 39)}));
        // Two pixels of slack leave room for rounding, one in x and one in y.
        EXPECT_LE((seen.centre - main.frameGeometry().center()).manhattanLength(), 2);
        EXPECT_TRUE(seen.okHasFocus);
    }
    EXPECT_TRUE(main.isVisible());
}

} // namespace
} // namespace parcelock::test
