/*
 * Prints the report of a check and turns it into an exit status. RunCheck has MakeCheckReport
 * gather the facts, builds the whole output as one string, either readable text or a single JSON
 * object, and writes it to stdout in one go. The reasons against a run are then printed one by one
 * through PrintLines, and they also decide the status. The text form escapes values with Shown,
 * while the JSON form relies on JsonString for its quoting.
 */
#include "check_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/printable.h"
#include "check_report.h"
#include "history/run_record.h"
#include "run_support.h"

namespace parcelock::cli {
namespace {

// A value from a file or a certificate: its control characters cannot
// rewrite the screen.
std::string Shown(const std::string& text)
{
    return EscapeControlCharacters(text);
}

// A setting from a file reads "  Key=value (user's, FILE)"; one without a file reads "  Key=value
// (default)", the comma and path being left out.
std::string SettingsText(const CheckReport& report)
{
    std::string out = "settings:\n";
    for (const CheckedSetting& setting : report.settings) {
        out += "  " + setting.key + "=" + Shown(setting.value) + " (" + setting.origin;
        out += setting.file.empty() ? std::string(")\n") : ", " + Shown(setting.file) + ")\n";
    }
    for (const std::string& skipped : report.skippedFiles) {
        out += "settings file skipped: " + Shown(skipped) + "\n";
    }
    return out;
}

std::string RecipientText(const CheckedRecipientFacts& recipient)
{
    std::string out = std::string(recipient.archive ? "archive recipient: " : "recipient: ") +
                      Shown(recipient.source) + "\n";
    // Without a readable certificate the remaining facts are unset, so only the source and the
    // problem are shown.
    if (!recipient.read) {
        return out + "  cannot be read: " + Shown(recipient.problem) + "\n";
    }
    out += "  name:        " + Shown(recipient.name) + "\n";
    out += "  issuer:      " + Shown(recipient.issuer) + "\n";
    out += "  last valid:  " + recipient.lastValidDay + "\n";
    out += "  key:         " + std::to_string(recipient.keyBits) + "-bit RSA\n";
    out += "  key usage:   " + recipient.keyUsage + "\n";
    out += "  fingerprint: " + recipient.fingerprint + "\n";
    out += "  pin state:   " + recipient.pin + "\n";
    for (const std::string& warning : recipient.warnings) {
        out += "  " + Shown(warning) + "\n";
    }
    return out;
}

// Gives only the verdict in its last line, not the reasons themselves; RunCheck prints those after
// it.
std::string ReportText(const CheckReport& report)
{
    std::string out = SettingsText(report);
    for (const CheckedRecipientFacts& recipient : report.recipients) {
        out += RecipientText(recipient);
    }
    out += "content cipher: " + report.contentCipher + "\n";
    if (!report.note.empty()) {
        out += report.note + "\n";
    }
    out += "key transport: " + report.keyTransport + "\n";
    out += "history: " + Shown(report.history) + (report.historyOn ? "\n" : " (off)\n");
    out += "log: " + (report.log.empty() ? std::string("none") : Shown(report.log)) + "\n";
    out += "known recipients: " + Shown(report.knownRecipients) + "\n";
    out += "enforced:" + std::string(report.enforced.empty() ? " nothing\n" : "\n");
    for (const std::string& line : report.enforced) {
        out += "  " + Shown(line) + "\n";
    }
    return out + (report.reasons.empty() ? "a run would go on\n" : "a run would not go on\n");
}

// The opening bracket makes the size 1, so a larger size means that an item is already there and a
// comma is due. An empty list gives "[]", and the items a and b give ["a","b"].
std::string JsonArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (const std::string& item : items) {
        out += (out.size() > 1 ? "," : "") + JsonString(item);
    }
    return out + "]";
}

// The value is put in as it stands, so it must already be JSON: a string through JsonString, a
// number, true, false, null, or a finished array or object. Raw text here would break the
// document.
std::string Field(const char* name, const std::string& json)
{
    return JsonString(name) + ":" + json;
}

std::string SettingsJson(const CheckReport& report)
{
    std::string out = "[";
    for (const CheckedSetting& setting : report.settings) {
        out += out.size() > 1 ? "," : "";
        // A default has no file, which is written as null rather than as an empty string.
        out += "{" + Field("key", JsonString(setting.key)) + "," +
               Field("value", JsonString(setting.value)) + "," +
               Field("origin", JsonString(setting.origin)) + "," +
               Field("file", setting.file.empty() ? "null" : JsonString(setting.file)) + "}";
    }
    return out + "]";
}

// The object has two shapes. An unread certificate gives source, archive and problem; a read one
// gives its facts and no problem field, so a reader can tell them apart by the presence of
// "problem".
std::string RecipientJson(const CheckedRecipientFacts& recipient)
{
    std::string out = "{" + Field("source", JsonString(recipient.source));
    out += "," + Field("archive", recipient.archive ? "true" : "false");
    if (!recipient.read) {
        return out + "," + Field("problem", JsonString(recipient.problem)) + "}";
    }
    out += "," + Field("name", JsonString(recipient.name));
    out += "," + Field("issuer", JsonString(recipient.issuer));
    out += "," + Field("last_valid_day", JsonString(recipient.lastValidDay));
    // Written without quotes, as a JSON number.
    out += "," + Field("key_bits", std::to_string(recipient.keyBits));
    out += "," + Field("key_usage", JsonString(recipient.keyUsage));
    out += "," + Field("fingerprint", JsonString(recipient.fingerprint));
    out += "," + Field("pin", JsonString(recipient.pin));
    return out + "," + Field("warnings", JsonArray(recipient.warnings)) + "}";
}

// The field names and the null, true and false forms are what programs reading the output depend
// on; renaming or dropping one changes that interface.
std::string ReportJson(const CheckReport& report)
{
    std::string out = "{" + Field("settings", SettingsJson(report));
    out += "," + Field("skipped_files", JsonArray(report.skippedFiles));
    // "recipient": the first, as before several could be named.
    std::string recipients;
    for (const CheckedRecipientFacts& recipient : report.recipients) {
        if (!recipients.empty()) {
            recipients += ',';
        }
        recipients += RecipientJson(recipient);
    }
    // Repeats the first entry of the list below it. front() needs at least one recipient in the
    // report.
    out += "," + Field("recipient", RecipientJson(report.recipients.front()));
    out += "," + Field("recipients", "[" + recipients + "]");
    out += "," + Field("content_cipher", JsonString(report.contentCipher));
    out += "," + Field("key_transport", JsonString(report.keyTransport));
    out += "," + Field("note", report.note.empty() ? "null" : JsonString(report.note));
    out += "," + Field("history", JsonString(report.history));
    out += "," + Field("history_on", report.historyOn ? "true" : "false");
    out += "," + Field("log", report.log.empty() ? "null" : JsonString(report.log));
    out += "," + Field("known_recipients", JsonString(report.knownRecipients));
    out += "," + Field("enforced", JsonArray(report.enforced));
    // The same test decides the last line of the text report and the exit status, so the three
    // agree as long as the output can be written.
    out += "," + Field("would_run", report.reasons.empty() ? "true" : "false");
    return out + "," + Field("reasons", JsonArray(report.reasons)) + "}\n";
}

} // namespace

// The --check run from report to exit status. The reasons are printed in both forms, so with JSON
// they appear in the object and again as lines.
int RunCheck(const CommandLine& commandLine, const session::ProgramSetup& setup)
{
    const CheckReport report = MakeCheckReport(commandLine, setup);
    const std::string text = commandLine.json ? ReportJson(report) : ReportText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The text may still sit in the stdio buffer. Flushing now brings a failure to write it out,
    // such as a full disk, to light while the exit status can still report it.
    const bool written = std::fflush(stdout) == 0;
    for (const std::string& reason : report.reasons) {
        PrintLines(reason);
    }
    // Success needs both a flushed report and no reasons; a report that was flushed in full but
    // names one reason still ends with kExitEncryptionFailed, so a script can rely on the status
    // alone.
    return written && report.reasons.empty() ? kExitSuccess : kExitEncryptionFailed;
}

} // namespace parcelock::cli
