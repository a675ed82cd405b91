// The window's run as a job over the session: start, cancel, and the
// progress and finished signals, delivered on the interface thread, every
// progress report first; the run recorded for the recipient as checked.

#include "history/history_file.h"
#include "history/run_record.h"
#include "tests/support/test_support.h"
#include "ui/background_encryption.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace parcelock::test {
namespace {

constexpr std::uintmax_t kLongSource = std::uintmax_t{2} << 30; // sparse: reads fast as zeros

// One signal as the test saw it, and on which thread.
struct Seen {
    bool finished = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool onInterfaceThread = false;
};

class EncryptionJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_certDir = new TempDir;
        s_recipient = new TestCertificate(MakeCertificate(s_certDir->path(), "job"));
    }
    static void TearDownTestSuite()
    {
        delete s_recipient;
        delete s_certDir;
    }

    void SetUp() override
    {
        SettingsLocation location;
        location.userFile = m_settings / "Parcelock.INI";
        location.logFolder = m_settings.path().string();
        HistoryPlace history;
        history.folder = location.logFolder;
        m_session = std::make_unique<session::Session>(session::OpenProgramSetup(
            session::Program::Window, location, history, m_work.path().string() + "/"));
    }

    std::string Work(const std::string& name) const { return m_work / name; }

    // The certificate as the window's line checked it.
    std::shared_ptr<const CheckedRecipients> Checked(const std::string& certificate) const
    {
        auto checked = std::make_shared<CheckedRecipients>();
        checked->push_back(m_session->CheckRecipient({certificate, "", false}));
        return checked;
    }

    RunPlan Plan(const std::string& source) const
    {
        RunPlan plan;
        plan.jobs = {{source, Work("out.encrypt")}};
        plan.recipients = Checked(s_recipient->der);
        return plan;
    }

    // The history's newest line, split into its columns.
    std::vector<std::string> LastRecord() const
    {
        const std::vector<std::string> lines =
            ReadLatestHistoryLines(m_settings.path().string(), 1);
        return lines.empty() ? std::vector<std::string>{} : SplitHistoryLine(lines.front());
    }

    // Records every signal of the job; `onProgress` runs at each report.
    void Watch(EncryptionJob& job, std::function<void()> onProgress = {})
    {
        QObject::connect(&job, &EncryptionJob::progress,
                         [this, onProgress](std::uint64_t done, std::uint64_t total) {
                             m_seen.push_back({false, done, total, OnInterfaceThread()});
                             if (onProgress)
                                 onProgress();
                         });
        QObject::connect(&job, &EncryptionJob::finished,
                         [this](const session::RunSummary& summary) {
                             m_seen.push_back({true, 0, 0, OnInterfaceThread()});
                             ASSERT_EQ(summary.outcomes.size(), 1u);
                             m_result = summary.outcomes.front().result;
                         });
    }

    // Starts the job and waits for finished.
    void RunToEnd(EncryptionJob& job)
    {
        QEventLoop loop;
        QObject::connect(&job, &EncryptionJob::finished, &loop, &QEventLoop::quit);
        job.start();
        EXPECT_TRUE(job.isRunning());
        loop.exec();
        EXPECT_FALSE(job.isRunning());
    }

    static bool OnInterfaceThread()
    {
        return QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // The target stands as before: "older target" under its name, nothing beside.
    void ExpectTargetUntouched() const
    {
        EXPECT_EQ(ReadFile(Work("out.encrypt")), "older target");
        EXPECT_EQ(ListFolder(m_work.path()), (std::vector<std::string>{"long.dat", "out.encrypt"}));
    }

    // A long source and an older target that the job may replace, and only that one.
    RunPlan LongRunOverOlderTarget() const
    {
        WriteFile(Work("long.dat"), "");
        fs::resize_file(Work("long.dat"), kLongSource);
        WriteFile(Work("out.encrypt"), "older target");
        RunPlan plan = Plan(Work("long.dat"));
        plan.answers.replace = session::ReplaceAnswer::AsChecked;
        return plan;
    }

    static TempDir* s_certDir;
    static TestCertificate* s_recipient;
    TempDir m_work;
    TempDir m_settings;
    std::unique_ptr<session::Session> m_session;
    std::vector<Seen> m_seen;
    EncryptResult m_result;
};

TempDir* EncryptionJobTest::s_certDir = nullptr;
TestCertificate* EncryptionJobTest::s_recipient = nullptr;

