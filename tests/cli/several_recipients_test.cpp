// parcelock-encrypt with --cert given more than once: one output that each
// recipient's key opens (and no other key), each certificate checked and
// remembered for its own source, any one refused refusing the run before any
// output, the --json line listing them all and the history naming the first.
// The settings' ArchiveCertificate adds one recipient to every run.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "history/history_file.h"
#include "history/run_record.h"
#include "trust/known_recipients.h"
#include "trust/recipient_trust.h"
#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using test::ListFolder;
using test::ProcessResult;
using test::ReadFile;
using test::RunProgram;
using test::TestCertificate;
using test::WriteFile;

// Runs an installed copy of the program with several certificates, then checks what the run leaves
// behind: exit status and messages, encrypted files, history lines and remembered recipients. The
// fixture makes the certificates for the suite and installs a program folder for the test;
// settings, history and known recipients lie beside that program, so the runs within one test
// build on each other. Arguments puts the command line together, while Known and History read the
// records back afterwards. The parameterised test covers accepted runs, and the three after it
// cover refused, changed and pinned certificates.
std::string FingerprintOf(const TestCertificate& certificate)
{
    return LoadRecipient({certificate.der, ""}).recipient.fingerprintSha256();
}

// A line that does not parse fails the test without stopping it: the document is then null,
// object() gives an empty object, and the caller's lookups fail on their own.
QJsonObject ParseJson(const std::string& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.object();
}

// Splits at newlines without inventing an empty last line: "a\nb\n" and "a\nb" both give a and b,
// "a\n\nb" keeps its empty middle line, and empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline end is npos, and end - start is then at least as long as what
        // is left, so substr stops at the end of the text.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// How many recipients the message carries, as openssl reads it.
std::size_t RecipientInfoCount(const std::string& encrypted)
{
    const test::CommandResult printed =
        test::RunShell("openssl cms -cmsout -print -inform DER -in " + test::ShellQuote(encrypted));
    EXPECT_EQ(printed.status, 0) << printed.output;
    std::size_t count = 0;
    // The printout labels an RSA key transport entry d.ktri and a key agreement entry, used for
    // elliptic curves, d.kari. Both must be counted: the RSA and P-384 case has one of each, which
    // makes 2.
    for (const char* kind : {"d.ktri:", "d.kari:"}) {
        for (std::size_t at = printed.output.find(kind); at != std::string::npos;
             at = printed.output.find(kind, at + 1)) {
            ++count;
        }
    }
    return count;
}

// The suite's certificates, made once: Alpha's is the process's shared key.
TestCertificate s_alpha;
// Empty until SetUpTestSuite fills them. The case table below therefore holds their addresses, not
// copies.
TestCertificate s_beta;
TestCertificate s_gamma;
TestCertificate s_outsider; // Beta's name with a key of its own: a renewal, or a stranger
TestCertificate s_curve;    // an elliptic-curve recipient (P-384)

class SeveralRecipients : public EncryptProgram {
protected:
    // GoogleTest runs this for both suites built on the fixture, the plain one and the
    // parameterised one. The base class goes first because the next statement already uses
    // s_shared.
    static void SetUpTestSuite()
    {
        EncryptProgram::SetUpTestSuite();
        const fs::path keys = s_shared->path() / "keys";
        // Keys of their own: each must open the file by itself, and an
        // outsider must not.
        s_alpha = test::MakeCertificate(keys, "alpha", test::KeyKind::Rsa, "/CN=Alpha");
        s_beta = test::MakeCertificate(keys, "beta", test::KeyKind::RsaOwnKey, "/CN=Beta");
        s_gamma = test::MakeCertificate(keys, "gamma", test::KeyKind::RsaOwnKey, "/CN=Gamma");
        s_outsider = test::MakeCertificate(keys, "outsider", test::KeyKind::RsaOwnKey, "/CN=Beta");
        s_curve = test::MakeCertificate(keys, "curve", test::KeyKind::EcP384, "/CN=Kurve");
    }
    // Undoes the set-up in reverse: the certificates, made under the shared folder, are emptied
    // before the base class tears down.
    static void TearDownTestSuite()
    {
        s_alpha = s_beta = s_gamma = s_outsider = s_curve = TestCertificate{};
        EncryptProgram::TearDownTestSuite();
    }

    // Each test has the program, and so its history and known recipients, to itself.
    void SetUp() override { m_program = InstallProgram(m_work.path() / "bin"); }

