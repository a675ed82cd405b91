// The history line and the --json line of a run: escaping, the columns, the
// local time with its offset, and JSON that a parser accepts field by field.

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include "base/tab_separated.h"
#include "history/run_record.h"

namespace parcelock {
namespace {

// Checks the two text forms of a RunRecord, the tab-separated history line and the JSON line,
// mostly by writing a record and reading it back. SampleRecord gives the record tests a filled
// record, with a hash on success and a message and reason otherwise, and they change the fields
// they are about. History lines are read back through SplitHistoryLine or SplitTabs, JSON lines
// through Qt's parser in ParseJsonLine. The escaping of single values is tested on its own from
// tables. The time test changes TZ for the whole process through ZoneGuard, so no other thread
// should read local time meanwhile.
RunRecord SampleRecord(RunResult result)
{
    RunRecord record;
    record.time = "2025-12-12T14:03:27+01:00";
    record.result = result;
    record.program = kProgramCommandLine;
    record.source = "/data/betaling 12.12.dat";
    record.target = "/data/betaling 12.12.dat.encrypt";
    // This is 5 * 2^30; cut to 32 bits it would come out as 1073741824, so a narrow conversion on
    // the way shows up in the tests.
    record.sourceSize = 5368709120; // past 32 bits
    record.recipientName = "Banken ASA";
    record.recipientSerial = "0A1B2C";
    record.recipientFingerprint = std::string(64, 'e');
    if (result == RunResult::Ok) {
        record.targetSha256 = std::string(64, 'a');
    } else {
        // The line break inside makes the failed and cancelled samples test escaping too: written
        // raw, it would split the history line in two.
        record.message = "Error reading file.\nNo space left on device";
        record.reason = "Det er ikke nok ledig plass der målfilen skal lagres.";
    }
    return record;
}

// Holds a raw value and its form in the file. Both directions are tested, so a new case must be
// one that reads back to exactly the same value.
struct EscapeCase {
    const char* name;
    std::string value;
    std::string escaped;
};

// An empty value is written as a dash, so a real dash gets a quote in front, as does text that
// starts like a formula. A value that is already a quote and a dash gets one more quote; without
// it, it would read back as a plain dash. Backslashes are doubled, so that a backslash followed by
// the letter n is not read back as a line feed.
TEST(HistoryValue, EscapesSeparatorsAndBreaksAndReadsBack)
{
    const EscapeCase cases[] = {
        {"plain", "betaling.dat", "betaling.dat"},
        {"empty is unknown", "", "-"},
        {"tab", "a\tb", "a\\tb"},
        {"line feed", "line\nnext", "line\\nnext"},
        {"carriage return", "a\r\nb", "a\\r\\nb"},
        {"backslash", "C:\\Data\\x", "C:\\\\Data\\\\x"},
        {"backslash before n", "\\n", "\\\\n"},
        {"trailing backslash", "x\\", "x\\\\"},
        {"Norwegian letters", "Ærlig østers på ål", "Ærlig østers på ål"},
        {"other control characters stay", std::string("a\x1b[0m\x01", 6), "a\x1b[0m\x01"},
        {"a real dash is no unknown", "-", "'-"},
        {"a quoted dash", "'-", "''-"},
        {"a dash that starts a value", "-x", "'-x"},
        {"formula", "=1+1", "'=1+1"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeHistoryValue(c.value), c.escaped);
        EXPECT_EQ(UnescapeHistoryValue(c.escaped), c.value);
        // A raw tab would start a new field and a raw line break a new record, so neither may be
        // left in the escaped form.
        EXPECT_EQ(c.escaped.find_first_of("\t\r\n"), std::string::npos);
    }
}

TEST(HistoryLine, HoldsOneEscapedFieldPerColumn)
{
    for (const RunResult result : {RunResult::Ok, RunResult::Failed, RunResult::Cancelled}) {
        RunRecord record = SampleRecord(result);
        record.source = "/data/tab\there/new\nline\\x.dat";
        const std::string line = FormatHistoryLine(record);
        // This must stop the test on failure, since back() and size() - 1 below need at least one
        // character.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line only";

        // The closing line break ends the record and is no part of the last field, so it is cut
        // off before the split.
        const std::vector<std::string> fields = SplitHistoryLine(line.substr(0, line.size() - 1));
        ASSERT_EQ(fields.size(), HistoryColumnNames().size());
        // The order is that of the columns. Split values come back unescaped, so the source has
        // its raw tab and line break again, and an unknown value, such as the hash of a failed
        // run, comes back as an empty string. The recipients column is filled from the single
        // recipient's name and fingerprint, as the sample has no list.
        const std::vector<std::string> expected{
            record.time,
            HistoryResultWord(result),
            record.program,
            record.source,
            record.target,
            "5368709120",
            record.recipientName,
            record.recipientSerial,
            record.targetSha256,
            record.message,
            record.recipientFingerprint,
            record.keyTransport,
            "Banken ASA (" + record.recipientFingerprint + ")",
            record.reason,
        };
        EXPECT_EQ(fields, expected);
    }
}

// The last two columns name the key transport and every recipient with its
// fingerprint, whether the run was for one, for several, or for none known.
TEST(HistoryLine, NamesTheKeyTransportAndEveryRecipient)
{
    const std::string alpha(64, 'a');
    const std::string beta(64, 'b');
    const struct {
        const char* name;
        // When this is empty, the column is built from the record's own name and fingerprint. In
        // the case where none is known the name is still set, but the empty fingerprint alone
        // leaves the column empty.
        std::vector<RecordedRecipient> several;
        std::string fingerprint; // the first recipient's
        std::string recipients;  // the column as read back
    } cases[] = {
        {"one", {}, alpha, "Banken ASA (" + alpha + ")"},
        {"none known", {}, "", ""},
        {"several",
         {{"Banken ASA", "01", alpha}, {"Eget arkiv", "02", beta}},
         alpha,
         "Banken ASA (" + alpha + "); Eget arkiv (" + beta + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord record = SampleRecord(RunResult::Ok);
        record.keyTransport = "RSAES-OAEP";
        record.recipientFingerprint = c.fingerprint;
        record.recipients = c.several;
        const std::string line = FormatHistoryLine(record);
        const std::vector<std::string> fields = SplitHistoryLine(line.substr(0, line.size() - 1));
        ASSERT_EQ(fields.size(), HistoryColumnNames().size());
        EXPECT_EQ(fields[history_column::kKeyTransport], "RSAES-OAEP");
        EXPECT_EQ(fields[history_column::kRecipients], c.recipients);
    }
}

// A spreadsheet that opens the history finds no formula in it: a name or a
// target that would be one is written as text, and reads back as it was.
TEST(HistoryLine, NoValueStartsAFormula)
{
    RunRecord record = SampleRecord(RunResult::Failed);
    record.source = "/data/x.dat";
    record.target = "=1+1";
    record.recipientName = "=HYPERLINK(\"http://x\";\"Klikk her\")";
    // A serial that really is a dash, beside a fingerprint that is unknown: the file has '- for
    // the first and - for the second, and they read back as a dash and as an empty string.
    record.recipientSerial = "-";
    record.message = "@SUM(A1)";
    record.recipientFingerprint.clear();
    const std::string line = FormatHistoryLine(record);
    const std::string_view fields(line.data(), line.size() - 1);
    std::vector<std::string> raw;
    // Splits at the tabs without undoing the escapes, because the check is on the text a
    // spreadsheet would see. SplitHistoryLine would already have taken the protecting quotes away.
    for (const std::string_view field : SplitTabs(fields)) {
        raw.emplace_back(field);
    }
    ASSERT_EQ(raw.size(), HistoryColumnNames().size()) << line;
    for (const std::string& field : raw) {
        // A lone dash is the mark for unknown and is let through. For other fields, a result of 0
        // from find_first_of means that the very first character is one that could start a
        // formula; the same characters further in do no harm.
        EXPECT_TRUE(field == "-" || field.find_first_of("=+-@") != 0) << field;
    }
    EXPECT_EQ(raw[history_column::kSerial], "'-");
    EXPECT_EQ(raw[history_column::kFingerprint], "-");
    const std::vector<std::string> back = SplitHistoryLine(std::string(fields));
    EXPECT_EQ(back[history_column::kTarget], record.target);
    EXPECT_EQ(back[history_column::kName], record.recipientName);
    EXPECT_EQ(back[history_column::kSerial], "-");
    EXPECT_EQ(back[history_column::kMessage], record.message);
    EXPECT_EQ(back[history_column::kFingerprint], "");
}

// The header names 14 columns in the same order as the values expected in
// HoldsOneEscapedFieldPerColumn, so adding or moving a column means changing both.
TEST(HistoryLine, ResultWordsAndHeader)
{
    EXPECT_STREQ(HistoryResultWord(RunResult::Ok), "ok");
    EXPECT_STREQ(HistoryResultWord(RunResult::Failed), "feil");
    EXPECT_STREQ(HistoryResultWord(RunResult::Cancelled), "avbrutt");
    EXPECT_EQ(HistoryHeaderLine(), "tid\tresultat\tprogram\tkilde\tmål\tstørrelse\tmottaker\t"
                                   "serienummer\tsha256\tmelding\tfingeravtrykk\t"
                                   "nøkkeltransport\tmottakere\tårsak\n");
}

TEST(HistoryLine, UnknownValuesStandAsDash)
{
    RunRecord record = SampleRecord(RunResult::Failed);
    record.recipientName.clear();
    record.recipientSerial.clear();
    record.recipientFingerprint.clear();
    record.reason.clear();
    const std::string line = FormatHistoryLine(record);
    // The sample is of a failed run and so has no hash, which puts three unknown values side by
    // side.
    EXPECT_NE(line.find("\t-\t-\t-\t"), std::string::npos) << line; // name, serial, sha256
    EXPECT_EQ(line.substr(line.size() - 3), "\t-\n");               // the reason
    // The view is made before the cut: substr on the string itself would give a temporary, and the
    // views in raw would point into it after it was gone.
    const std::vector<std::string_view> raw =
        SplitTabs(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_EQ(raw.size(), HistoryColumnNames().size());
    EXPECT_EQ(raw[history_column::kFingerprint], "-");
    EXPECT_EQ(raw[history_column::kRecipients], "-");
}

// The literal includes the surrounding quotes, as JsonString returns them too.
struct JsonStringCase {
    const char* name;
    std::string value;
    std::string literal;
};

TEST(JsonText, EscapesWhatJsonRequires)
{
    // Some literals are split in two because a hex escape takes in each hex digit that follows:
    // \x9b directly before 2J would be read as \x9b2. The explicit length of 4 keeps the NUL at
    // the end of the control characters.
    const JsonStringCase cases[] = {
        {"plain", "abc", "\"abc\""},
        {"quote and backslash", "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
        {"short forms", "\t\n\r", "\"\\t\\n\\r\""},
        {"other control characters", std::string("\x01\x1b\x1f\0", 4),
         "\"\\u0001\\u001b\\u001f\\u0000\""},
        {"UTF-8 passes", "mål/Ærlig €😀", "\"mål/Ærlig €😀\""},
        {"C1 controls",
         "\xc2\x9b"
         "2J\xc2\x80\xc2\xa0",
         "\"\\u009b2J\\u0080\xc2\xa0\""},
        {"a stray byte",
         "a\xff"
         "b",
         "\"a\\ufffdb\""},
        {"a cut sequence", "\xc3", "\"\\ufffd\""},
        {"an overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"a surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const JsonStringCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonString(c.value), c.literal);
        // A parser reads it back as one string.
        const QByteArray document = QByteArray::fromStdString("[" + c.literal + "]");
        QJsonParseError error{};
        // The parser expects an array or an object at the top level, which is why the literal was
        // put in brackets.
        QJsonDocument::fromJson(document, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    }
}

// Uses EXPECT throughout, since ASSERT cannot be used in a function that returns a value. A line
// that does not parse is therefore reported here, and the caller goes on with an empty object. The
// line must not be empty, as back() is called on it at once.
QJsonObject ParseJsonLine(const std::string& line)
{
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << line;
    EXPECT_TRUE(document.isObject()) << line;
    return document.object();
}

TEST(JsonLine, SuccessCarriesTheHashAndNoMessage)
{
    RunRecord record = SampleRecord(RunResult::Ok);
    // Puts a quote, a tab, a control character and a letter outside ASCII in one path; the parsed
    // value must equal the original bytes.
    record.source = "/data/\"quoted\"\ttab\x01/ønske.dat";
    const QJsonObject json = ParseJsonLine(FormatJsonLine(record));
    EXPECT_EQ(json.value("source").toString().toStdString(), record.source);
    EXPECT_EQ(json.value("target").toString().toStdString(), record.target);
    EXPECT_EQ(json.value("status").toString(), "ok");
    // Read with toInteger because the value does not fit in the int that toInt returns.
    EXPECT_EQ(json.value("size").toInteger(), 5368709120);
    EXPECT_EQ(json.value("sha256").toString().toStdString(), record.targetSha256);
    // A field that does not apply to the result is left out altogether. An unknown size, serial or
    // fingerprint is instead present as null, so a reader can tell the two apart.
    EXPECT_FALSE(json.contains("message"));
    EXPECT_EQ(json.value("recipient").toString(), "Banken ASA");
    EXPECT_EQ(json.value("serial").toString(), "0A1B2C");
    EXPECT_EQ(json.value("fingerprint").toString().toStdString(), record.recipientFingerprint);
    EXPECT_EQ(json.value("time").toString().toStdString(), record.time);
    EXPECT_EQ(json.value("program").toString(), "parcelock-encrypt");
}

// A run for several recipients lists them all, in order, beside the first
// one's fields; a run for one has no list, as before.
TEST(JsonLine, SeveralRecipientsAreListed)
{
    RunRecord record = SampleRecord(RunResult::Ok);
    // The sample does have a recipient, but only in the single fields; it is the list being empty
    // that leaves the key out.
    EXPECT_FALSE(ParseJsonLine(FormatJsonLine(record)).contains("recipients"));

    // The first entry repeats the sample's own recipient, which the comparison of history lines
    // below depends on. The second has quotes in its name and no serial.
    record.recipients = {{"Banken ASA", "0A1B2C", std::string(64, 'e')},
                         {"Kari \"K\" Nordmann", "", std::string(64, 'f')}};
    const QJsonObject json = ParseJsonLine(FormatJsonLine(record));
    EXPECT_EQ(json.value("fingerprint").toString().toStdString(), record.recipientFingerprint);
    const QJsonArray listed = json.value("recipients").toArray();
    // Stops the test on a wrong count, because the loop uses the same index for the parsed list
    // and for record.recipients.
    ASSERT_EQ(listed.size(), 2);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const RecordedRecipient& expected = record.recipients[static_cast<std::size_t>(i)];
        const QJsonObject entry = listed[i].toObject();
        EXPECT_EQ(entry.value("name").toString().toStdString(), expected.name);
        EXPECT_EQ(entry.value("fingerprint").toString().toStdString(), expected.fingerprint);
    }
    EXPECT_EQ(listed[0].toObject().value("serial").toString(), "0A1B2C");
    EXPECT_TRUE(listed[1].toObject().value("serial").isNull()) << "an unknown serial is null";
    // The history line is the one of a run for the first recipient but for
    // the column that lists them all.
    RunRecord first = record;
    first.recipients.clear();
    std::vector<std::string> several = SplitHistoryLine(FormatHistoryLine(record));
    std::vector<std::string> one = SplitHistoryLine(FormatHistoryLine(first));
    ASSERT_EQ(several.size(), one.size());
    EXPECT_NE(several[history_column::kRecipients].find("Kari \"K\" Nordmann"), std::string::npos);
    // This column is meant to differ, so it is taken out of both before the rest is compared. The
    // check that the sizes are equal comes first, so that one offset fits both lines.
    several.erase(several.begin() + history_column::kRecipients);
    one.erase(one.begin() + history_column::kRecipients);
    EXPECT_EQ(several, one);
}

// The Norwegian reason comes beside the engine's text, as in the history file.
TEST(JsonLine, FailureAndCancelCarryTheMessageAndNoHash)
{
    const struct {
        RunResult result;
        const char* status;
    } cases[] = {{RunResult::Failed, "failed"}, {RunResult::Cancelled, "cancelled"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        RunRecord record = SampleRecord(c.result);
        record.recipientFingerprint.clear();
        const QJsonObject json = ParseJsonLine(FormatJsonLine(record));
        EXPECT_EQ(json.value("status").toString(), c.status);
        EXPECT_EQ(json.value("message").toString().toStdString(), record.message);
        EXPECT_EQ(json.value("message_nb").toString().toStdString(), record.reason);
        EXPECT_FALSE(json.contains("sha256"));
        // With an empty reason the key disappears rather than holding an empty string. The json
        // object above was parsed before this change and still belongs to the record with a
        // reason.
        record.reason.clear();
        EXPECT_FALSE(ParseJsonLine(FormatJsonLine(record)).contains("message_nb"));
        // This also shows that the key is present: value() gives Undefined for a missing key, and
        // isNull() is false for that.
        EXPECT_TRUE(json.value("fingerprint").isNull());
    }
}

// A name that is not UTF-8 shows as U+FFFD for display, and its bytes come in
// base64 beside it, so that two such names stay apart and a script finds the
// file. A UTF-8 name, C1 controls included, needs no such field.
TEST(JsonLine, ANameThatIsNotUtf8CarriesItsBytes)
{
    // The names that need base64 include lengths of 3, 4 and 8 bytes, which end in no, two and one
    // padding characters, so each way of ending the encoding is covered.
    const struct {
        const char* name;
        std::string source;
        std::string target;
    } cases[] = {
        {"both UTF-8", "/data/ønske.dat", "/data/ønske.dat.encrypt"},
        {"a C1 control is UTF-8", "/data/a\xc2\x9b.dat", "/data/a.encrypt"},
        {"a Latin-1 source", "/data/inv\xff", "/data/out.encrypt"},
        {"a Latin-1 target", "/data/in.dat", "/data/inv\xfe.encrypt"},
        {"both, of every length", "/x\xe5", "/xy\xe5"},
        {"a cut sequence", "/data/\xe2\x82", "/data/\xc3"},
        {"a surrogate", "/data/\xed\xa0\x80", "/data/t.encrypt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord record = SampleRecord(RunResult::Ok);
        record.source = c.source;
        record.target = c.target;
        const QJsonObject json = ParseJsonLine(FormatJsonLine(record));
        for (const auto& [field, name] : {std::pair{"source", &c.source}, {"target", &c.target}}) {
            SCOPED_TRACE(field);
            const QString bytesField = QString(field) + "_base64";
            // Decoding to QString replaces invalid bytes with U+FFFD, so only valid UTF-8 survives
            // the round trip. A name ending in \xff comes back ending in \xef\xbf\xbd and compares
            // as different.
            const bool utf8 = QString::fromStdString(*name).toStdString() == *name;
            EXPECT_EQ(json.contains(bytesField), !utf8);
            if (!utf8) {
                // By default fromBase64 skips characters that do not belong. With this option it
                // gives an empty result instead, so malformed output fails the comparison with the
                // name.
                const QByteArray bytes =
                    QByteArray::fromBase64(json.value(bytesField).toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
                EXPECT_EQ(bytes.toStdString(), *name);
                EXPECT_NE(json.value(field).toString().indexOf(QChar(0xfffd)), -1);
            }
        }
    }
}

// A source that could not be measured has no size: "-" and null, never 0.
TEST(HistoryLine, UnknownSizeIsNotZero)
{
    RunRecord record = SampleRecord(RunResult::Failed);
    record.sourceSize.reset();
    // The end of the target and the recipient's name pin the match to the size column; a dash
    // alone could be found in another one.
    EXPECT_NE(FormatHistoryLine(record).find(".encrypt\t-\tBanken ASA\t"), std::string::npos)
        << FormatHistoryLine(record);
    const QJsonObject json = ParseJsonLine(FormatJsonLine(record));
    ASSERT_TRUE(json.contains("size"));
    EXPECT_TRUE(json.value("size").isNull());

    record.sourceSize = 0; // an empty file is known to be 0 bytes
    EXPECT_NE(FormatHistoryLine(record).find(".encrypt\t0\tBanken ASA\t"), std::string::npos);
    // The default of -1 matters: without it, toInt() would give 0 for a null or missing size as
    // well, and the test would pass on the very mix-up it is there to find.
    EXPECT_EQ(ParseJsonLine(FormatJsonLine(record)).value("size").toInt(-1), 0);
}

// Sets TZ for the test's time and puts it back after.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            // The text is copied before TZ is set, since the pointer from getenv may no longer be
            // valid after setenv.
            m_old = old;
            m_had = true;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A TZ that was not set is removed again rather than set to an empty string, which the C
    // library may treat as a different zone. The last tzset makes the library take up the restored
    // value.
    ~ZoneGuard()
    {
        if (m_had) {
            ::setenv("TZ", m_old.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore TZ a second time when it went out of scope, possibly over a zone set in
    // between.
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::string m_old;
    bool m_had = false;
};

// In a POSIX TZ string the sign is the reverse of the ISO offset: CET-1 lies one hour east and is
// written +01:00, EST5 five hours west and is written -05:00. Names that contain digits or signs
// need the angle brackets.
TEST(IsoLocalTime, GivesTheOffsetOfTheZoneAtThatTime)
{
    constexpr std::time_t kWinter = 1765544607; // 2025-12-12 13:03:27 UTC
    constexpr std::time_t kSummer = 1751374800; // 2025-07-01 13:00:00 UTC
    // The first two cases share a zone, so the offset has to come from the instant given: 13:03:27
    // UTC becomes 14:03:27 in winter, and 13:00:00 becomes 15:00:00 in summer. The half-hour zones
    // test the minutes on both sides of zero. At -9:30 the offset is -34200 seconds, where the
    // sign must appear once, before the hours, and not again before the 30.
    const struct {
        const char* zone;
        std::time_t when;
        const char* text;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, "2025-12-12T14:03:27+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, "2025-07-01T15:00:00+02:00"},
        {"UTC0", kWinter, "2025-12-12T13:03:27+00:00"},
        {"EST5", kWinter, "2025-12-12T08:03:27-05:00"},
        {"<+0530>-5:30", kWinter, "2025-12-12T18:33:27+05:30"},
        {"<-0930>9:30", kWinter, "2025-12-12T03:33:27-09:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // Lives for one turn of the loop, so TZ is put back before the next case sets its own.
        const ZoneGuard zone(c.zone);
        EXPECT_EQ(FormatIsoLocalTime(c.when), c.text);
    }
}

} // namespace
} // namespace parcelock
