// What parcelock-encrypt records of each file: --json lines on stdout that a
// parser reads, with the SHA-256 of what was written, and one history line
// per file of either form beside the program, or none with History=0. A JSON
// line that cannot be written, a refused recipient, a name that is not UTF-8,
// a history locked too long and a name like a formula lose nothing.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/tab_separated.h"
#include "base/unique_fd.h"
#include "history/history_file.h"
#include "history/run_record.h"
#include "session/failure_sentence.h"
#include "trust/known_recipients.h"
#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

// Runs an installed copy of the program as a child process and compares what it leaves on stdout,
// on stderr, in the output folder and in the history file, using sha256sum and openssl as outside
// witnesses. The free helpers turn stdout into lines and JSON objects, and RecordedProgram gives
// each test its own program folder and turns the history beside it into rows of fields. The
// history grows from run to run within a test, so tests with several runs keep a count of the rows
// already there and judge only those after it. Such a test has to read the rows after one run
// before it starts the next.
std::string BaseNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

// The hash of a file by the system's own tool.
std::string Sha256Sum(const std::string& path)
{
    const CommandResult run = RunShell("sha256sum " + ShellQuote(path));
    EXPECT_EQ(run.status, 0) << run.output;
    // The digest is the first 64 characters of the line, before the file name. A path with a
    // backslash or a line feed would make sha256sum put a backslash in front and shift the digest
    // by one, so test paths must hold neither.
    return run.output.substr(0, 64);
}

// "a\nb\n" gives "a" and "b", and empty text gives no lines. A blank line is kept as an empty
// string, so a count of lines notices stray output.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "a last line without its line feed";
        // Without a line feed, end is npos and the length becomes huge; substr cuts it to what is
        // left, so the unfinished line is still returned after the failure is noted.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The JSON objects of stdout, in order.
std::vector<QJsonObject> JsonObjects(const std::string& out)
{
    std::vector<QJsonObject> objects;
    for (const std::string& line : Lines(out)) {
        // Each line is parsed alone, so an object spread over two lines, a blank line or plain
        // text among the JSON fails here.
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        // A line that failed to parse adds an empty object, which keeps the number of objects
        // equal to the number of lines.
        objects.push_back(document.object());
    }
    return objects;
}

// The JSON objects of stdout, by source.
std::map<std::string, QJsonObject> JsonBySource(const std::string& out)
{
    std::map<std::string, QJsonObject> objects;
    for (const QJsonObject& object : JsonObjects(out)) {
        // A second line for the same source replaces the first without a word. A test that must
        // notice duplicates has to compare the number of lines as well.
        objects[object.value("source").toString().toStdString()] = object;
    }
    return objects;
}

// The bytes of a base64 field; a field that is no base64 fails the test.
std::string FromBase64(const QJsonValue& value)
{
    EXPECT_TRUE(value.isString());
    // Without the abort option Qt skips characters that are not base64 and decodes the rest, so a
    // damaged field could pass as some other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_TRUE(decoded) << value.toString().toStdString();
    return decoded ? decoded.decoded.toStdString() : std::string();
}

