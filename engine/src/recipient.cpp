/*
 * Loads a recipient's certificate and records what is known at each stage, so a failed load still
 * returns a partly described Recipient. LoadRecipient prepares a minimal one and runs Load under
 * the exception guard; Load opens the file, decodes it, describes it and checks its key. Copies of
 * a Recipient share one decoded certificate, which is constant once attached.
 */
#include <openssl/err.h>

#include "certificate_reader.h"
#include "engine/engine.h"
#include "exception_guard.h"
#include "messages.h"
#include "recipient_access.h"

namespace parcelock {

Recipient::Recipient() : Recipient(RecipientFacts{}) {}

Recipient::Recipient(const RecipientFacts& facts)
    : m_path(facts.path), m_fromDiscovery(facts.fromDiscovery),
      m_identity{facts.fingerprintSha256, facts.subject,  facts.issuer,
                 facts.serialHex,         facts.notAfter, facts.notBefore},
      m_keyType(facts.keyType), m_keyBits(facts.keyBits), m_curve(facts.curve),
      m_certificatesInFile(facts.certificatesInFile)
{}

Recipient::~Recipient() = default;
Recipient::Recipient(const Recipient&) = default;
Recipient& Recipient::operator=(const Recipient&) = default;
Recipient::Recipient(Recipient&&) noexcept = default;
Recipient& Recipient::operator=(Recipient&&) noexcept = default;

bool Recipient::usable() const
{
    // The flag holds whether CheckRecipientKey accepted the key, so a certificate that was decoded
    // but refused is attached and still not usable.
    return m_decoded != nullptr && m_decoded->rsa;
}

namespace {

RecipientLoad Load(const RecipientSource& source, const std::atomic<bool>* cancel)
{
    RecipientLoad load;
    CertificateFile file;
    load.result = OpenCertificateFile(source, file, cancel);
    RecipientFacts facts;
    facts.path = file.path;
    facts.fromDiscovery = file.fromDiscovery;
    load.recipient = Recipient(facts);
    if (!load.result.ok()) {
        return load;
    }
    auto decoded = RecipientAccess::NewDecoded();
    load.result = ReadCertificate(nullptr, file, source.acceptPipe, decoded->certificate, cancel);
    if (!load.result.ok()) {
        return load;
    }
    // A certificate the run cannot use is still described, so the window can say which.
    DescribeCertificate(decoded->certificate, facts);
    // Replaces the whole object, so Attach has to come afterwards or the decoded certificate would
    // be lost.
    load.recipient = Recipient(facts);
    load.result = CheckRecipientKey(decoded->certificate);
    decoded->rsa = load.result.ok();
    RecipientAccess::Attach(load.recipient, std::move(decoded));
    return load;
}

} // namespace

RecipientLoad LoadRecipient(const RecipientSource& source, const std::atomic<bool>* cancel)
{
    // TakeErrorText reports the oldest error, so one left over from earlier work would hide this
    // load's own.
    ERR_clear_error();
    RecipientLoad load;
    RecipientFacts unread; // what a load that throws still tells
    unread.fromDiscovery = source.certificatePath.empty();
    load.recipient = Recipient(unread);
    load.result = GuardExceptions<Result>([&] {
        // If Load throws, this assignment does not happen and the recipient set above remains.
        load = Load(source, cancel);
        return load.result;
    });
    return load;
}

} // namespace parcelock
