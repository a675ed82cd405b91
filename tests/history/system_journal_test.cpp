// The system journal: the datagram's form, a name that tries to forge a line,
// sending to a socket the test listens on, a socket that is missing or full,
// and Journal=0.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "history/history_file.h"
#include "history/system_journal.h"
#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"
#include "tests/support/log_socket.h"
#include "tests/support/test_support.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::TempDir;
using test::WriteFile;

// The optional parts follow the result: Ok gets a target hash, while the other results get an
// English message and a Norwegian reason and leave the hash empty, which the journal writes as
// "sha256=-". The key transport and the recipient list stay unset, so their fields are absent from
// the text until a test fills them in.
RunRecord SampleRecord(RunResult result)
{
    RunRecord record;
    record.time = "2026-12-18T03:04:05+01:00";
    record.result = result;
    record.program = kProgramCommandLine;
    record.source = "/data/lønn.dat";
    record.target = "/data/lønn.dat.encrypt";
    record.sourceSize = 1234;
    record.recipientName = "Banken ASA";
    record.recipientSerial = "0A1B";
    record.recipientFingerprint = std::string(64, 'a');
    if (result == RunResult::Ok) {
        record.targetSha256 = std::string(64, 'b');
    } else {
        record.message = "the disk is full";
        record.reason = "Det er ikke nok ledig plass der målfilen skal lagres.";
    }
    return record;
}

using Listener = test::LogSocket;

TEST(SystemJournal, TheDatagramCarriesTheRecordWithASeverityForItsResult)
{
    // With facility 1 the priority is 8 plus the severity: 8 + 6 (informational) = 14 for a
    // success, 8 + 5 (notice) = 13 for a cancelled run and 8 + 4 (warning) = 12 for a failed one.
    const struct {
        RunResult result;
        const char* priority; // facility user (1) * 8 + severity
        const char* fields;
    } cases[] = {
        {RunResult::Ok, "<14>", "result=ok program=parcelock-encrypt source=\"/data/lønn.dat\""},
        {RunResult::Cancelled, "<13>", "result=cancelled"},
        {RunResult::Failed, "<12>",
         "sha256=- reason=\"the disk is full\" reason_nb=\"Det er ikke nok ledig plass der "
         "målfilen skal lagres.\""},
    };
    // 2026-12-18 03:04:05 in local time, whatever the zone.
    std::tm local{};
    // tm_year counts from 1900, so 126 is 2026, and tm_mon counts from 0, so 11 is December.
    local.tm_year = 126;
    local.tm_mon = 11;
    // A day of one digit, so the expected stamp "Dec  8" also shows the blank that pads it to two
    // places.
    local.tm_mday = 8;
    local.tm_hour = 3;
    local.tm_min = 4;
    local.tm_sec = 5;
    // With -1 mktime itself decides whether summer time applies in the local zone, so turning the
    // result back into local time gives 03:04:05 again.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority);
        // The time and the process number are passed in, which is what lets the header be compared
        // with fixed text.
        const std::string datagram = FormatJournalDatagram(SampleRecord(c.result), when, 4321);
        // rfind with position 0 can match only at the very start, so this is a test for a prefix
        // and does not search the rest.
        EXPECT_EQ(datagram.rfind(std::string(c.priority) + "Dec  8 03:04:05 parcelock[4321]: ", 0),
                  0U)
            << datagram;
        EXPECT_NE(datagram.find(c.fields), std::string::npos) << datagram;
    }
    // The whole text is compared, which fixes the order of the fields and the quoting: paths,
    // names and reasons are quoted, while the serial number and the hashes are bare. An empty
    // reason is still written, as "".
    EXPECT_EQ(FormatJournalText(SampleRecord(RunResult::Ok)),
              "time=2026-12-18T03:04:05+01:00 result=ok program=parcelock-encrypt "
              "source=\"/data/lønn.dat\" target=\"/data/lønn.dat.encrypt\" size=1234 "
              "recipient=\"Banken ASA\" serial=0A1B fingerprint=" +
                  std::string(64, 'a') + " sha256=" + std::string(64, 'b') +
                  " reason=\"\" reason_nb=\"\"");

    // The key transport when known, and every recipient of a run for several.
    RunRecord several = SampleRecord(RunResult::Ok);
    // Setting these two members adds two fields at the end, after reason_nb.
    several.keyTransport = "RSAES-OAEP";
    // The second name holds quotes and has no serial number. The list gives only name and
    // fingerprint for each recipient, and the quotes must come out escaped inside the one quoted
    // value.
    several.recipients = {{"Banken ASA", "0A1B", std::string(64, 'a')},
                          {"Eget \"arkiv\"", "", std::string(64, 'c')}};
    const std::string text = FormatJournalText(several);
    // Compares from the field to the end of the text, so nothing may follow the recipients. If the
    // field were absent, substr would throw on npos and the test would fail.
    EXPECT_EQ(text.substr(text.find(" key_transport=")),
              " key_transport=RSAES-OAEP recipients=\"Banken ASA (" + std::string(64, 'a') +
                  "); Eget \\\"arkiv\\\" (" + std::string(64, 'c') + ")\"");
}