    // Reads the file through the program's own class. A run that remembered nothing must give an
    // empty list and no problem, which the refusal test relies on.
    std::vector<KnownRecipient> Known() const
    {
        std::string problem;
        std::vector<KnownRecipient> entries =
            KnownRecipients((m_work.path() / "bin" / kKnownRecipientsFileName).string())
                .Entries(problem);
        EXPECT_EQ(problem, "");
        return entries;
    }

    // The history's lines after its header, split into fields.
    std::vector<std::vector<std::string>> History() const
    {
        const std::vector<std::string> lines =
            Lines(ReadFile((m_work.path() / "bin" / kHistoryFileName).string()));
        std::vector<std::vector<std::string>> rows;
        // Starting at 1 passes over the header, and an empty history gives no rows because 1 < 0
        // is already false.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            rows.push_back(SplitHistoryLine(lines[i]));
        }
        return rows;
    }

    // "--cert" before each of certificates, then the rest.
    static std::vector<std::string> Arguments(const std::vector<std::string>& certificates,
                                              const std::vector<std::string>& rest)
    {
        // Certificates a and b with the rest {in, out} become --cert a --cert b in out. The order
        // is kept, since the first certificate is the one the history names.
        std::vector<std::string> arguments;
        for (const std::string& certificate : certificates) {
            arguments.insert(arguments.end(), {"--cert", certificate});
        }
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        return arguments;
    }

    std::string m_program;
};

// One accepted run: what is asked for, and which recipients must come out of it.
struct OpenCase {
    const char* name;
    std::vector<const TestCertificate*> given;    // in --cert order
    // The order counts, because the JSON list is compared place by place: repeats are dropped at
    // their later place and the archive's certificate comes last. Alpha, Beta, Alpha gives Alpha,
    // Beta.
    std::vector<const TestCertificate*> distinct; // what the file is made for
    bool batch;
    const TestCertificate* archive = nullptr; // ArchiveCertificate in the settings
};

// GoogleTest finds this by its name and prints the case's name in failures instead of the struct's
// raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class EachRecipientOpens : public SeveralRecipients,
                           public testing::WithParamInterface<OpenCase> {};

