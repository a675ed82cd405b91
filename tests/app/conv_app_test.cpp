/*
 * Runs CConvApp::InitInstance from a temporary current directory while a WhenOpen handler records
 * the dialog's title and start directory and then leaves by a button. The checks show that the
 * settings path follows the executable, while the start directory follows the current directory.
 */
#include "app/conv_app.h"

#include "tests/ui/ui_test_support.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

// Start-up uses the settings file beside the executable, whatever the current
// directory, and returns when the window is left.
TEST(ConvAppTest, RunsTheMainWindowWithSettingsBesideTheExecutable)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The current directory belongs to the whole process, so it is put back before the final
    // checks.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    CConvApp app;
    QString title;
    QString startDirectory;
    // The handler has to exist before InitInstance, which returns only once the window is left.
    WhenOpen leave([&](QWidget* window) {
        auto* dlg = qobject_cast<CConvDlg*>(window);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->parentWidget(), nullptr);
        title = dlg->windowTitle();
        startDirectory = dlg->m_strStartDirectory;
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(1006)), Qt::LeftButton);
    });
    EXPECT_FALSE(app.InitInstance());
    QDir::setCurrent(previous);

    EXPECT_TRUE(leave.ran());
    EXPECT_EQ(title, QStringLiteral("Parcelock 2025"));
    EXPECT_EQ(startDirectory, QDir(elsewhere.path()).canonicalPath() + u'/');
    EXPECT_EQ(QString::fromStdString(app.ProfileName()),
              QCoreApplication::applicationDirPath() + QStringLiteral("/Parcelock.INI"));
}

} // namespace
} // namespace parcelock::test
