/*
 * Gives window tests a main dialog on temporary settings, and ways to act while event loops turn.
 * The fixture makes the profile in SetUp, builds the dialog in OpenDialog unless one is set, and
 * drops it in TearDown. HeldRun parks the run's worker thread through a hook and two process-wide
 * flags, so only one can be in use at a time. WhenOpen polls with a timer that nested event loops
 * keep serving.
 */
#include "ui_test_support.h"

#include "test_points.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace parcelock::test {

namespace {

std::atomic<bool> g_held{false};
std::atomic<bool> g_released{false};

// On the run's worker thread: the first chunk waits for the test.
void HoldOnce()
{
    // exchange returns the old value: the first chunk gets false and goes on to wait, later chunks
    // get true and pass straight through.
    if (g_held.exchange(true))
        return;
    while (!g_released.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

HeldRun::HeldRun(MainWindow& dialog) : m_dialog(dialog)
{
    // Both flags outlive a HeldRun, so they are cleared before the hook is set; either one left
    // true would let the new run through without a stop.
    g_held = false;
    g_released = false;
    // Set before the run's thread starts and cleared after it ends.
    test_point::midRun = HoldOnce;
}

HeldRun::~HeldRun()
{
    Release();
    test_point::midRun = nullptr;
}

bool HeldRun::WaitUntilHeld()
{
    return QTest::qWaitFor([] { return g_held.load(); }, 60000);
}

void HeldRun::Release()
{
    g_released = true;
    WaitForRunEnd(m_dialog);
}

WhenOpen::WhenOpen(std::function<void(QWidget*)> action, Kind kind)
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this, kind, action = std::move(action)] {
        QWidget* window =
            kind == Modal ? QApplication::activeModalWidget() : QApplication::activePopupWidget();
        if (window == nullptr)
            return;
        // Stopped before the action, since an action may turn the event loop itself and a live
        // timer would then run it again.
        m_timer.stop();
        // Set before the action, so ran() holds even when an ASSERT makes the action return early.
        m_ran = true;
        action(window);
    });
    m_timer.start();
}

WhenOpen::~WhenOpen()
{
    m_timer.stop();
}

void DialogTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_profile = std::make_unique<Profile>(IniPath().toStdString());
}

void DialogTest::TearDown()
{
    // The dialog goes while the profile it was built on and the members of a derived fixture still
    // exist.
    m_dialog.reset();
}

void DialogTest::WriteSettings(const QString& lines) const
{
    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("[System]\n").toUtf8());
    file.write(lines.toUtf8());
}

bool DialogTest::SettingsExist() const
{
    return QFile::exists(IniPath());
}

QByteArray DialogTest::SettingsBytes() const
{
    QFile file(IniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void DialogTest::UseDefaultSettings(const std::vector<std::string>& defaultFiles)
{
    m_profile = std::make_unique<Profile>(IniPath().toStdString(), defaultFiles);
}

void WaitForRunEnd(MainWindow& dialog)
{
    // A run ends only from the event loop, so none can end before exec.
    if (!dialog.IsRunning())
        return;
    QEventLoop loop;
    QObject::connect(&dialog, &MainWindow::runEnded, &loop, &QEventLoop::quit);
    loop.exec();
}

void RunToEnd(MainWindow& dialog)
{
    dialog.OnOK();
    WaitForRunEnd(dialog);
}

void DialogTest::SetDialog(std::unique_ptr<MainWindow> dialog)
{
    m_dialog = std::move(dialog);
}

MainWindow& DialogTest::OpenDialog()
{
    if (!m_dialog)
        m_dialog = std::make_unique<MainWindow>(*m_profile, m_dir.path());
    m_dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    return *m_dialog;
}

TempDir* RecipientDialogTest::s_certDir = nullptr;
TestCertificate* RecipientDialogTest::s_recipient = nullptr;

void RecipientDialogTest::SetUpTestSuite()
{
    s_certDir = new TempDir;
    s_recipient = new TestCertificate(MakeCertificate(s_certDir->path(), "recipient"));
}

void RecipientDialogTest::TearDownTestSuite()
{
    delete s_recipient;
    delete s_certDir;
    s_recipient = nullptr;
    s_certDir = nullptr;
}

} // namespace parcelock::test