TEST_P(EachRecipientOpens, TheOneOutputAndTheRecordsNameThemAll)
{
    // Alpha is the first certificate in all cases, so the checks on the first recipient below can
    // name it outright.
    const OpenCase& c = GetParam();
    const std::string folder = Folder("run");
    const std::string out = Folder("out");
    const std::vector<std::string> sources{"one.bin", "two.bin"};
    for (const std::string& source : sources) {
        // The contents differ only in the file name at their end, so a batch that mixed up its two
        // outputs would fail the comparison.
        WriteFile(folder + "/" + source, test::PatternBytes(70000, 3) + source);
    }
    std::vector<std::string> certificates;
    for (const TestCertificate* certificate : c.given) {
        certificates.push_back(certificate->der);
    }
    // The settings file goes beside the installed program and has to be there before the run
    // starts.
    if (c.archive != nullptr) {
        WriteFile((m_work.path() / "bin" / "Parcelock.INI").string(),
                  "[System]\nArchiveCertificate=" + c.archive->der + "\n");
    }
    // A batch names its outputs itself, by adding .encrypt in the output folder. The single run is
    // given that same name, so one set of checks serves both.
    const std::vector<std::string> rest =
        c.batch ? std::vector<std::string>{"--json", "--output-dir", out, "one.bin", "two.bin"}
                : std::vector<std::string>{"--json", "one.bin", out + "/one.bin.encrypt"};
    const ProcessResult run = RunProgram(m_program, Arguments(certificates, rest), folder);
    // Stops here on failure, as the checks that follow need the outputs and records of a finished
    // run.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::size_t files = c.batch ? sources.size() : 1;
    for (std::size_t i = 0; i < files; ++i) {
        SCOPED_TRACE(sources[i]);
        const std::string encrypted = out + "/" + sources[i] + ".encrypt";
        const std::string plain = test::PatternBytes(70000, 3) + sources[i];
        // One key at a time, so that a file which opens for the first recipient alone does not
        // pass.
        for (const TestCertificate* recipient : c.distinct) {
            ExpectDecryptsTo(encrypted, plain, *recipient);
        }
        EXPECT_FALSE(test::DecryptWithOpenSsl(encrypted, s_outsider).ok)
            << "a key that was no recipient opened the file";
        // Catches what the decryptions cannot: a recipient added twice, or one whose key is not
        // tried here. With Alpha, Beta, Alpha the count must be 2, not 3.
        EXPECT_EQ(RecipientInfoCount(encrypted), c.distinct.size());
    }

    // --json: the first recipient in the old fields, all of them in the list
    // when there are several.
    const std::vector<std::string> lines = Lines(run.out);
    // One JSON line for each file, so 2 for a batch and 1 otherwise.
    ASSERT_EQ(lines.size(), files) << run.out;
    for (const std::string& line : lines) {
        const QJsonObject json = ParseJson(line);
        EXPECT_EQ(json.value("fingerprint").toString().toStdString(), FingerprintOf(s_alpha));
        EXPECT_EQ(json.value("recipient").toString(), "Alpha");
        // This also holds when the archive's certificate is the recipient's own: two sources, but
        // one distinct certificate and so no list.
        if (c.distinct.size() == 1) {
            EXPECT_FALSE(json.contains("recipients")) << "a list for one recipient: " << line;
            continue;
        }
        const QJsonArray listed = json.value("recipients").toArray();
        // A missing list reads as an empty array and is caught here, before the loop takes entries
        // by index.
        ASSERT_EQ(static_cast<std::size_t>(listed.size()), c.distinct.size()) << line;
        for (std::size_t i = 0; i < c.distinct.size(); ++i) {
            const QJsonObject entry = listed[static_cast<qsizetype>(i)].toObject();
            const Recipient expected = LoadRecipient({c.distinct[i]->der, ""}).recipient;
            EXPECT_EQ(entry.value("fingerprint").toString().toStdString(),
                      expected.fingerprintSha256());
            EXPECT_EQ(entry.value("serial").toString().toStdString(), expected.serialHex());
            EXPECT_EQ(entry.value("name").toString().toStdString(), expected.subject());
        }
    }

    // The history's columns are as for one recipient: the first one's.
    const std::vector<std::vector<std::string>> rows = History();
    ASSERT_EQ(rows.size(), files);
    for (const std::vector<std::string>& row : rows) {
        // The column constants index into the row, so its length must be right before they are
        // used.
        ASSERT_EQ(row.size(), HistoryColumnNames().size());
        EXPECT_EQ(row[history_column::kResult], "ok");
        EXPECT_EQ(row[history_column::kName], "Alpha");
        EXPECT_EQ(row[history_column::kFingerprint], FingerprintOf(s_alpha));
    }

    // Each source is remembered with its own certificate.
    std::vector<KnownRecipient> known = Known();
    // A source given twice leaves one entry, and the archive's certificate is remembered like one
    // from --cert.
    ASSERT_EQ(known.size(), c.distinct.size());
    for (const TestCertificate* recipient : c.distinct) {
        // Entries are looked up by source, not by position, so the order in the known recipients
        // file does not matter.
        const std::string key = NamedSourceKey(recipient->der, "/");
        const auto entry = std::find_if(known.begin(), known.end(), [&](const KnownRecipient& k) {
            return k.sourceKey == key;
        });
        ASSERT_NE(entry, known.end()) << key;
        EXPECT_EQ(entry->certificate.fingerprint, FingerprintOf(*recipient));
    }
}

// Built before any certificate exists, which works because the rows store only addresses; the
// tests follow them after the suite's set-up.
const OpenCase kOpenCases[] = {
    {"Two", {&s_alpha, &s_beta}, {&s_alpha, &s_beta}, false},
    {"Three", {&s_alpha, &s_beta, &s_gamma}, {&s_alpha, &s_beta, &s_gamma}, false},
    {"SameCertificateTwiceIsUsedOnce", {&s_alpha, &s_beta, &s_alpha}, {&s_alpha, &s_beta}, false},
    {"BatchTwo", {&s_alpha, &s_gamma}, {&s_alpha, &s_gamma}, true},
    {"RsaAndEllipticCurve", {&s_alpha, &s_curve}, {&s_alpha, &s_curve}, false},
    {"ArchiveCopy", {&s_alpha}, {&s_alpha, &s_beta}, false, &s_beta},
    {"ArchiveCopyAfterTwo", {&s_alpha, &s_gamma}, {&s_alpha, &s_gamma, &s_beta}, true, &s_beta},
    {"ArchiveThatIsTheRecipientIsUsedOnce", {&s_alpha}, {&s_alpha}, false, &s_alpha},
};

INSTANTIATE_TEST_SUITE_P(Cases, EachRecipientOpens, testing::ValuesIn(kOpenCases),
                         [](const testing::TestParamInfo<OpenCase>& caseInfo) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must differ from each other.
                             return std::string(caseInfo.param.name);
                         });