// The fingerprint of a certificate by the openssl command, lower-case hex.
std::string OpenSslFingerprint(const std::string& certificate)
{
    const CommandResult run = RunShell("openssl x509 -inform DER -noout -fingerprint -sha256 -in " +
                                       ShellQuote(certificate));
    EXPECT_EQ(run.status, 0) << run.output;
    std::string hex;
    // Only what follows the equals sign is read, because the label before it holds hex digits of
    // its own, such as those in "sha256". "=AB:0F" becomes "ab0f". With no equals sign, npos + 1
    // wraps to 0 and the whole output is scanned, which then fails the caller's comparison.
    for (const char c : run.output.substr(run.output.find('=') + 1)) {
        // The cast is needed because the character functions are undefined for a negative char.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return hex;
}

// Each test has the program to itself, so that the history beside it holds
// only this test's runs.
class RecordedProgram : public EncryptProgram {
protected:
    void SetUp() override
    {
        m_binFolder = (m_work.path() / "own-bin").string();
        m_program = InstallProgram(m_binFolder);
        m_in = Folder("in");
        m_out = Folder("out");
    }
    // The history is located only through here, so a test that sets m_historyPath redirects
    // HistoryRows and ExpectRefusalRecorded with it.
    std::string HistoryPath() const
    {
        return m_historyPath.empty() ? m_binFolder + "/" + kHistoryFileName : m_historyPath;
    }
    // The history's lines after its header, split into fields.
    std::vector<std::vector<std::string>> HistoryRows() const
    {
        const std::vector<std::string> lines = Lines(ReadFile(HistoryPath()));
        EXPECT_FALSE(lines.empty());
        // Lines has taken the line feed off, so it is put back to match the header line, which
        // ends in one. The condition keeps front() from being called on an empty list, since the
        // check before it does not stop the function.
        EXPECT_EQ(lines.empty() ? "" : lines.front() + "\n", HistoryHeaderLine());
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            rows.push_back(SplitHistoryLine(lines[i]));
            EXPECT_EQ(rows.back().size(), HistoryColumnNames().size()) << lines[i];
            // The size check only notes a failure and goes on. A short row is therefore padded
            // with empty fields, so that indexing it with the column constants stays within the
            // row.
            rows.back().resize(HistoryColumnNames().size());
        }
        return rows;
    }
    // Returns the full path under m_in, which is also the form the run records, so it serves both
    // as an argument and as the key to look the file up by. Tests that pass the bare name rebuild
    // the same string.
    std::string Source(const std::string& name, std::size_t size)
    {
        WriteFile(m_in + "/" + name, PatternBytes(size, static_cast<unsigned>(size) + 3));
        return m_in + "/" + name;
    }

    // Each of sources (in m_in) has one JSON line and one history line after
    // the first recorded, both a failure whose message holds part.
    void ExpectRefusalRecorded(const ProcessResult& run, const std::vector<std::string>& sources,
                               std::size_t recorded, const std::string& part) const
    {
        const auto objects = JsonBySource(run.out);
        // The map holds one object per source, so duplicates show only in the number of lines.
        EXPECT_EQ(Lines(run.out).size(), sources.size()) << run.out;
        const auto rows = HistoryRows();
        // This has to stop the function, because the search below starts at rows.begin() +
        // recorded, which would lie past the end if rows were missing. It leaves only this helper;
        // the calling test goes on.
        ASSERT_EQ(rows.size(), recorded + sources.size());
        for (const std::string& name : sources) {
            SCOPED_TRACE(name);
            const std::string source = m_in + "/" + name;
            ASSERT_EQ(objects.count(source), 1u) << run.out;
            const QJsonObject& json = objects.at(source);
            EXPECT_EQ(json.value("status").toString(), "failed");
            const std::string message = json.value("message").toString().toStdString();
            EXPECT_NE(message.find(part), std::string::npos) << message;
            // Earlier runs of the same test may have recorded the same source, so their rows are
            // stepped over. With one row recorded before and a run over one file, only the second
            // row is looked at.
            const auto row = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(recorded),
                                          rows.end(), [&](const std::vector<std::string>& fields) {
                                              return fields[history_column::kSource] == source;
                                          });
            ASSERT_NE(row, rows.end());
            EXPECT_EQ((*row)[history_column::kResult], "feil");
            // The history must hold the very message of the JSON line, so checking part in one of
            // them covers both.
            EXPECT_EQ((*row)[history_column::kMessage], message);
        }
    }

    // Holds the program and, beside it, the settings, history and known recipients files that
    // tests write or read.
    std::string m_binFolder;
    std::string m_historyPath; // empty: beside the program
    std::string m_program;
    // Holds the sources and is the working folder of the runs, so a bare name among the arguments
    // is found here.
    std::string m_in;
    std::string m_out;
};

using namespace history_column;

