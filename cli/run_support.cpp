/*
 * Turns the command line and the session's setup into the choices, answers and checked recipients
 * of a run, and gives messages their way to stderr. PrintLines splits a text, PrintError passes
 * each piece through Prefixed, and WriteError sends it out. EnforcementAllows and
 * DefaultsMayBeUsed print their own refusals, so on false a caller only has to stop. Both belong
 * before CheckRecipients, which loads the certificates.
 */
#include "run_support.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "base/printable.h"
#include "session/certificate_warnings.h"
#include "session/enforced_choices.h"
#include "settings/content_cipher_setting.h"
#include "settings/key_transport_setting.h"

namespace parcelock::cli {

void WriteError(const std::string& text)
{
    // The results are ignored: a message that cannot be written changes neither the run nor its
    // exit status.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string AsLine(std::string text)
{
    if (text.empty()) {
        text = "Encryption failed.";
    }
    // back() needs a character to look at, which the replacement of empty text above ensures. "a"
    // gains a line feed, "a\n" stays as it is.
    if (text.back() != '\n') {
        text += '\n';
    }
    return text;
}

std::string Prefixed(const std::string& text)
{
    // Messages name files, whose names may hold escape sequences or line
    // breaks: escaped, the message is one line that cannot rewrite the screen.
    return std::string(kProgramName) + ": " + EscapeMessageLine(AsLine(text));
}

void PrintError(const std::string& text)
{
    WriteError(Prefixed(text));
}

void PrintLines(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        PrintError(text.substr(start, stop - start));
        start = stop + 1;
    }
}

bool CipherFromSettings(const session::ProgramSetup& setup,
                        std::optional<ContentCipherKind>& cipher, std::string& error)
{
    // An empty kind means the setting's value names no cipher. The caller's cipher is then left as
    // it was, and only error is set.
    if (!setup.cipher.kind) {
        error = UnknownContentCipherText(setup.cipher);
        return false;
    }
    cipher = setup.cipher.kind;
    return true;
}

bool KeyTransportFromSettings(const session::ProgramSetup& setup,
                              std::optional<KeyTransport>& transport, std::string& error)
{
    if (!setup.keyTransport.kind) {
        error = UnknownKeyTransportText(setup.keyTransport);
        return false;
    }
    transport = setup.keyTransport.kind;
    return true;
}

session::RunControl ChoicesOf(const CommandLine& commandLine)
{
    session::RunControl control;
    // EnforcementAllows judges by these same values, so a cipher or key transport that was not
    // given is checked as its default rather than passed over.
    control.cipher = commandLine.cipher.value_or(ContentCipherKind::TripleDesCbc);
    control.keyTransport = commandLine.keyTransport.value_or(KeyTransport::RsaPkcs1v15);
    return control;
}

bool EnforcementAllows(const session::ProgramSetup& setup, const CommandLine& commandLine)
{
    const session::RunControl choices = ChoicesOf(commandLine);
    std::optional<session::Refusal> refusal =
        session::ChoicesRefusal(setup, {choices.cipher, choices.keyTransport});
    // A refused choice goes first: the --cert message appears only when ChoicesRefusal found
    // nothing, so one run gets one reason.
    if (!refusal && !setup.enforcement.allowUserRecipient && !commandLine.certificateFile.empty()) {
        PrintError(session::UserRecipientRefusedText(setup.enforcement, "--cert"));
        return false;
    }
    if (refusal) {
        PrintLines(refusal->result.message);
        return false;
    }
    return true;
}

void PrintDefaultsWarnings(const session::ProgramSetup& setup, bool quiet)
{
    if (quiet) {
        return;
    }
    for (const std::string& warning : setup.unknownDefaults) {
        PrintError("warning: " + warning);
    }
}

std::string SkippedSettingsText(const SkippedSettingsFile& skipped)
{
    // The result already carries the program's name and its line feed, so it goes to WriteError;
    // PrintError would add the name a second time.
    return Prefixed("settings file " + skipped.path + " skipped: " + SkipReasonText(skipped));
}

session::Answers AnswersOf(const CommandLine& commandLine, session::ReplaceAnswer force)
{
    session::Answers answers;
    // The caller decides how far --force reaches by the value it passes in; without the option the
    // answer is No.
    answers.replace = commandLine.force ? force : session::ReplaceAnswer::No;
    answers.acceptRecipient = commandLine.acceptNewRecipient;
    answers.useOutsideDates = true;
    return answers;
}

bool DefaultsMayBeUsed(session::Session& session, const std::vector<session::Job>& jobs,
                       KeyTransport transport)
{
    const std::optional<session::Refusal> refusal = session.CheckDefaults();
    if (!refusal) {
        return true;
    }
    PrintLines(refusal->result.message);
    session.RefuseJobs(jobs, nullptr, *refusal, transport);
    return false;
}

namespace {

// A settings file passed over could have named another recipient.
void WarnOfSkippedSettings(const session::ProgramSetup& setup, const CommandLine& commandLine)
{
    if (commandLine.quiet || !commandLine.certificateFiles.empty()) {
        return;
    }
    for (const SkippedSettingsFile& skipped : setup.skippedFiles) {
        WriteError(SkippedSettingsText(skipped));
    }
}

} // namespace

std::vector<RecipientSource> RecipientSources(const CommandLine& commandLine,
                                              const session::ProgramSetup& setup)
{
    std::vector<RecipientSource> sources;
    sources.reserve(commandLine.certificateFiles.size() + 2);
    for (const std::string& certificate : commandLine.certificateFiles) {
        sources.push_back({certificate, setup.currentDirectory});
    }
    // This test has to come before the archive copy is added. Otherwise the archive alone would
    // fill the list, and the settings' certificate or discovery would be dropped. Without --cert
    // but with an archive the list has two entries; with two --cert and an archive it has three.
    if (sources.empty()) {
        sources.push_back({setup.certificateSetting, setup.currentDirectory});
    }
    if (std::optional<RecipientSource> archive = session::ArchiveSource(setup)) {
        sources.push_back(std::move(*archive));
    }
    return sources;
}

std::vector<session::CheckedRecipient> CheckRecipients(const session::Session& session,
                                                       const CommandLine& commandLine,
                                                       const std::atomic<bool>& stop)
{
    WarnOfSkippedSettings(session.setup(), commandLine);
    const std::vector<RecipientSource> sources = RecipientSources(commandLine, session.setup());
    std::vector<session::CheckedRecipient> checked;
    checked.reserve(sources.size());
    for (const RecipientSource& source : sources) {
        // Every source is checked, even after one that did not pass, and the results keep the
        // order of the sources. Judging them is left to the caller.
        checked.push_back(session.CheckRecipient(source, &stop));
        if (!commandLine.quiet) {
            for (const session::CertificateWarning& warning : checked.back().warnings()) {
                PrintError(warning.text);
            }
        }
    }
    return checked;
}

void ReportRemembered(const session::RunSummary& summary, bool quiet)
{
    if (!summary.rememberWarning.empty() && !quiet) {
        PrintLines(summary.rememberWarning);
    }
}

int FailureStatus(int signalNumber)
{
    // SIGINT, signal 2, gives 130 and SIGTERM, signal 15, gives 143.
    return signalNumber != 0 ? 128 + signalNumber : kExitEncryptionFailed;
}

} // namespace parcelock::cli
