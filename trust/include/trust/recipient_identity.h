#pragma once
// What the known recipients file keeps of a certificate the engine has read.
// Header only: for the programs, which link the engine; the settings library
// itself stays free of it.

#include "engine/engine.h"
#include "trust/known_recipients.h"

namespace parcelock {

inline CertificateIdentity IdentityOf(const Recipient& recipient)
{
    return {recipient.fingerprintSha256, recipient.subject,  recipient.issuer,
            recipient.serialHex,         recipient.notAfter, recipient.notBefore};
}

} // namespace parcelock