TEST_F(RecordedProgram, OneFileGivesOneJsonLineWithTheHashOfTheWrittenFile)
{
    // An empty source is the edge case: it too must give a whole output file with a hash, and that
    // file must decrypt to nothing.
    for (const std::size_t size : {std::size_t{0}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        const std::string name = "s" + std::to_string(size) + ".dat";
        Source(name, size);
        // Relative names, recorded absolute.
        const ProcessResult run = RunProgram(
            m_program, {"--json", "--cert", s_recipient.der, name, "../out/" + name + ".encrypt"},
            m_in);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto objects = JsonBySource(run.out);
        ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
        const std::string source = m_in + "/" + name;
        ASSERT_EQ(objects.count(source), 1u) << run.out;
        const QJsonObject& json = objects.at(source);
        // The recorded path is the working folder put in front of the argument as given. The ".."
        // stays in it, so the expected string must not be tidied up.
        const std::string target = m_in + "/../out/" + name + ".encrypt";
        EXPECT_EQ(json.value("target").toString().toStdString(), target);
        EXPECT_EQ(json.value("status").toString(), "ok");
        // The size is that of the source, while the hash below is that of the encrypted target.
        EXPECT_EQ(json.value("size").toInteger(), static_cast<qint64>(size));
        EXPECT_EQ(json.value("sha256").toString().toStdString(), Sha256Sum(target));
        EXPECT_EQ(json.value("fingerprint").toString().toStdString(),
                  OpenSslFingerprint(s_recipient.der));
        EXPECT_FALSE(json.contains("message"));
        ExpectDecryptsTo(target, ReadFile(source), s_recipient);
    }
}

TEST_F(RecordedProgram, BatchGivesOneJsonLinePerFileAndNothingElseOnStdout)
{
    // The missing file stands before the last one, so a batch that gave up at the first failure
    // would leave c.dat undone and be noticed.
    const std::vector<std::string> sources{Source("a.dat", 3000), Source("b.dat", 70000),
                                           m_in + "/missing.dat", Source("c.dat", 0)};
    // With two jobs the files may finish in another order than they were given, so the lines are
    // looked up by source and not by position.
    std::vector<std::string> arguments{"--json",        "--jobs",       "2",  "--cert",
                                       s_recipient.der, "--output-dir", m_out};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const ProcessResult run = RunProgram(m_program, arguments, m_in);
    // One failed file is enough for status 1, though the other three are encrypted.
    EXPECT_EQ(run.status, 1);
    // The failure is told on stderr as ever, and is a line of its own on stdout.
    EXPECT_NE(run.err.find("missing.dat"), std::string::npos) << run.err;
    const auto objects = JsonBySource(run.out);
    ASSERT_EQ(Lines(run.out).size(), sources.size()) << run.out;
    // Four lines and four different sources together mean exactly one line for each file; either
    // count alone would let a duplicate or a lost line through.
    ASSERT_EQ(objects.size(), sources.size()) << run.out;
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ASSERT_EQ(objects.count(source), 1u);
        const QJsonObject& json = objects.at(source);
        const std::string target = m_out + "/" + BaseNameOf(source) + ".encrypt";
        EXPECT_EQ(json.value("target").toString().toStdString(), target);
        if (source.ends_with("missing.dat")) {
            EXPECT_EQ(json.value("status").toString(), "failed");
            EXPECT_FALSE(json.value("message").toString().isEmpty());
            EXPECT_FALSE(json.contains("sha256"));
            EXPECT_FALSE(fs::exists(target));
        } else {
            EXPECT_EQ(json.value("status").toString(), "ok");
            EXPECT_EQ(json.value("size").toInteger(), static_cast<qint64>(fs::file_size(source)));
            EXPECT_EQ(json.value("sha256").toString().toStdString(), Sha256Sum(target));
        }
    }
}

TEST_F(RecordedProgram, EveryFileOfABatchAddsOneHistoryLine)
{
    const std::vector<std::string> sources{Source("one.dat", 1000), Source("two.dat", 2000),
                                           Source("three.dat", 3000)};
    std::vector<std::string> arguments{"--cert", s_recipient.der, "--output-dir", m_out};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const ProcessResult run = RunProgram(m_program, arguments, m_in);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "") << "nothing on stdout without --json";
    EXPECT_EQ(run.err, "");

    const auto rows = HistoryRows();
    ASSERT_EQ(rows.size(), sources.size());
    std::map<std::string, std::vector<std::string>> bySource;
    for (const auto& row : rows) {
        // The rows are keyed by source because their order is not part of what is tested. Three
        // rows in all and each of the three sources found leave no room for a duplicate.
        bySource[row[kSource]] = row;
    }
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ASSERT_EQ(bySource.count(source), 1u);
        const std::vector<std::string>& row = bySource.at(source);
        const std::string target = m_out + "/" + BaseNameOf(source) + ".encrypt";
        EXPECT_EQ(row[kResult], "ok");
        EXPECT_EQ(row[kProgram], "parcelock-encrypt");
        EXPECT_EQ(row[kTarget], target);
        EXPECT_EQ(row[kSize], std::to_string(fs::file_size(source)));
        EXPECT_EQ(row[kName], "Parcelock Test");
        EXPECT_FALSE(row[kSerial].empty());
        EXPECT_EQ(row[kSha], Sha256Sum(target));
        EXPECT_EQ(row[kMessage], "");
        EXPECT_EQ(row[kFingerprint], OpenSslFingerprint(s_recipient.der));
        // The whole field has to match: seconds without a fraction, then a numeric offset such as
        // +01:00. A trailing Z would fail.
        EXPECT_TRUE(std::regex_match(row[kTime],
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
            << row[kTime];
    }
}

