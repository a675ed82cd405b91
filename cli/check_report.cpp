/*
 * Gathers what the check shows into one CheckReport, without encrypting a file. MakeCheckReport
 * fills it in order: the settings with their origins, the skipped settings files, the recipients
 * together with the reasons against a run, then the cipher, the key transport, the paths and the
 * enforced settings. Recipients go through CheckRecipient and RefusalWith of a session, with the
 * answers of the command line, and FactsOf flattens each outcome to text. An empty reasons list
 * means that a run would go on, so every refusal has to leave at least one line there.
 */
#include "check_report.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "history/history_file.h"
#include "run_support.h"
#include "session/certificate_warnings.h"
#include "session/enforced_choices.h"
#include "session/session.h"
#include "settings/content_cipher_setting.h"
#include "trust/known_recipients.h"
#include "settings/key_transport_setting.h"
#include "trust/recipient_trust.h"
#include "settings/settings_store.h"

namespace parcelock::cli {
namespace {

// Fixed text, so the text report prints it without escaping.
constexpr char kTripleDesNote[] =
    "note: Triple DES (DES-EDE3-CBC) is past NIST's limit for new encryption; see "
    "ContentCipher in parcelock(1)";
constexpr char kGcmNote[] =
    "note: AES-256-GCM writes authenticated-enveloped-data (RFC 5083): OpenSSL 3 and Bouncy "
    "Castle open it, the .NET and Outlook readers and GnuPG 2.2 do not";

// The size test must come first: the subtraction is unsigned, so a text shorter than the end would
// wrap to a huge position, for which compare throws std::out_of_range.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Turns a setting's file into the word shown for it. The user file is compared before the
// /etc/parcelock/ ending, and it counts as the user's only when the location is per user. A file
// that matches neither test is put down to the program folder.
std::string OriginOf(const SettingsLocation& location, const std::string& file)
{
    if (file.empty()) {
        return "default";
    }
    if (file == location.userFile) {
        return location.perUser ? "user's" : "program folder";
    }
    // Only the ending is compared, so a profile below another root, such as /mnt/etc/parcelock/
    // plus the profile name, counts as the administrator's too.
    return EndsWith(file, std::string("/etc/parcelock/") + kProfileFileName) ? "administrator's"
                                                                             : "program folder";
}

// The administrator's keys are read from the defaults alone, and so is the
// recipient when the user may not choose one.
std::vector<SettingOrigin> OriginsOf(const session::ProgramSetup& setup)
{
    const Profile everyone = ProfileAt(setup.location);
    return SettingsStore(everyone).RunSettingOrigins(setup.enforcement.allowUserRecipient);
}

std::vector<CheckedSetting> SettingsOf(const session::ProgramSetup& setup)
{
    std::vector<CheckedSetting> settings;
    for (SettingOrigin& origin : OriginsOf(setup)) {
        // Worked out before the push, which moves origin.file away. Moving is fine because the
        // loop owns a temporary list that lives until it ends.
        std::string where = OriginOf(setup.location, origin.file);
        settings.push_back({std::move(origin.key), std::move(origin.value), std::move(where),
                            std::move(origin.file)});
    }
    return settings;
}

// A verdict outside the six named here falls to the default, so a newly added one reads "cannot be
// checked" until it gets a case.
const char* PinText(RecipientVerdict verdict)
{
    switch (verdict) {
    case RecipientVerdict::FirstUse:
        return "first use";
    case RecipientVerdict::Same:
        return "remembered";
    case RecipientVerdict::Changed:
        return "changed since it was remembered";
    case RecipientVerdict::CannotCompare:
        return "its remembered entry cannot be read";
    case RecipientVerdict::Pinned:
        return "administrator's pin";
    case RecipientVerdict::NotPinned:
        return "not the administrator's pin";
    default:
        return "cannot be checked";
    }
}

// "RSA", "EC P-384", or what else the key is.
std::string KeyTypeText(const Recipient& recipient)
{
    switch (recipient.keyType()) {
    case KeyType::Rsa:
        return "RSA";
    case KeyType::Ec:
        return "EC " +
               (recipient.curve().empty() ? std::string("(unnamed curve)") : recipient.curve());
    case KeyType::Other:
        break;
    }
    return "neither RSA nor EC";
}

// A load refused for its key usage names the missing bit by key type: keyAgreement for EC,
// keyEncipherment otherwise. A load that failed for another reason gives "unknown", since only a
// successful one shows that the key may encrypt.
std::string KeyUsageText(const RecipientLoad& load)
{
    if (load.result.status == Status::CertificateNotForEncryption) {
        return load.recipient.keyType() == KeyType::Ec
                   ? "not for encryption (its keyUsage lacks keyAgreement)"
                   : "not for encryption (its keyUsage lacks keyEncipherment)";
    }
    return load.result.ok() ? "may encrypt" : "unknown";
}

CheckedRecipientFacts FactsOf(const session::CheckedRecipient& checked,
                              const RecipientSource& source)
{
    CheckedRecipientFacts facts;
    // What was asked for; it stays only if the certificate cannot be read, and otherwise gives way
    // to the recipient's path below.
    facts.source = source.certificatePath.empty()
                       ? "the only *.cer file of " + source.discoveryDirectory
                       : source.certificatePath;
    const Recipient& recipient = checked.recipient();
    // A fingerprint, not a successful load, marks the certificate as read. One that was read but
    // refused, as for its keyUsage, still shows its name, dates and key.
    facts.read = !recipient.fingerprintSha256().empty();
    facts.problem = checked.load().result.message;
    if (!facts.read) {
        return facts;
    }
    facts.source = recipient.path();
    facts.name = recipient.subject();
    facts.issuer = recipient.issuer();
    facts.lastValidDay = session::IsoDate(recipient.notAfter());
    facts.keyBits = recipient.keyBits();
    facts.keyType = KeyTypeText(recipient);
    facts.keyUsage = KeyUsageText(checked.load());
    facts.fingerprint = GroupedFingerprint(recipient.fingerprintSha256());
    // The decision is consulted only for a usable recipient; for others the pin state says that no
    // comparison was made.
    facts.pin = checked.usable() ? PinText(checked.decision().verdict) : "not checked";
    for (const session::CertificateWarning& warning : checked.warnings()) {
        facts.warnings.push_back(warning.text);
    }
    return facts;
}

std::vector<std::string> EnforcedOf(const session::ProgramSetup& setup)
{
    std::vector<std::string> enforced;
    for (const SettingOrigin& setting : OriginsOf(setup)) {
        // An enforcement key left at its default has no file and is not listed.
        if (setting.enforcement && !setting.file.empty()) {
            enforced.push_back(setting.key + "=" + setting.value + " (" + setting.file + ")");
        }
    }
    return enforced;
}

// Each line of text once: a refusal often repeats the problem another refusal
// already named (the unusable settings file, the recipient the user may not set).
void AddLines(std::vector<std::string>& reasons, const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a line feed; min then turns npos into the text's size. With npos
        // itself, stop + 1 would wrap to 0 and the loop would start over for ever. For "a\n\nb",
        // start goes 0, 2, 3, 5: "a" and "b" are added and the empty line between them is dropped.
        const std::size_t stop = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, stop - start);
        if (!line.empty() && std::find(reasons.begin(), reasons.end(), line) == reasons.end()) {
            reasons.push_back(std::move(line));
        }
        start = stop + 1;
    }
}