// A second certificate that cannot be used refuses the run: no output, a
// message naming it, every file recorded as failed, nothing remembered.
TEST_F(SeveralRecipients, ASecondCertificateThatCannotBeUsedRefusesTheRun)
{
    const std::string keys = Folder("keys");
    // An Ed25519 key can sign but cannot have anything encrypted to it, unlike the P-384 key in
    // the accepted cases.
    const TestCertificate ec = test::MakeCertificate(keys, "ec", test::KeyKind::Ed25519, "/CN=Ec");
    // The RSA key itself could encrypt; it is the key usage, limited to signatures, that rules
    // this certificate out.
    const TestCertificate signing =
        test::MakeCertificate(keys, "signing", test::KeyKind::Rsa, "/CN=Signing",
                              "-addext keyUsage=critical,digitalSignature");
    const struct {
        const char* name;
        std::string second;
        bool batch;
        bool archive = false; // second is the settings' ArchiveCertificate, not a --cert
    } cases[] = {
        {"missing", keys + "/missing.cer", false},
        {"not RSA", ec.der, false},
        {"not for encryption", signing.der, false},
        {"not for encryption, batch", signing.der, true},
        {"archive missing", keys + "/missing.cer", false, true},
        {"archive not for encryption, batch", signing.der, true, true},
    };
    const std::string folder = Folder("run");
    WriteFile(folder + "/one.bin", "plain one");
    WriteFile(folder + "/two.bin", "plain two");
    // All cases share one program folder, so the history keeps growing. The expected totals after
    // the six cases are 1, 2, 3, 5, 6 and 8, as a batch adds two lines.
    std::size_t recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An output folder for each case lets the check below demand that it is entirely empty.
        const std::string out = Folder(std::string("out ") + c.name);
        const std::vector<std::string> rest =
            c.batch ? std::vector<std::string>{"--json", "--output-dir", out, "one.bin", "two.bin"}
                    : std::vector<std::string>{"--json", "one.bin", out + "/one.bin.encrypt"};
        const std::string settings = (m_work.path() / "bin" / "Parcelock.INI").string();
        // Written on every pass, because an archive line from an earlier case would otherwise
        // still apply. A --cert case gets an empty file.
        WriteFile(settings, c.archive ? "[System]\nArchiveCertificate=" + c.second + "\n" : "");
        // An archive case passes only the good certificate on the command line, so the refusal can
        // come only from the settings.
        const std::vector<std::string> certificates =
            c.archive ? std::vector<std::string>{s_alpha.der}
                      : std::vector<std::string>{s_alpha.der, c.second};
        const ProcessResult run = RunProgram(m_program, Arguments(certificates, rest), folder);
        EXPECT_EQ(run.status, 1) << run.err;
        // Compares the whole folder, so a leftover under some other name would fail as well.
        EXPECT_EQ(ListFolder(out), Names{}) << "output written for a refused recipient";
        EXPECT_NE(run.err.find(c.second), std::string::npos) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        const std::size_t files = c.batch ? 2 : 1;
        // A refused batch still reports both of its files, although neither was encrypted.
        ASSERT_EQ(lines.size(), files) << run.out;
        for (const std::string& line : lines) {
            EXPECT_EQ(ParseJson(line).value("status").toString(), "failed") << line;
        }
        recorded += files;
        const std::vector<std::vector<std::string>> rows = History();
        ASSERT_EQ(rows.size(), recorded);
        // The history's word for a failed run differs from the "failed" in the JSON line.
        EXPECT_EQ(rows.back()[history_column::kResult], "feil");
        // Alpha is usable and comes first, yet it must not be remembered either: one refused
        // certificate keeps all of them out.
        EXPECT_EQ(Known().size(), 0u) << "a refused run remembered a recipient";
    }
}