TEST_F(EncryptionJobTest, StartEndsInFinishedWithOkAfterEveryProgressReport)
{
    const std::string plain = PatternBytes(3 << 20, 7);
    WriteFile(Work("plain.dat"), plain);
    const struct {
        const char* name;
        ContentCipherKind cipher;
    } cases[] = {
        {"TripleDes", ContentCipherKind::TripleDesCbc},
        {"Aes", ContentCipherKind::Aes256Cbc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Work("out.encrypt"));
        m_seen.clear();
        RunPlan plan = Plan(Work("plain.dat"));
        plan.cipher = c.cipher;
        EncryptionJob job(*m_session, plan);
        Watch(job);
        RunToEnd(job);

        ASSERT_EQ(m_result.status, Status::Ok) << m_result.message;
        // Recorded, on the job's thread, for the certificate as it was checked.
        const std::vector<std::string> record = LastRecord();
        ASSERT_EQ(record.size(), HistoryColumnNames().size());
        EXPECT_EQ(record[history_column::kResult], "ok");
        EXPECT_EQ(record[history_column::kFingerprint],
                  plan.recipients->front().recipient().fingerprintSha256());
        const Decrypted decrypted = DecryptWithOpenSsl(Work("out.encrypt"), *s_recipient);
        EXPECT_TRUE(decrypted.ok) << decrypted.error;
        EXPECT_EQ(decrypted.bytes, plain);
        const std::string parsed =
            RunShell("openssl asn1parse -inform DER -in " + ShellQuote(Work("out.encrypt"))).output;
        EXPECT_NE(parsed.find(c.cipher == ContentCipherKind::Aes256Cbc ? ":aes-256-cbc\n"
                                                                       : ":des-ede3-cbc\n"),
                  std::string::npos);
        // Progress first, all of it; finished once and last; all on this thread.
        ASSERT_GE(m_seen.size(), 2u);
        EXPECT_TRUE(m_seen.back().finished);
        const Seen& lastReport = m_seen[m_seen.size() - 2];
        EXPECT_FALSE(lastReport.finished);
        EXPECT_EQ(lastReport.done, plain.size());
        EXPECT_EQ(lastReport.total, plain.size());
        for (std::size_t i = 0; i + 1 < m_seen.size(); ++i)
            EXPECT_FALSE(m_seen[i].finished) << i;
        for (const Seen& seen : m_seen)
            EXPECT_TRUE(seen.onInterfaceThread);
    }
}

TEST_F(EncryptionJobTest, AFailureEndsInFinishedWithItsStatus)
{
    EncryptionJob job(*m_session, Plan(Work("missing.dat")));
    Watch(job);
    RunToEnd(job);
    EXPECT_EQ(m_result.status, Status::SourceNotFound);
    EXPECT_FALSE(m_result.message.empty());
    EXPECT_FALSE(fs::exists(Work("out.encrypt")));
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_TRUE(m_seen[0].finished);
}

TEST_F(EncryptionJobTest, ALoadThatFailedFailsTheRunThoughTheFileIsThereNow)
{
    // The certificate is missing when the window checks it and in place when
    // the run starts: the run never reads it again, so nothing is encrypted.
    WriteFile(Work("plain.dat"), "plain");
    RunPlan plan = Plan(Work("plain.dat"));
    plan.recipients = Checked(Work("bank.cer"));
    const RecipientLoad& load = plan.recipients->front().load();
    ASSERT_EQ(load.result.status, Status::CertificateNotFound);
    fs::copy_file(s_recipient->der, Work("bank.cer"));
    EncryptionJob job(*m_session, plan);
    Watch(job);
    RunToEnd(job);
    EXPECT_EQ(m_result.status, Status::CertificateNotFound);
    EXPECT_EQ(m_result.message, load.result.message);
    EXPECT_FALSE(fs::exists(Work("out.encrypt")));
}

TEST_F(EncryptionJobTest, CancelEndsInCancelledWithTheTargetAsItWas)
{
    enum class When { AtOnce, AtFirstProgress };
    for (const When when : {When::AtOnce, When::AtFirstProgress}) {
        SCOPED_TRACE(when == When::AtOnce ? "AtOnce" : "AtFirstProgress");
        m_seen.clear();
        EncryptionJob job(*m_session, LongRunOverOlderTarget());
        Watch(job, [&job, when] {
            if (when == When::AtFirstProgress)
                job.cancel();
        });
        QEventLoop loop;
        QObject::connect(&job, &EncryptionJob::finished, &loop, &QEventLoop::quit);
        job.start();
        if (when == When::AtOnce)
            job.cancel();
        loop.exec();

        EXPECT_EQ(m_result.status, Status::Cancelled);
        ExpectTargetUntouched();
        ASSERT_FALSE(m_seen.empty());
        EXPECT_TRUE(m_seen.back().finished);
        if (when == When::AtFirstProgress) {
            ASSERT_GE(m_seen.size(), 2u);
            EXPECT_LT(m_seen.front().done, kLongSource);
        }
        // Cancelling a finished job changes nothing.
        job.cancel();
        EXPECT_FALSE(job.isRunning());
    }
}

TEST_F(EncryptionJobTest, DestroyingARunningJobStopsTheEngineFirst)
{
    auto job = std::make_unique<EncryptionJob>(*m_session, LongRunOverOlderTarget());
    Watch(*job);
    QEventLoop loop;
    QObject::connect(job.get(), &EncryptionJob::progress, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(); // the engine is writing
    job.reset(); // returns once the engine has stopped
    ExpectTargetUntouched();
    QCoreApplication::processEvents(); // anything still queued for the job is dropped
    for (const Seen& seen : m_seen)
        EXPECT_FALSE(seen.finished);
}

} // namespace
} // namespace parcelock::test