TEST_F(RecordedProgram, RefusedAndFailedRunsAreRecordedAsFailures)
{
    Source("x.dat", 10);
    // The target of the first case exists beforehand. Its content is read again at the end, to
    // show that the refused run left it as it was.
    WriteFile(m_out + "/taken.encrypt", "keep");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* message;          // a part of the recorded message
        session::HelpSentence reason; // the Norwegian reason beside it
    } cases[] = {
        {"target taken",
         {"--json", "--cert", s_recipient.der, "x.dat", m_out + "/taken.encrypt"},
         1,
         "already exists",
         session::HelpSentence::TargetNotReplaced},
        {"source missing",
         {"--json", "--cert", s_recipient.der, "nothing.dat", m_out + "/n.encrypt"},
         1,
         "nothing.dat",
         session::HelpSentence::SourceNotFound},
        {"source and certificate missing: the source is told",
         {"--json", "--cert", m_in + "/none.cer", "nothing.dat", m_out + "/b.encrypt"},
         1,
         "nothing.dat",
         session::HelpSentence::SourceNotFound},
        {"certificate missing",
         {"--json", "--cert", m_in + "/none.cer", "x.dat", m_out + "/c.encrypt"},
         1,
         "none.cer",
         session::HelpSentence::CertificateFileMissing},
    };
    std::size_t recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = RunProgram(m_program, c.arguments, m_in);
        EXPECT_EQ(run.status, c.status) << run.err;
        const auto objects = JsonBySource(run.out);
        ASSERT_EQ(objects.size(), 1u) << run.out;
        const QJsonObject& json = objects.begin()->second;
        EXPECT_EQ(json.value("status").toString(), "failed");
        EXPECT_NE(json.value("message").toString().toStdString().find(c.message), std::string::npos)
            << run.out;
        const auto rows = HistoryRows();
        // The cases share one history, so each must add exactly one row. The count is raised
        // inside the comparison, which evaluates it once, and the last row is then the one of this
        // run.
        ASSERT_EQ(rows.size(), ++recorded);
        EXPECT_EQ(rows.back()[kResult], "feil");
        EXPECT_EQ(rows.back()[kSha], "");
        EXPECT_EQ(rows.back()[kMessage], json.value("message").toString().toStdString());
        EXPECT_EQ(rows.back()[kReason], session::SentenceText(c.reason));
        // The Norwegian reason goes into both records, and the message above it is compared
        // between them in the same way.
        EXPECT_EQ(json.value("message_nb").toString().toStdString(), rows.back()[kReason]);
    }
    EXPECT_EQ(ReadFile(m_out + "/taken.encrypt"), "keep");
}

TEST_F(RecordedProgram, AStoppedRunIsRecordedAsCancelled)
{
    Source("big.dat", std::size_t{3} << 20);
    // Beside the program, so that it keeps the same history; stopped once mid-way.
    const std::string probe = InstallProgram(m_binFolder, PARCELOCK_ENCRYPT_PROBE);
    // The probe takes the stopping point and the signal number first; the program's ordinary
    // arguments follow.
    const ProcessResult run = RunProgram(probe,
                                         {"mid-run", std::to_string(SIGTERM), "--json", "--cert",
                                          s_recipient.der, "big.dat", m_out + "/big.encrypt"},
                                         m_in);
    // A run ended by a signal gives 128 plus its number, so SIGTERM, which is 15, gives 143.
    EXPECT_EQ(run.status, 128 + SIGTERM);
    const auto objects = JsonBySource(run.out);
    ASSERT_EQ(objects.size(), 1u) << run.out;
    EXPECT_EQ(objects.begin()->second.value("status").toString(), "cancelled");
    const auto rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kResult], "avbrutt");
    EXPECT_EQ(rows[0][kReason], session::SentenceText(session::HelpSentence::Cancelled));
}

