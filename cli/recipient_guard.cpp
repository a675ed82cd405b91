/*
 * Judges the certificate a run has found against the pin and the store of known recipients, and
 * words the refusal when it may not be used. The guard's constructor does the judging: it derives
 * a key for the place the certificate came from and settles one decision. Allows only reads that
 * decision, so asking again gives the same answer, while Remember writes to the store and belongs
 * after a run that wrote output. The free functions carry the outcome to stderr; the text builders
 * only return lines ending in line feeds, which PrintLines then splits.
 */
#include "recipient_guard.h"

#include <ctime>

#include <sys/stat.h>

#include "run_support.h"
#include "settings/recipient_identity.h"

namespace parcelock::cli {
namespace {

// The day of a time, UTC, as yyyy-mm-dd.
std::string Day(std::int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[16] = {};
    // gmtime_r gives null when the year does not fit, and strftime gives 0 when the text and its
    // terminator exceed the 16 bytes; a usual date takes 11. Either way the message shows "?" and
    // goes on. 86400 becomes 1970-01-02.
    if (::gmtime_r(&when, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d", &parts) == 0) {
        return "?";
    }
    return text;
}

std::string Describe(const CertificateIdentity& certificate)
{
    return certificate.subject + ", issued by " + certificate.issuer + ", serial " +
           certificate.serialHex + ", valid until " + Day(certificate.notAfter) + ", SHA-256 " +
           GroupedFingerprint(certificate.fingerprint);
}

// A named file that is no regular file (a pipe, `--cert <(...)`) is no
// source that a later run could name again.
bool NamesAFile(const RecipientSource& source)
{
    // No path means the certificate was discovered in a directory, and a later run can name that
    // directory again, so this counts as a source.
    if (source.certificatePath.empty()) {
        return true;
    }
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts as one. A path that cannot
    // be examined counts as no source.
    return ::stat(source.certificatePath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

// The initialisers run in the order the class declares the members, not the order written here.
// m_hasSource has to stay declared before m_store, whose initialiser reads it.
RecipientGuard::RecipientGuard(const SettingsLocation& location, const RecipientSource& source,
                               const Recipient& recipient, const std::string& currentDirectory)
    : m_hasSource(NamesAFile(source)), m_source(source), m_path(recipient.path),
      m_identity(IdentityOf(recipient)),
      // Without a source nothing is compared or kept: a store without a path.
      m_store(m_hasSource
                  ? KnownRecipients::BesideSettings(
                        location.userFile, location.perUser ? KnownRecipients::Folder::MakePrivate
                                                            : KnownRecipients::Folder::Existing)
                  : KnownRecipients(std::string()))
{
    // The two kinds of source get their keys from different functions; both take currentDirectory,
    // against which relative paths count. Remember later stores under the same key.
    if (source.certificatePath.empty()) {
        m_sourceKey = DiscoverySourceKey(source.discoveryDirectory, currentDirectory);
    } else {
        m_sourceKey = NamedSourceKey(source.certificatePath, currentDirectory);
    }
    // This comes last because it needs both the store and the key. The pin is read even when there
    // is no source, so it still applies to a certificate from a pipe.
    m_decision = DecideRecipient(m_store, ReadRecipientPin(location.defaultFiles), m_sourceKey,
                                 m_identity.fingerprint);
}

bool RecipientGuard::Allows(bool acceptNew, std::string& refusal) const
{
    refusal.clear();
    // acceptNew counts only together with needsYes(): for any other refusing decision the option
    // changes nothing.
    if (m_decision.mayRun() || (acceptNew && m_decision.needsYes())) {
        return true;
    }
    switch (m_decision.verdict) {
    case RecipientVerdict::NotPinned:
        refusal = NotPinnedText(m_path, m_identity, m_decision.pin);
        break;
    case RecipientVerdict::Changed:
        refusal = ChangedRecipientText(SourceText(), m_decision.remembered, m_identity);
        break;
    case RecipientVerdict::CannotCompare:
        refusal = CannotCompareText(SourceText(), m_decision, m_identity);
        break;
    // Whatever verdict is left over when the run may not go on is explained by the decision's own
    // problem text.
    default:
        refusal = UnusableText(m_decision);
        break;
    }
    return false;
}

bool RecipientGuard::Remember(std::string& warning) const
{
    warning.clear();
    // Having nothing to remember counts as success, so a piped certificate causes no warning.
    if (!m_hasSource) {
        return true;
    }
    std::string problem;
    if (m_store.Remember(m_sourceKey, m_identity, problem)) {
        return true;
    }
    warning = "the recipient could not be remembered: " + problem + "\n";
    return false;
}

std::string RecipientGuard::SourceText() const
{
    if (m_source.certificatePath.empty()) {
        return "the only *.cer file of " + m_source.discoveryDirectory + " (now " + m_path + ")";
    }
    return m_source.certificatePath;
}

// Each line on a line of its own, with the program's name: a name in it
// cannot break a line or rewrite the screen.
void PrintLines(const std::string& text)
{
    // Empty text prints nothing. RecipientMayBeUsed relies on this when it passes on the empty
    // refusal of an allowed run.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        PrintError(text.substr(start, stop - start));
        start = stop + 1;
    }
}

bool DefaultsMayBeUsed(const SettingsLocation& location, std::string* refusalText)
{
    RecipientDecision decision;
    // The decision serves here only to carry the problem to UnusableText; its verdict is not used.
    // An empty problem means that no file of defaults stands in the way.
    decision.problem = UnusableDefaultsText(ProfileAt(location).SkippedDefaultFiles());
    if (decision.problem.empty()) {
        return true;
    }
    const std::string refusal = UnusableText(decision);
    PrintLines(refusal);
    // refusalText is written only on refusal; when the defaults may be used, the caller's string
    // keeps what it held.
    if (refusalText != nullptr) {
        *refusalText = refusal;
    }
    return false;
}

bool RecipientMayBeUsed(const RecipientGuard& guard, bool acceptNew, bool quiet,
                        std::string* refusalText)
{
    (void)quiet; // a refusal is never kept back
    std::string refusal;
    const bool allowed = guard.Allows(acceptNew, refusal);
    PrintLines(refusal);
    // Unlike in DefaultsMayBeUsed, the caller's string is written on success too, and then becomes
    // empty.
    if (refusalText != nullptr) {
        *refusalText = refusal;
    }
    return allowed;
}

Result RecipientRefused(const std::string& refusal)
{
    return Result{Status::CertificateInvalid, refusal};
}

void RememberRecipient(const RecipientGuard& guard, bool quiet)
{
    std::string warning;
    // Remember has to stand first in this condition: with quiet tested before it, a quiet run
    // would skip storing the recipient, not just the warning.
    if (!guard.Remember(warning) && !quiet) {
        PrintLines(warning);
    }
}

std::string ChangedRecipientText(const std::string& sourceText, const KnownRecipient& remembered,
                                 const CertificateIdentity& now)
{
    return "the recipient certificate of " + sourceText + " has changed; nothing was encrypted\n" +
           "  before: " + Describe(remembered.certificate) + " (first used " +
           remembered.firstSeen + ")\n" + "  now:    " + Describe(now) + "\n" +
           "A bank renews its certificate now and then: if that is so, run again with "
           "--accept-new-recipient. Otherwise the file may be going to someone else.\n";
}

std::string NotPinnedText(const std::string& path, const CertificateIdentity& now,
                          const RecipientPin& pin)
{
    const std::string where = "RecipientFingerprint in " + pin.file;
    // An unusable pin is quoted as it was written, so the administrator can find the entry.
    // Control characters in it are not escaped here; that happens when PrintError prints the line.
    const std::string pinned = pin.valid()
                                   ? "the administrator has set " +
                                         GroupedFingerprint(pin.fingerprint) + " (" + where + ")"
                                   : where + " is no SHA-256 fingerprint: \"" + pin.value + "\"";
    return "the recipient certificate " + path + " is not the one allowed here; nothing was " +
           "encrypted\n" + "  certificate: " + Describe(now) + "\n" + "  " + pinned + "\n" +
           "Ask your administrator which recipient to use.\n";
}

std::string CannotCompareText(const std::string& sourceText, const RecipientDecision& decision,
                              const CertificateIdentity& now)
{
    return "the known recipients file " + decision.knownRecipientsFile + " has an entry for " +
           sourceText + " that cannot be read (line " +
           std::to_string(decision.unreadable.lineNumber) + "); nothing was encrypted\n" +
           "  line:   " + decision.unreadable.text + "\n" + "  now:    " + Describe(now) + "\n" +
           "If this is the recipient's certificate, run again with --accept-new-recipient: it "
           "then takes that line's place. Otherwise the file may be going to someone else.\n";
}

std::string UnusableText(const RecipientDecision& decision)
{
    // The problem has to end with a line feed, since the next sentence is joined on directly.
    return decision.problem + "Nothing was encrypted: the recipient cannot be checked while this " +
           "file cannot be used. Repair it or move it away.\n";
}

} // namespace parcelock::cli
