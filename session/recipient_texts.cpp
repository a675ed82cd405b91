/*
 * Builds the messages for a refused recipient from what the check found. Each function returns
 * whole lines ending in a line feed: what is wrong and that nothing was encrypted, followed in
 * most by the certificate's details and what to do next. Nothing is decided or read here, so the
 * caller must pick the function that fits the refusal.
 */
#include "session/recipient_texts.h"

#include "session/certificate_warnings.h"

namespace parcelock::session {
namespace {

// One line without a line feed, so that callers can put a label before it and more text after it.
// The full fingerprint is there for a person to compare.
std::string Describe(const CertificateIdentity& certificate)
{
    return certificate.subject + ", issued by " + certificate.issuer + ", serial " +
           certificate.serialHex + ", valid until " + IsoDate(certificate.notAfter) + ", SHA-256 " +
           GroupedFingerprint(certificate.fingerprint);
}

// How program takes a certificate that a person agreed to.
std::string TakeNew(Program program)
{
    // Continues a sentence of the caller, hence the small first letter and no full stop.
    return program == Program::CommandLine ? "run again with --accept-new-recipient"
                                           : "answer Ja when the window asks";
}

} // namespace

std::string ChangedRecipientText(Program program, const std::string& sourceText,
                                 const KnownRecipient& remembered, const CertificateIdentity& now)
{
    // Both certificates go through Describe, so the before and now lines can be compared field by
    // field.
    return "the recipient certificate of " + sourceText + " has changed; nothing was encrypted\n" +
           "  before: " + Describe(remembered.certificate) + " (first used " +
           remembered.firstSeen + ")\n" + "  now:    " + Describe(now) + "\n" +
           "A bank renews its certificate now and then: if that is so, " + TakeNew(program) +
           ". Otherwise the file may be going to someone else.\n";
}

std::string NotPinnedText(const std::string& path, const CertificateIdentity& now,
                          const RecipientPin& pin)
{
    const std::string where = "RecipientFingerprint in " + pin.file;
    // A pin that is no fingerprint still refuses the certificate; its raw value is then quoted so
    // that the administrator can find the faulty entry.
    const std::string pinned = pin.valid()
                                   ? "the administrator has set " +
                                         GroupedFingerprint(pin.fingerprint) + " (" + where + ")"
                                   : where + " is no SHA-256 fingerprint: \"" + pin.value + "\"";
    return "the recipient certificate " + path + " is not the one allowed here; nothing was " +
           "encrypted\n" + "  certificate: " + Describe(now) + "\n" + "  " + pinned + "\n" +
           "Ask your administrator which recipient to use.\n";
}

std::string CannotCompareText(Program program, const std::string& sourceText,
                              const RecipientDecision& decision, const CertificateIdentity& now)
{
    // The unreadable line is shown as it stands, with its number, since no certificate could be
    // read from it to set against the present one.
    return "the known recipients file " + decision.knownRecipientsFile + " has an entry for " +
           sourceText + " that cannot be read (line " +
           std::to_string(decision.unreadable.lineNumber) + "); nothing was encrypted\n" +
           "  line:   " + decision.unreadable.text + "\n" + "  now:    " + Describe(now) + "\n" +
           "If this is the recipient's certificate, " + TakeNew(program) +
           ": it then takes that line's place. Otherwise the file may be going to someone else.\n";
}

std::string UnusableText(const RecipientDecision& decision)
{
    // No separator is added, so problem has to end with its own line feed.
    return decision.problem + "Nothing was encrypted: the recipient cannot be checked while this " +
           "file cannot be used. Repair it or move it away.\n";
}

std::string NotValidTodayText(const Recipient& recipient, std::int64_t now)
{
    const std::string certificate = "the certificate " + recipient.path();
    // Call this only when now lies outside the validity dates: whatever is not before notBefore is
    // reported as expired. With dates 1000 to 2000, 999 gives "not valid yet" and 2001 "has
    // expired".
    if (now < recipient.notBefore()) {
        return certificate + " is not valid yet (valid from " + IsoDate(recipient.notBefore()) +
               "); nothing was encrypted\n";
    }
    return certificate + " has expired (valid until " + IsoDate(recipient.notAfter()) +
           "); nothing was encrypted\n";
}

} // namespace parcelock::session