TEST_F(RecordedProgram, HistoryZeroInTheSettingsWritesNone)
{
    Source("x.dat", 10);
    // The settings are read from the program's own folder, so this file has to be there before the
    // run starts.
    WriteFile(m_binFolder + "/Parcelock.INI", "[System]\nHistory=0\n");
    const ProcessResult run =
        RunProgram(m_program, {"--cert", s_recipient.der, "x.dat", m_out + "/x.encrypt"}, m_in);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The output shows that the run did its work, so the absent history below is due to the
    // setting and not to a run that ended early.
    EXPECT_TRUE(fs::exists(m_out + "/x.encrypt"));
    EXPECT_FALSE(fs::exists(HistoryPath()));
}

// A history that cannot be written is said once; the files are still done.
TEST_F(RecordedProgram, AnUnwritableHistoryWarnsOnceAndTheRunSucceeds)
{
    const std::string elsewhere = m_work / "elsewhere.tsv";
    WriteFile(elsewhere, "precious\n");
    // A link in place of the history is refused whoever runs the test, whereas permission bits
    // would not hold root back. The file it points to must keep its content, which is checked
    // below.
    fs::create_symlink(elsewhere, HistoryPath());
    const std::vector<std::string> sources{Source("a.dat", 10), Source("b.dat", 20)};
    const ProcessResult run = RunProgram(
        m_program,
        {"--json", "--cert", s_recipient.der, "--output-dir", m_out, sources[0], sources[1]}, m_in);
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole of stderr is compared, so a second warning for the second file would fail here.
    EXPECT_EQ(run.err, "parcelock-encrypt: the history was not written: " + HistoryPath() +
                           ": a symbolic link, which is not followed\n");
    EXPECT_EQ(Lines(run.out).size(), 2u) << run.out;
    EXPECT_TRUE(fs::exists(m_out + "/a.dat.encrypt"));
    EXPECT_TRUE(fs::exists(m_out + "/b.dat.encrypt"));
    EXPECT_EQ(ReadFile(elsewhere), "precious\n");

    // --quiet says nothing of it.
    const ProcessResult quiet = RunProgram(
        m_program,
        {"--quiet", "--force", "--cert", s_recipient.der, "--output-dir", m_out, sources[0]}, m_in);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// What stdout is made of for a run that cannot write its JSON lines.
enum class Stdout { Full, ReaderGone };

// An open descriptor for the child's stdout: /dev/full, or the write end of a
// pipe whose read end is already closed.
UniqueFd StdoutOf(Stdout kind)
{
    // A descriptor that could not be opened comes back empty, and the caller has to check for that
    // before it starts the child.
    if (kind == Stdout::Full) {
        // Opening /dev/full succeeds, but each write to it fails with ENOSPC, as on a full disk.
        return UniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    ::close(ends[0]);
    // With the read end closed, a write fails with EPIPE and also raises SIGPIPE, which by default
    // ends the process. The status 3 expected below therefore also shows that the program outlives
    // that signal.
    return UniqueFd(ends[1]);
}

// A JSON line that cannot be written is an error with a status of its own,
// never a kill: the history line is there, the outputs are done, and a batch
// goes on with its other files.
TEST_F(RecordedProgram, AJsonLineThatCannotBeWrittenFailsTheRunAndLosesNothingElse)
{
    Source("a.dat", 3000);
    Source("b.dat", 70000);
    // Status 3 goes before the 1 of a failed file, as the batch with none.dat shows. Without
    // --json nothing has to be written to stdout, so a full one does no harm and the status is 0.
    const struct {
        const char* name;
        Stdout stdoutKind;
        bool json;
        std::vector<std::string> sources; // one: the one-file form
        int status;
    } cases[] = {
        {"/dev/full, one file", Stdout::Full, true, {"a.dat"}, 3},
        {"/dev/full, a batch", Stdout::Full, true, {"a.dat", "b.dat"}, 3},
        {"/dev/full, a batch with a failure", Stdout::Full, true, {"a.dat", "none.dat"}, 3},
        {"reader gone, one file", Stdout::ReaderGone, true, {"a.dat"}, 3},
        {"reader gone, a batch", Stdout::ReaderGone, true, {"a.dat", "b.dat"}, 3},
        {"/dev/full without --json", Stdout::Full, false, {"a.dat"}, 0},
    };
    std::size_t recorded = 0;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new folder, out0, out1 and so on. In a shared one the a.dat.encrypt of
        // the case before would be refused as an existing target.
        const std::string out = Folder("out" + std::to_string(index++));
        std::vector<std::string> arguments{"--cert", s_recipient.der};
        if (c.json) {
            arguments.push_back("--json");
        }
        if (c.sources.size() == 1) {
            arguments.insert(arguments.end(), {c.sources[0], out + "/a.dat.encrypt"});
        } else {
            arguments.insert(arguments.end(), {"--jobs", "1", "--output-dir", out});
            arguments.insert(arguments.end(), c.sources.begin(), c.sources.end());
        }
        ProcessResult run;
        {
            // The descriptor must stay open until the child has been made with it; after that the
            // parent has no more use for its own copy and closes it before waiting.
            UniqueFd stdoutFd = StdoutOf(c.stdoutKind);
            ASSERT_TRUE(stdoutFd);
            ChildProcess child(m_program, arguments, m_in, {}, stdoutFd.get());
            stdoutFd.reset();
            run = child.Wait();
        }
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::string reason = SystemText(c.stdoutKind == Stdout::Full ? ENOSPC : EPIPE);
        const std::string said =
            "parcelock-encrypt: the --json line could not be written: " + reason + "\n";
        // Comparing with c.json tests both ways: the sentence must be there with --json and must
        // be absent without it.
        EXPECT_EQ(run.err.find(said) != std::string::npos, c.json) << run.err;
        // The first and the last place are the same only if the sentence occurs once. If it is
        // absent both are npos, so the case without --json passes as well.
        EXPECT_EQ(run.err.find(said), run.err.rfind(said)) << "said more than once";
        const auto rows = HistoryRows();
        ASSERT_EQ(rows.size(), recorded + c.sources.size());
        for (const std::string& source : c.sources) {
            SCOPED_TRACE(source);
            // none.dat is never created, so the presence of the source decides what is expected:
            // "ok" and a target, or "feil" and none.
            const bool exists = fs::exists(m_in + "/" + source);
            const auto row = std::find_if(
                rows.begin() + static_cast<std::ptrdiff_t>(recorded), rows.end(),
                [&](const auto& fields) { return fields[kSource] == m_in + "/" + source; });
            ASSERT_NE(row, rows.end());
            EXPECT_EQ((*row)[kResult], exists ? "ok" : "feil");
            EXPECT_EQ(fs::exists((*row)[kTarget]), exists);
        }
        recorded = rows.size();
    }
}

// A certificate that differs from the one remembered for its source is
// refused before any work; the refusal is recorded for every file.
TEST_F(RecordedProgram, ARefusedRecipientIsRecordedForEveryFile)
{
    Source("a.dat", 10);
    Source("b.dat", 20);
    fs::copy_file(s_recipient.der, m_in + "/bank.cer");
    const std::string first = Folder("first");
    // This run makes the program remember the certificate for bank.cer and must succeed for the
    // later refusals to mean anything. It writes to a folder of its own, since m_out is expected
    // to stay empty.
    ASSERT_EQ(RunProgram(m_program, {"--cert", "bank.cer", "a.dat", first + "/a"}, m_in).status, 0);
    const test::TestCertificate renewed = MakeCertificate(m_work.path(), "renewed");
    // The path stays the same and only the certificate behind it changes; that is the difference
    // the program has to notice.
    fs::copy_file(renewed.der, m_in + "/bank.cer", fs::copy_options::overwrite_existing);

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> sources;
    } cases[] = {
        {"one file", {"a.dat", m_out + "/a.encrypt"}, {"a.dat"}},
        {"a batch", {"--output-dir", m_out, "a.dat", "b.dat"}, {"a.dat", "b.dat"}},
    };
    // Starts at 1 and not at 0, because the run that made the certificate known has left its own
    // row.
    std::size_t recorded = HistoryRows().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--json", "--cert", "bank.cer"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = RunProgram(m_program, arguments, m_in);
        // The batch case comes after a refused run and must be refused too, so a refusal does not
        // put the new certificate in place of the remembered one.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("has changed"), std::string::npos) << run.err;
        EXPECT_EQ(ListFolder(m_out), Names{});
        ExpectRefusalRecorded(run, c.sources, recorded, "has changed; nothing was encrypted");
        recorded += c.sources.size();
    }
}

