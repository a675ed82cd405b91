#pragma once
// One encryption run as both programs record it: a line of the history file
// and, on the command line, a line of --json output. Standard library only.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace parcelock {

inline constexpr char kProgramWindow[] = "parcelock";
inline constexpr char kProgramCommandLine[] = "parcelock-encrypt";

enum class RunResult { Ok, Failed, Cancelled };

// One recipient of a run, for the --json line's list.
struct RecordedRecipient {
    std::string name;        // CN, else O; empty when unknown
    std::string serial;      // upper-case hex; empty when unknown
    std::string fingerprint; // lower-case hex SHA-256 of the DER
};

struct RunRecord {
    std::string time; // ISO 8601 local time with its offset, to the second
    RunResult result = RunResult::Failed;
    std::string program;
    std::string source;                      // absolute
    std::string target;                      // absolute
    std::optional<std::uint64_t> sourceSize; // unknown when the source could not be read
    std::string recipientName;               // CN, else O; empty when unknown
    std::string recipientSerial;             // upper-case hex; empty when unknown
    std::string recipientFingerprint; // lower-case hex SHA-256 of the DER; empty when unknown
    std::string targetSha256;         // lower-case hex; empty unless the target was written
    std::string message;              // the failure's text, without a final line break
    // The key transport's name ("RSAES-OAEP"); empty when not known.
    std::string keyTransport;
    // Every recipient of a run for several, the first one the recipient*
    // fields above name; empty for a run for one.
    std::vector<RecordedRecipient> recipients;
    // What the clerk was told of a failure or a cancel, in Norwegian, chosen
    // by the run's status; empty for a success. The English message stays
    // beside it for support.
    std::string reason;
};

// "2025-12-12T14:03:27+01:00": local time with the offset from UTC.
std::string FormatIsoLocalTime(std::time_t when);

// The history file's words for a result: "ok", "feil", "avbrutt".
const char* HistoryResultWord(RunResult result);
// The --json status: "ok", "failed", "cancelled".
const char* JsonStatusWord(RunResult result);

// The history file's columns, by their place in a line.
namespace history_column {
inline constexpr std::size_t kTime = 0;
inline constexpr std::size_t kResult = 1;
inline constexpr std::size_t kProgram = 2;
inline constexpr std::size_t kSource = 3;
inline constexpr std::size_t kTarget = 4;
inline constexpr std::size_t kSize = 5;
inline constexpr std::size_t kName = 6;
inline constexpr std::size_t kSerial = 7;
inline constexpr std::size_t kSha = 8;
inline constexpr std::size_t kMessage = 9;
inline constexpr std::size_t kFingerprint = 10;
inline constexpr std::size_t kKeyTransport = 11;
inline constexpr std::size_t kRecipients =
    12; // "name (fingerprint)" of each recipient, "; " between them
inline constexpr std::size_t kReason = 13; // RunRecord::reason
inline constexpr std::size_t kCount = 14;
} // namespace history_column

// The history file's columns, in order, and its header line (with its line feed).
const std::vector<std::string>& HistoryColumnNames();
std::string HistoryHeaderLine();
// Whether line (without its line feed) is the header of this version or of an
// earlier one: a file keeps the header it was begun with, and columns are only
// ever added at the end.
bool IsHistoryHeaderLine(const std::string& line);

// A history value as EscapeTabSeparated writes it (a value that a spreadsheet
// would take for a formula after a quote: a real "-" is "'-"); an empty
// value as the unknown marker "-".
std::string EscapeHistoryValue(const std::string& value);
// The reverse; the marker "-" reads as empty. Unknown escapes keep their character.
std::string UnescapeHistoryValue(const std::string& value);

// Each recipient as "name (fingerprint)", "; " between them: the list of a
// run for several, else the one the record names (empty when not known).
std::string RecipientsText(const RunRecord& record);

// One history line with its line feed.
std::string FormatHistoryLine(const RunRecord& record);
// The fields of a history line (without its line feed), unescaped.
std::vector<std::string> SplitHistoryLine(const std::string& line);

// A JSON string literal, quotes included. Control characters, C1 ones
// included, become \u00XX (or their short forms); a byte that is not part of
// well-formed UTF-8 becomes \ufffd; everything else passes as it is.
std::string JsonString(const std::string& value);
// One JSON object with its line feed: source, target, source_base64 and
// target_base64 (the name's bytes, only for a name that is not UTF-8), status,
// size (null when unknown), sha256 (on success), message (on failure),
// recipient, serial and fingerprint (null when unknown; the first recipient),
// recipients (each one's name, serial and fingerprint; only for a run for
// several), key_transport (when set), time and program.
std::string FormatJsonLine(const RunRecord& record);

} // namespace parcelock
