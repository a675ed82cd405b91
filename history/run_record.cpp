/*
 * Turns a finished RunRecord into text: a tab-separated line for the history and a one-line JSON
 * object for scripts, and splits a history line back into its values. The history side depends on
 * position: the names in HistoryColumnNames and the values in FormatHistoryLine must stand in the
 * same order. The JSON side assembles its object by hand, with JsonString quoting the text values.
 * The list of column names is the one thing kept between calls, and it is built once.
 */
#include "history/run_record.h"

#include "base/tab_separated.h"

#include <cstdio>
#include <iterator>

namespace parcelock {
namespace {

constexpr char kUnknown[] = "-";

void AppendHex(std::string& out, unsigned value, int digits)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xF];
    }
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// bytes there are not one (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF; // the bounds of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
    // U+0080.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form of a value under U+0800;
        // after 0xED one above 0x9F would be a surrogate, U+D800 to U+DFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Likewise 0xF0 needs 0x90 or more to reach U+10000, and 0xF4 must stop at 0x8F to stay
        // within U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test must come first: it keeps the reads of the second and later bytes inside the
    // string when a sequence is cut off at its end.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Packs three bytes at a time into 24 bits and writes them as four digits of six bits, with = for
// the digits a short last group cannot fill. "Ma" gives the group 0x4d6100, whose digits 19, 22
// and 4 are T, W and E, so the result is "TWE=".
std::string Base64(const std::string& bytes)
{
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (left > 1) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kDigits[(group >> 18) & 0x3F];
        out += kDigits[(group >> 12) & 0x3F];
        out += left > 1 ? kDigits[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? kDigits[group & 0x3F] : '=';
    }
    return out;
}

// value must already be JSON text (quoted, a number or null), as it is copied unchanged. The comma
// comes first, so the object needs a member before this is called; JsonRecipient and
// FormatJsonLine therefore write their first member by hand.
void AppendJsonField(std::string& out, const char* name, const std::string& value)
{
    out += ',';
    out += JsonString(name);
    out += ':';
    out += value;
}

std::string JsonOrNull(const std::string& value)
{
    return value.empty() ? std::string("null") : JsonString(value);
}

} // namespace

std::string FormatIsoLocalTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    // The sign is taken off before dividing, so that it appears once and both parts are positive.
    // An offset of -12600 seconds becomes 210 minutes and then "-03:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return std::string(stamp, n) + zone;
}

const char* HistoryResultWord(RunResult result)
{
    switch (result) {
    case RunResult::Ok:
        return "ok";
    case RunResult::Cancelled:
        return "avbrutt";
    case RunResult::Failed:
        break;
    }
    return "feil";
}

const char* JsonStatusWord(RunResult result)
{
    switch (result) {
    case RunResult::Ok:
        return "ok";
    case RunResult::Cancelled:
        return "cancelled";
    case RunResult::Failed:
        break;
    }
    return "failed";
}

// FormatHistoryLine lists its values in this same order. A new column belongs at the end, since
// IsHistoryHeaderLine accepts a shorter header only as a leading part of this list.
const std::vector<std::string>& HistoryColumnNames()
{
    static constexpr const char* kNames[] = {
        "tid",           "resultat",        "program",     "kilde",  "mål",
        "størrelse",     "mottaker",        "serienummer", "sha256", "melding",
        "fingeravtrykk", "nøkkeltransport", "mottakere",   "årsak",
    };
    static_assert(std::size(kNames) == history_column::kCount, "a name for every column");
    static const std::vector<std::string> kNameList(std::begin(kNames), std::end(kNames));
    return kNameList;
}

std::string HistoryHeaderLine()
{
    std::string line;
    for (const std::string& name : HistoryColumnNames()) {
        line += line.empty() ? "" : "\t";
        line += name;
    }
    return line + '\n';
}

// A header matches when its names are the leading ones of the list and reach at least kMessage. A
// line with more fields than there are names is refused before names[column] could read past the
// end.
bool IsHistoryHeaderLine(const std::string& line)
{
    const std::vector<std::string>& names = HistoryColumnNames();
    std::size_t column = 0;
    for (const std::string_view field : SplitTabs(line)) {
        if (column == names.size() || field != names[column]) {
            return false;
        }
        ++column;
    }
    // The first columns have been there from the start.
    return column > history_column::kMessage;
}

std::string EscapeHistoryValue(const std::string& value)
{
    return value.empty() ? std::string(kUnknown) : EscapeTabSeparated(value);
}

std::string UnescapeHistoryValue(const std::string& value)
{
    return value == kUnknown ? std::string() : UnescapeTabSeparated(value);
}

// Gives "name (fingerprint)" for each recipient, joined by "; ". A record without a list is
// treated as a list of one, made from its single recipient fields; without a fingerprint there
// either, the text is empty and the history shows "-".
std::string RecipientsText(const RunRecord& record)
{
    std::vector<RecordedRecipient> one;
    if (record.recipients.empty() && !record.recipientFingerprint.empty()) {
        one.push_back({record.recipientName, record.recipientSerial, record.recipientFingerprint});
    }
    std::string field;
    for (const RecordedRecipient& recipient : record.recipients.empty() ? one : record.recipients) {
        if (!field.empty()) {
            field += "; ";
        }
        field += recipient.name;
        field += " (";
        field += recipient.fingerprint;
        field += ')';
    }
    return field;
}