// The administrator's pin refuses another certificate; that too is recorded,
// in the history of the user who ran it.
TEST_F(RecordedProgram, ARecipientThePinRefusesIsRecordedForEveryFile)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the pin is read beside a program its user may not change: needs root "
                        "to run the program as another user";
    }
    const fs::path installed = m_work.path() / "installed";
    const std::string program = InstallProgram(installed);
    const test::TestCertificate other = MakeCertificate(m_work.path(), "other");
    // The pin names the other certificate, so the shared recipient used in both cases is the one
    // to be refused.
    WriteFile((installed / "Parcelock.INI").string(),
              "[System]\nRecipientFingerprint=" +
                  LoadRecipient({other.der, ""}).recipient.fingerprintSha256() + "\n");
    const std::string home = Folder("home");
    for (const std::string& path : {m_work.path().string(), s_shared->path().string(),
                                    (s_shared->path() / "keys").string()}) {
        // The program runs as nobody, who must be able to pass through these folders to reach the
        // program, the sources and the certificate.
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    Source("a.dat", 10);
    Source("b.dat", 20);
    // This has to come after the sources are written, or they would still belong to root. The
    // installed folder is left out on purpose of the rule under test: its user may not change what
    // lies there.
    ASSERT_EQ(RunShell("chown -R nobody: " + ShellQuote(home) + " " + ShellQuote(m_in) + " " +
                       ShellQuote(m_out))
                  .status,
              0);
    // The user cannot write beside the program, so the history goes to the state folder under
    // HOME. An empty XDG_STATE_HOME counts as unset, which gives .local/state.
    m_historyPath = home + "/.local/state/parcelock/" + kHistoryFileName;

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> sources;
    } cases[] = {
        {"one file", {"a.dat", m_out + "/a.encrypt"}, {"a.dat"}},
        {"a batch", {"--output-dir", m_out, "a.dat", "b.dat"}, {"a.dat", "b.dat"}},
    };
    std::size_t recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // setpriv gives up root and the extra groups, then env sets HOME, which would otherwise
        // still be that of root. Each replaces itself with the next command, so the status waited
        // for is the program's own.
        std::vector<std::string> arguments{
            "--reuid=nobody", "--regid=nogroup",  "--clear-groups",  "/usr/bin/env",
            "HOME=" + home,   "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", program,
            "--json",         "--cert",           s_recipient.der};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess child("/usr/bin/setpriv", arguments, m_in);
        const ProcessResult run = child.Wait();
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("administrator"), std::string::npos) << run.err;
        EXPECT_EQ(ListFolder(m_out), Names{});
        ExpectRefusalRecorded(run, c.sources, recorded, "is not the one allowed here");
        recorded += c.sources.size();
    }
}

