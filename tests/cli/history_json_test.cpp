// What parcelock-encrypt records of each file: --json lines on stdout that a
// parser reads, with the SHA-256 of what was written, and one history line
// per file of either form beside the program, or none with History=0.

#include <cctype>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include "history/history_file.h"
#include "history/run_record.h"
#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

std::string BaseNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

// The hash of a file by the system's own tool.
std::string Sha256Sum(const std::string& path)
{
    const CommandResult run = RunShell("sha256sum " + ShellQuote(path));
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output.substr(0, 64);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "a last line without its line feed";
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The JSON objects of stdout, by source.
std::map<std::string, QJsonObject> JsonBySource(const std::string& out)
{
    std::map<std::string, QJsonObject> objects;
    for (const std::string& line : Lines(out)) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        objects[document.object().value("source").toString().toStdString()] = document.object();
    }
    return objects;
}

// The fingerprint of a certificate by the openssl command, lower-case hex.
std::string OpenSslFingerprint(const std::string& certificate)
{
    const CommandResult run = RunShell("openssl x509 -inform DER -noout -fingerprint -sha256 -in " +
                                       ShellQuote(certificate));
    EXPECT_EQ(run.status, 0) << run.output;
    std::string hex;
    for (const char c : run.output.substr(run.output.find('=') + 1)) {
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
    std::string HistoryPath() const { return m_binFolder + "/" + kHistoryFileName; }
    // The history's lines after its header, split into fields.
    std::vector<std::vector<std::string>> HistoryRows() const
    {
        const std::vector<std::string> lines = Lines(ReadFile(HistoryPath()));
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(lines.empty() ? "" : lines.front() + "\n", HistoryHeaderLine());
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            rows.push_back(SplitHistoryLine(lines[i]));
            EXPECT_EQ(rows.back().size(), HistoryColumnNames().size()) << lines[i];
            rows.back().resize(HistoryColumnNames().size());
        }
        return rows;
    }
    std::string Source(const std::string& name, std::size_t size)
    {
        WriteFile(m_in + "/" + name, PatternBytes(size, static_cast<unsigned>(size) + 3));
        return m_in + "/" + name;
    }

    std::string m_binFolder;
    std::string m_program;
    std::string m_in;
    std::string m_out;
};

using namespace history_column;

TEST_F(RecordedProgram, OneFileGivesOneJsonLineWithTheHashOfTheWrittenFile)
{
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
        const std::string target = m_in + "/../out/" + name + ".encrypt";
        EXPECT_EQ(json.value("target").toString().toStdString(), target);
        EXPECT_EQ(json.value("status").toString(), "ok");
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
    const std::vector<std::string> sources{Source("a.dat", 3000), Source("b.dat", 70000),
                                           m_in + "/missing.dat", Source("c.dat", 0)};
    std::vector<std::string> arguments{"--json",        "--jobs",       "2",  "--cert",
                                       s_recipient.der, "--output-dir", m_out};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const ProcessResult run = RunProgram(m_program, arguments, m_in);
    EXPECT_EQ(run.status, 1);
    // The failure is told on stderr as ever, and is a line of its own on stdout.
    EXPECT_NE(run.err.find("missing.dat"), std::string::npos) << run.err;
    const auto objects = JsonBySource(run.out);
    ASSERT_EQ(Lines(run.out).size(), sources.size()) << run.out;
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
        EXPECT_TRUE(std::regex_match(row[kTime],
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
            << row[kTime];
    }
}

TEST_F(RecordedProgram, RefusedAndFailedRunsAreRecordedAsFailures)
{
    Source("x.dat", 10);
    WriteFile(m_out + "/taken.encrypt", "keep");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* message; // a part of the recorded message
    } cases[] = {
        {"target taken",
         {"--json", "--cert", s_recipient.der, "x.dat", m_out + "/taken.encrypt"},
         1,
         "already exists"},
        {"source missing",
         {"--json", "--cert", s_recipient.der, "nothing.dat", m_out + "/n.encrypt"},
         1,
         "nothing.dat"},
        {"source and certificate missing: the source is told",
         {"--json", "--cert", m_in + "/none.cer", "nothing.dat", m_out + "/b.encrypt"},
         1,
         "nothing.dat"},
        {"certificate missing",
         {"--json", "--cert", m_in + "/none.cer", "x.dat", m_out + "/c.encrypt"},
         1,
         "none.cer"},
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
        ASSERT_EQ(rows.size(), ++recorded);
        EXPECT_EQ(rows.back()[kResult], "feil");
        EXPECT_EQ(rows.back()[kSha], "");
        EXPECT_EQ(rows.back()[kMessage], json.value("message").toString().toStdString());
    }
    EXPECT_EQ(ReadFile(m_out + "/taken.encrypt"), "keep");
}

TEST_F(RecordedProgram, AStoppedRunIsRecordedAsCancelled)
{
    Source("big.dat", std::size_t{3} << 20);
    // Beside the program, so that it keeps the same history; stopped once mid-way.
    const std::string probe = InstallProgram(m_binFolder, PARCELOCK_ENCRYPT_PROBE);
    const ProcessResult run = RunProgram(probe,
                                         {"mid-run", std::to_string(SIGTERM), "--json", "--cert",
                                          s_recipient.der, "big.dat", m_out + "/big.encrypt"},
                                         m_in);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    const auto objects = JsonBySource(run.out);
    ASSERT_EQ(objects.size(), 1u) << run.out;
    EXPECT_EQ(objects.begin()->second.value("status").toString(), "cancelled");
    const auto rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kResult], "avbrutt");
}

TEST_F(RecordedProgram, HistoryZeroInTheSettingsWritesNone)
{
    Source("x.dat", 10);
    WriteFile(m_binFolder + "/Parcelock.INI", "[System]\nHistory=0\n");
    const ProcessResult run =
        RunProgram(m_program, {"--cert", s_recipient.der, "x.dat", m_out + "/x.encrypt"}, m_in);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(m_out + "/x.encrypt"));
    EXPECT_FALSE(fs::exists(HistoryPath()));
}

// A history that cannot be written is said once; the files are still done.
TEST_F(RecordedProgram, AnUnwritableHistoryWarnsOnceAndTheRunSucceeds)
{
    const std::string elsewhere = m_work / "elsewhere.tsv";
    WriteFile(elsewhere, "precious\n");
    fs::create_symlink(elsewhere, HistoryPath());
    const std::vector<std::string> sources{Source("a.dat", 10), Source("b.dat", 20)};
    const ProcessResult run = RunProgram(
        m_program,
        {"--json", "--cert", s_recipient.der, "--output-dir", m_out, sources[0], sources[1]}, m_in);
    EXPECT_EQ(run.status, 0) << run.err;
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

} // namespace
} // namespace parcelock