// Position alone ties a value to its column. An unknown size goes in as an empty string and comes
// out as "-", distinct from the "0" of an empty source.
std::string FormatHistoryLine(const RunRecord& record)
{
    const std::string fields[] = {
        record.time,
        HistoryResultWord(record.result),
        record.program,
        record.source,
        record.target,
        record.sourceSize ? std::to_string(*record.sourceSize) : std::string(),
        record.recipientName,
        record.recipientSerial,
        record.targetSha256,
        record.message,
        record.recipientFingerprint,
        record.keyTransport,
        RecipientsText(record),
        record.reason,
    };
    std::string line;
    for (const std::string& field : fields) {
        // The line is empty just before the first column: even an empty time is written as "-", so
        // the second column still gets its tab.
        line += line.empty() ? "" : "\t";
        line += EscapeHistoryValue(field);
    }
    return line + '\n';
}

// The result has as many values as the line had columns, so a caller must check the size before it
// indexes a line with fewer columns.
std::vector<std::string> SplitHistoryLine(const std::string& line)
{
    std::vector<std::string> fields;
    for (const std::string_view field : SplitTabs(line)) {
        fields.push_back(UnescapeHistoryValue(std::string(field)));
    }
    return fields;
}

// The result includes the quotes and is valid UTF-8 whatever bytes value holds. Line breaks come
// out as escapes, so the text stays on one line; the system journal relies on this too.
std::string JsonString(const std::string& value)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            // A byte that is not part of well-formed UTF-8 would make the
            // whole line unreadable to a JSON parser: it stands as U+FFFD.
            const std::size_t length = Utf8SequenceLength(value, i);
            if (length == 0) {
                out += "\\ufffd";
            } else if (length == 2 && c == 0xC2 &&
                       static_cast<unsigned char>(value[i + 1]) < 0xA0) {
                // A C1 control (U+0080..U+009F), which a terminal may obey.
                out += "\\u00";
                AppendHex(out, static_cast<unsigned char>(value[i + 1]), 2);
            } else {
                out += value.substr(i, length);
            }
            // A bad byte is skipped alone, so that a good character right after it survives: E2 41
            // gives one U+FFFD and then A.
            i += length == 0 ? 1 : length;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                AppendHex(out, c, 2);
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out + '"';
}

namespace {

std::string JsonRecipient(const RecordedRecipient& recipient)
{
    std::string out = "{";
    out += JsonString("name");
    out += ':';
    out += JsonOrNull(recipient.name);
    AppendJsonField(out, "serial", JsonOrNull(recipient.serial));
    AppendJsonField(out, "fingerprint", JsonOrNull(recipient.fingerprint));
    return out + '}';
}

std::string JsonRecipients(const std::vector<RecordedRecipient>& recipients)
{
    std::string out = "[";
    for (const RecordedRecipient& recipient : recipients) {
        if (out.size() > 1) {
            out += ',';
        }
        out += JsonRecipient(recipient);
    }
    return out + ']';
}

} // namespace

// A run that went well carries sha256; any other carries message, with message_nb when there is a
// reason. Missing single recipient values stand as null, while recipients and key_transport are
// left out when empty, so a reader must allow for both.
std::string FormatJsonLine(const RunRecord& record)
{
    std::string out = "{";
    out += JsonString("source") + ':' + JsonString(record.source);
    AppendJsonField(out, "target", JsonString(record.target));
    // A name that is not UTF-8 shows its stray bytes as U+FFFD; its bytes
    // themselves come beside it, so that a script can find the file.
    if (!IsUtf8(record.source)) {
        AppendJsonField(out, "source_base64", JsonString(Base64(record.source)));
    }
    if (!IsUtf8(record.target)) {
        AppendJsonField(out, "target_base64", JsonString(Base64(record.target)));
    }
    AppendJsonField(out, "status", JsonString(JsonStatusWord(record.result)));
    AppendJsonField(out, "size", record.sourceSize ? std::to_string(*record.sourceSize) : "null");
    if (record.result == RunResult::Ok) {
        AppendJsonField(out, "sha256", JsonString(record.targetSha256));
    } else {
        AppendJsonField(out, "message", JsonString(record.message));
        if (!record.reason.empty()) {
            AppendJsonField(out, "message_nb", JsonString(record.reason));
        }
    }
    AppendJsonField(out, "recipient", JsonOrNull(record.recipientName));
    AppendJsonField(out, "serial", JsonOrNull(record.recipientSerial));
    AppendJsonField(out, "fingerprint", JsonOrNull(record.recipientFingerprint));
    if (!record.recipients.empty()) {
        AppendJsonField(out, "recipients", JsonRecipients(record.recipients));
    }
    if (!record.keyTransport.empty()) {
        AppendJsonField(out, "key_transport", JsonString(record.keyTransport));
    }
    AppendJsonField(out, "time", JsonString(record.time));
    AppendJsonField(out, "program", JsonString(record.program));
    return out + "}\n";
}

} // namespace parcelock