// Two names that differ only in bytes that are not UTF-8 look alike in
// "source"; their bytes in "source_base64" and "target_base64" tell them apart.
TEST_F(RecordedProgram, NamesThatAreNotUtf8ComeBackByteForByte)
{
    // A hex escape takes in all hex digits that follow, so these names rely on the dot to end it.
    // The third name is beyond ASCII but valid UTF-8 and must come without the base64 fields.
    const std::vector<std::string> sources{Source("inv\xff.dat", 10), Source("inv\xfe.dat", 20),
                                           Source("ønske.dat", 30)};
    std::vector<std::string> arguments{"--json", "--cert", s_recipient.der, "--output-dir", m_out};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const ProcessResult run = RunProgram(m_program, arguments, m_in);
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, QJsonObject> byBytes;
    for (const QJsonObject& json : JsonObjects(run.out)) {
        const bool utf8 = !json.contains("source_base64");
        EXPECT_EQ(json.contains("target_base64"), !utf8);
        const std::string source = utf8 ? json.value("source").toString().toStdString()
                                        : FromBase64(json.value("source_base64"));
        const std::string target = utf8 ? json.value("target").toString().toStdString()
                                        : FromBase64(json.value("target_base64"));
        // The expected target is built from the decoded source, so one wrong byte in either name
        // fails the comparison.
        EXPECT_EQ(target, m_out + "/" + BaseNameOf(source) + ".encrypt");
        EXPECT_TRUE(fs::exists(target)) << target;
        byBytes[source] = json;
    }
    // Keyed by the true bytes there are three entries. Had the two names become alike, there would
    // be only two.
    ASSERT_EQ(byBytes.size(), sources.size()) << run.out;
    for (const std::string& source : sources) {
        EXPECT_EQ(byBytes.count(source), 1u) << source;
    }
}