void AddReason(std::vector<std::string>& reasons, const std::optional<session::Refusal>& refusal)
{
    if (refusal) {
        const std::string& text = refusal->result.message;
        // AddLines drops empty lines, so a refusal with no message, or with line feeds alone,
        // would add nothing and the report would claim that a run would go on. The stock sentence
        // prevents that.
        AddLines(reasons, text.find_first_not_of('\n') == std::string::npos
                              ? "the recipient cannot be used"
                              : text);
    }
}

// Fills both the recipients and the reasons, since each check yields a set of facts and perhaps a
// refusal.
void CheckRecipientsInto(CheckReport& report, const CommandLine& commandLine,
                         const session::ProgramSetup& setup)
{
    const session::Session session(setup);
    const std::vector<RecipientSource> sources = RecipientSources(commandLine, setup);
    const session::Answers answers = AnswersOf(commandLine, session::ReplaceAnswer::Any);
    // Held back until the loop is over, so that the reasons about the choices, --cert and the
    // defaults come before those about single recipients.
    std::vector<std::optional<session::Refusal>> refusals;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const session::CheckedRecipient checked = session.CheckRecipient(sources[i]);
        report.recipients.push_back(FactsOf(checked, sources[i]));
        // The archive recipient is known by its place alone: when the setup has one,
        // RecipientSources must put it last. With two --cert files and an archive, i = 2 is the
        // archive.
        report.recipients.back().archive = session::ArchiveSource(setup) && i + 1 == sources.size();
        refusals.push_back(checked.RefusalWith(answers));
    }
    const session::RunControl choices = ChoicesOf(commandLine);
    AddReason(report.reasons,
              session::ChoicesRefusal(setup, {choices.cipher, choices.keyTransport}));
    // Stated here on its own, from the command line, whether or not the named certificates can be
    // read.
    if (!setup.enforcement.allowUserRecipient && !commandLine.certificateFiles.empty()) {
        AddLines(report.reasons, session::UserRecipientRefusedText(setup.enforcement, "--cert"));
    }
    AddReason(report.reasons, session.CheckDefaults());
    // Lines that the checks above already gave are not repeated, because AddLines compares against
    // the whole list.
    for (const std::optional<session::Refusal>& refusal : refusals) {
        AddReason(report.reasons, refusal);
    }
}

} // namespace

CheckReport MakeCheckReport(const CommandLine& commandLine, const session::ProgramSetup& setup)
{
    CheckReport report;
    report.settings = SettingsOf(setup);
    for (const SkippedSettingsFile& skipped : setup.skippedFiles) {
        report.skippedFiles.push_back(skipped.path + ": " + SkipReasonText(skipped));
    }
    CheckRecipientsInto(report, commandLine, setup);
    const ContentCipherKind cipher = ChoicesOf(commandLine).cipher;
    report.contentCipher = ContentCipherSettingValue(cipher);
    report.keyTransport = KeyTransportSettingValue(ChoicesOf(commandLine).keyTransport);
    // The remaining ciphers leave the note empty.
    if (cipher == ContentCipherKind::TripleDesCbc) {
        report.note = kTripleDesNote;
    } else if (cipher == ContentCipherKind::Aes256Gcm) {
        report.note = kGcmNote;
    }
    // The path is given even when history is off; historyOn tells the two cases apart.
    report.history = setup.history.folder + "/" + kHistoryFileName;
    report.historyOn = setup.history.enabled;
    // Without a log folder the path stays empty, which the text shows as "none" and the JSON as
    // null.
    report.log =
        setup.location.logFolder.empty() ? std::string() : setup.location.logFolder + "/~log.tmp";
    report.knownRecipients =
        KnownRecipients::BesideSettings(setup.location.userFile, KnownRecipients::Folder::Existing)
            .path();
    report.enforced = EnforcedOf(setup);
    return report;
}

} // namespace parcelock::cli
