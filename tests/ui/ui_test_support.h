#pragma once
// Shared pieces of the window tests: a temporary folder with its own settings
// file, a main dialog on it, and answering modal windows from inside their loop.

#include "engine/engine.h"
#include "settings/profile.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/run_controller.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace parcelock::test {

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The SHA-256 fingerprint the engine reads from a test certificate.
inline std::string FingerprintOf(const TestCertificate& certificate)
{
    return LoadRecipient({certificate.der, ""}).recipient.fingerprintSha256();
}

// Waits until the run under way has ended (runEnded); returns at once when
// no run is under way.
void WaitForRunEnd(MainWindow& dialog);
// The OK command, then WaitForRunEnd: the checks before a run may stop it, and
// a run may end without the engine.
void RunToEnd(MainWindow& dialog);

// Holds the engine of the next run mid-way (its first chunk written and reported)
// until Release, so a test looks at the window while the run surely works.
class HeldRun {
public:
    explicit HeldRun(MainWindow& dialog);
    // Releases a run still held and waits for its end.
    ~HeldRun();
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Turns the event loop until the run is held; false if it never gets there.
    bool WaitUntilHeld();
    // Lets the run go on, and waits for its end.
    void Release();

private:
    MainWindow& m_dialog;
};

// Runs `action` on the modal window (or, with Popup, the popup menu) as soon as
// one is open, from inside its event loop. Stops when destroyed.
class WhenOpen {
public:
    enum Kind { Modal, Popup };
    explicit WhenOpen(std::function<void(QWidget*)> action, Kind kind = Modal);
    ~WhenOpen();
    WhenOpen(const WhenOpen&) = delete;
    WhenOpen& operator=(const WhenOpen&) = delete;

    bool ran() const { return m_ran; }

private:
    QTimer m_timer;
    bool m_ran = false;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString IniPath() const { return m_dir.filePath(QStringLiteral("Parcelock.INI")); }
    // Replaces the settings file with `lines` ("[System]" is added on top).
    void WriteSettings(const QString& lines) const;
    bool SettingsExist() const;
    QByteArray SettingsBytes() const;

    // Constructs the main dialog on the temporary settings and shows it.
    MainWindow& OpenDialog();
    MainWindow& dialog() { return *m_dialog; }
    // RunToEnd on the main dialog.
    void RunToEnd() { test::RunToEnd(*m_dialog); }
    Profile& profile() { return *m_profile; }
    const QTemporaryDir& dir() const { return m_dir; }

    // A control of the main dialog by object name, of the given type.
    template <class T>
    T* Control(const char* name)
    {
        T* control = m_dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << "control " << name;
        return control;
    }

    // Gives the settings read-only default files behind the user's file, as an
    // administrator's; before OpenDialog.
    void UseDefaultSettings(const std::vector<std::string>& defaultFiles);

    // Replaces the main dialog before OpenDialog, e.g. with a derived class.
    void SetDialog(std::unique_ptr<MainWindow> dialog);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<MainWindow> m_dialog;
};

// A dialog test whose runs encrypt for one recipient; certificates are slow to
// make, so one serves the whole suite.
class RecipientDialogTest : public DialogTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static TempDir* s_certDir;
    static TestCertificate* s_recipient;
};

} // namespace parcelock::test