// A known source whose certificate changed asks for --accept-new-recipient,
// whichever --cert it is; the others' sources are left as they were.
TEST_F(SeveralRecipients, AChangedSecondCertificateNeedsTheFlag)
{
    const std::string folder = Folder("run");
    WriteFile(folder + "/one.bin", "plain one");
    // Copies under fixed names, so that a certificate can be swapped later while its path, by
    // which the source is known, stays the same.
    fs::copy_file(s_alpha.der, folder + "/alpha.cer");
    fs::copy_file(s_beta.der, folder + "/bank.cer");
    const std::vector<std::string> certificates{"alpha.cer", "bank.cer"};

    // The first run meets both sources as new ones, needs no flag and remembers them. The later
    // steps depend on those two entries.
    ProcessResult run =
        RunProgram(m_program, Arguments(certificates, {"one.bin", "first.enc"}), folder);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Known().size(), 2u);

    // The bank's certificate renewed (same name, another key).
    fs::copy_file(s_outsider.der, folder + "/bank.cer", fs::copy_options::overwrite_existing);
    // The same command as before apart from the output name; only the content of bank.cer differs.
    run = RunProgram(m_program, Arguments(certificates, {"one.bin", "changed.enc"}), folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(folder + "/changed.enc"));
    EXPECT_NE(run.err.find("bank.cer has changed"), std::string::npos) << run.err;
    // The unchanged certificate must not be mentioned, or the user could not tell which one to
    // look at.
    EXPECT_EQ(run.err.find("alpha.cer"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--accept-new-recipient"), std::string::npos) << run.err;

    run = RunProgram(m_program,
                     Arguments(certificates, {"--accept-new-recipient", "one.bin", "taken.enc"}),
                     folder);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectDecryptsTo(folder + "/taken.enc", "plain one", s_alpha);
    ExpectDecryptsTo(folder + "/taken.enc", "plain one", s_outsider);
    // The old key must no longer open the file, which shows that the new certificate replaced the
    // remembered one instead of joining it.
    EXPECT_FALSE(test::DecryptWithOpenSsl(folder + "/taken.enc", s_beta).ok);
    for (const KnownRecipient& known : Known()) {
        // The runs were given bank.cer as a relative name, yet the entry is found under the full
        // path. Were it not, the new fingerprint would be compared with Alpha's and fail.
        const bool bank = known.sourceKey == NamedSourceKey(folder + "/bank.cer", "/");
        EXPECT_EQ(known.certificate.fingerprint, FingerprintOf(bank ? s_outsider : s_alpha));
    }
    // Succeeds without the flag, so the accepted certificate was stored and not merely let through
    // once.
    run = RunProgram(m_program, Arguments(certificates, {"one.bin", "again.enc"}), folder);
    EXPECT_EQ(run.status, 0) << run.err;
}

// The administrator's pin holds for every certificate: one that is not the
// pinned one refuses the run.
TEST_F(SeveralRecipients, ThePinHoldsForEveryCertificate)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of defaults counts only when it is root's; the test makes it as "
                        "root";
    }
    // A second installation, owned by root because the test runs as root, whose settings then
    // count as the administrator's.
    const fs::path installed = m_work.path() / "installed";
    const std::string program = InstallProgram(installed);
    WriteFile((installed / "Parcelock.INI").string(),
              "[System]\nRecipientFingerprint=" + FingerprintOf(s_alpha) + "\n");
    const std::string home = Folder("home");
    const std::string folder = Folder("run");
    WriteFile(folder + "/one.bin", "plain");
    // The program will run as nobody, who must be able to pass through these folders to reach the
    // program and the certificates. Mode 0755 allows that and still lets only the owner write.
    for (const std::string& path : {m_work.path().string(), s_shared->path().string(),
                                    (s_shared->path() / "keys").string(), installed.string()}) {
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    // nobody needs to write the output into the run folder and its own files under the home
    // folder.
    ASSERT_EQ(test::RunShell("chown -R nobody: " + test::ShellQuote(home) + " " +
                             test::ShellQuote(folder))
                  .status,
              0);
    // The odd certificate stands once in second and once in first place, so checking just one
    // position would not pass.
    const struct {
        const char* name;
        std::vector<std::string> certificates;
        int status;
    } cases[] = {
        {"pinned twice", {s_alpha.der, s_alpha.der}, 0},
        {"second not pinned", {s_alpha.der, s_beta.der}, 1},
        {"first not pinned", {s_beta.der, s_alpha.der}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops root before starting the program. HOME is set and the XDG variables are emptied,
        // so the tester's own folders are not passed on.
        std::string command =
            "cd " + test::ShellQuote(folder) +
            " && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=" +
            test::ShellQuote(home) +
            " XDG_CONFIG_HOME= XDG_STATE_HOME= " + test::ShellQuote(program);
        for (const std::string& certificate : c.certificates) {
            command += " --cert " + test::ShellQuote(certificate);
        }
        // Standard error is joined to the output, where the checks below look for the message.
        command += " one.bin out 2>&1";
        const test::CommandResult run = test::RunShell(command);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(fs::exists(folder + "/out"), c.status == 0);
        if (c.status != 0) {
            EXPECT_NE(run.output.find("administrator"), std::string::npos) << run.output;
            // The message must name the certificate that is not pinned, wherever it stood on the
            // command line.
            EXPECT_NE(run.output.find(s_beta.der), std::string::npos) << run.output;
        }
        // All cases write the same name, so the output of the accepted first case would make the
        // refused ones look as if they had written. Removing a file that is not there is no error.
        fs::remove(folder + "/out");
    }
}

} // namespace
} // namespace parcelock