TEST(SystemJournal, ANameCannotForgeALineOrAField)
{
    RunRecord record = SampleRecord(RunResult::Failed);
    // The line break would start a new journal line with a convincing header, and the quote would
    // end the value early so that sha256=evil became a field of its own.
    record.source = "/data/x\nDec  8 03:04:05 parcelock[1]: result=ok \" sha256=evil";
    record.message = "line one\rline two";
    record.reason = "Målfilen «x»\n\" reason=ok";
    const std::string text = FormatJournalText(record);
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    // In the raw string \n and \" are two characters each, a backslash and a letter or quote: the
    // form in which the break and the quote must appear.
    EXPECT_NE(
        text.find(R"(source="/data/x\nDec  8 03:04:05 parcelock[1]: result=ok \" sha256=evil")"),
        std::string::npos)
        << text;
    // The forged fields stay inside the quoted value: the first result and the
    // last hash are the real ones.
    EXPECT_EQ(text.find("result="), text.find("result=failed")) << text;
    // The forged " sha256=evil" also begins with a blank, but the source comes before the real
    // hash, so searching from the end must land on the real field, "-" for a failed run.
    EXPECT_EQ(text.rfind(" sha256="), text.find(" sha256=- reason=")) << text;
    // The Norwegian reason is quoted and escaped as the English one is.
    EXPECT_NE(text.find(R"( reason_nb="Målfilen «x»\n\" reason=ok")"), std::string::npos) << text;
    // " reason=" does not match " reason_nb=", and the forged " reason=ok" stands in the later
    // Norwegian value, so the first match has to be the English reason, with its carriage return
    // escaped.
    EXPECT_EQ(text.find(" reason="), text.find(R"( reason="line one\rline two")")) << text;
}

TEST(SystemJournal, SendsToTheSocketAndSkipsOneThatIsMissingOrFull)
{
    const TempDir dir;
    const Listener listener(dir / "log");
    ASSERT_TRUE(listener.bound()) << std::strerror(errno);

    // SendToJournal takes no time or process number, so the checks below look only at the
    // priority, this process's number and the join between header and text.
    EXPECT_TRUE(SendToJournal(SampleRecord(RunResult::Ok), listener.path()));
    const std::string got = listener.Take();
    EXPECT_EQ(got.rfind("<14>", 0), 0U) << got;
    EXPECT_NE(got.find("parcelock[" + std::to_string(::getpid()) + "]: time="), std::string::npos)
        << got;

    EXPECT_FALSE(SendToJournal(SampleRecord(RunResult::Ok), dir / "missing"));
    // A socket address on Linux has room for 108 bytes of path, so 200 characters cannot be
    // addressed at all. That must give false too, not a shortened path.
    EXPECT_FALSE(SendToJournal(SampleRecord(RunResult::Ok), std::string(200, 'x')));
    // A listener that stops reading never holds a run up: the record is skipped.
    listener.Fill();
    EXPECT_FALSE(SendToJournal(SampleRecord(RunResult::Failed), listener.path()));
}

TEST(SystemJournal, EveryRecordGoesThereUnlessTheSettingsSayJournalZero)
{
    const TempDir dir;
    const Listener listener(dir / "log");
    ASSERT_TRUE(listener.bound()) << std::strerror(errno);
    const std::string settings = dir / "Parcelock.INI";
    SettingsLocation location;
    location.userFile = settings;
    location.logFolder = dir.path().string();

    // The two settings are switched separately, and all four combinations are tried to show that
    // neither turns the other off.
    const struct {
        const char* settingsText;
        bool journal;
        bool history;
    } cases[] = {
        {"", true, true},
        {"[System]\nJournal=0\n", false, true},
        // The journal is the organisation's record, apart from the user's history.
        {"[System]\nHistory=0\n", true, false},
        {"[System]\nJournal=0\nHistory=0\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settingsText);
        // The settings must be written before HistoryPlaceAt, which turns them into the place the
        // run is recorded in.
        WriteFile(settings, c.settingsText);
        // Without this a row with History=0 would find the history file an earlier row wrote.
        std::filesystem::remove(dir / kHistoryFileName);
        HistoryPlace place = HistoryPlaceAt(location);
        EXPECT_EQ(place.journalSocket, c.journal ? kSystemLogSocket : "");
        // The listener stands in for the machine's own log socket. An empty path means that the
        // journal is off, so it is left empty; filling it in would send the record despite
        // Journal=0.
        if (!place.journalSocket.empty()) {
            place.journalSocket = listener.path();
        }
        std::string problem;
        EXPECT_TRUE(RecordRun(place, SampleRecord(RunResult::Ok), problem)) << problem;
        // Take also empties the queue, so a datagram from this row cannot be counted in the next.
        EXPECT_EQ(!listener.Take().empty(), c.journal);
        EXPECT_EQ(ReadIfPresent(dir / kHistoryFileName).has_value(), c.history);
    }
    // A journal that cannot be reached loses the history nothing.
    WriteFile(settings, "");
    HistoryPlace place = HistoryPlaceAt(location);
    place.journalSocket = dir / "missing";
    std::string problem;
    EXPECT_TRUE(RecordRun(place, SampleRecord(RunResult::Ok), problem)) << problem;
    // The last row removed the history file and wrote none, so a file here can only come from the
    // run just recorded.
    EXPECT_TRUE(ReadIfPresent(dir / kHistoryFileName).has_value());
}

} // namespace
} // namespace parcelock
