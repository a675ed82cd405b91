#pragma once
// The decoded certificate behind a Recipient, which only the engine sees.

#include <memory>

#include "certificate_reader.h"
#include "engine/engine.h"

namespace parcelock {

struct Recipient::Decoded {
    RecipientCertificate certificate;
    bool rsa = false;
};

struct RecipientAccess {
    static std::shared_ptr<Recipient::Decoded> NewDecoded()
    {
        return std::make_shared<Recipient::Decoded>();
    }
    // The decoded certificate; nullptr for a recipient never loaded.
    static const RecipientCertificate* Certificate(const Recipient& recipient)
    {
        return recipient.m_decoded ? &recipient.m_decoded->certificate : nullptr;
    }
    static void Attach(Recipient& recipient, std::shared_ptr<const Recipient::Decoded> decoded)
    {
        recipient.m_decoded = std::move(decoded);
    }
};

} // namespace parcelock