// Another program that keeps the history locked holds the run up three
// seconds at most: the line is then not written, which stderr says, and the
// run's own result stands.
TEST_F(RecordedProgram, AHistoryLockedTooLongIsSaidAndTheRunStands)
{
    Source("a.dat", 10);
    // The first run creates the history, so that there is a file to lock.
    ASSERT_EQ(
        RunProgram(m_program, {"--cert", s_recipient.der, "a.dat", m_out + "/first"}, m_in).status,
        0);
    const std::string before = ReadFile(HistoryPath());
    const UniqueFd other(::open(HistoryPath().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(other);
    // The lock lasts as long as the descriptor, which is open to the end of the test, so it covers
    // the whole run below. LOCK_NB makes the test fail at once instead of hanging if the lock is
    // already taken.
    ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);

    const ProcessResult run = RunProgram(
        m_program, {"--json", "--cert", s_recipient.der, "a.dat", m_out + "/second"}, m_in);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "parcelock-encrypt: the history was not written: " + HistoryPath() +
                           ": still locked by another program after 3 s; the line could not be "
                           "written\n");
    const std::vector<QJsonObject> objects = JsonObjects(run.out);
    ASSERT_EQ(objects.size(), 1u) << run.out;
    EXPECT_EQ(objects[0].value("status").toString(), "ok");
    EXPECT_TRUE(fs::exists(m_out + "/second"));
    // The lock is advisory, so the file can be read while it is held.
    EXPECT_EQ(ReadFile(HistoryPath()), before);
}

// A recipient named like a formula is text in both files a spreadsheet may
// open, and reads back as it was.
TEST_F(RecordedProgram, ARecipientNamedLikeAFormulaIsTextInBothFiles)
{
    const std::string name = "=HYPERLINK(\"http://x\";\"Klikk her\")";
    // In the subject a slash begins a new part, so those within the name are escaped. The first
    // equals sign ends "CN" and the second is already the first character of the name.
    const test::TestCertificate formula =
        MakeCertificate(m_work.path(), "formula", test::KeyKind::Rsa,
                        "/CN==HYPERLINK(\"http:\\/\\/x\";\"Klikk her\")");
    Source("a.dat", 10);
    const ProcessResult run =
        RunProgram(m_program, {"--cert", formula.der, "a.dat", m_out + "/a.encrypt"}, m_in);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    // The file holds the name with an apostrophe in front, as checked below, and reading the row
    // takes it off again.
    EXPECT_EQ(rows[0][kName], name);
    for (const std::string& file : {HistoryPath(), m_binFolder + "/" + kKnownRecipientsFileName}) {
        SCOPED_TRACE(file);
        const std::string content = ReadFile(file);
        EXPECT_NE(content.find("'=HYPERLINK("), std::string::npos) << content;
        for (const std::string& line : Lines(content)) {
            // The raw fields are looked at here, as a spreadsheet would see them, since
            // HistoryRows gives the name back without its apostrophe.
            for (const std::string_view field : SplitTabs(line)) {
                // Only the first character counts: an equals sign or a plus further in gives a
                // position above 0 and passes, and an empty field gives npos. A lone dash is the
                // one exception.
                EXPECT_TRUE(field == "-" || field.find_first_of("=+-@") != 0) << field;
            }
        }
    }
}

} // namespace
} // namespace parcelock
