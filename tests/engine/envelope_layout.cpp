/*
 * Takes an encrypted file apart by walking its nested DER elements from the outside in and copying
 * the pieces into one EnvelopeFields. ParseEnvelope opens the outer layers and counts the
 * recipients, ReadKeyTransport reads the first recipient when it is a SEQUENCE, and
 * ReadEncryptedContent finishes with the cipher parameters and content. An early return hands back
 * what was read so far with parsed still false; the last step alone sets it, so a caller checks
 * parsed before relying on the other fields.
 */
#include "tests/engine/envelope_layout.h"

#include <span>

#include "der.h"

namespace parcelock::test {

namespace {

ByteVector Whole(const der::Element& e)
{
    return {e.whole.begin(), e.whole.end()};
}
ByteVector Content(const der::Element& e)
{
    return {e.content.begin(), e.content.end()};
}

// Fills f in stages: recipientVersion is already stored when a broken issuer and serial pair makes
// it return false. Elements after the encrypted key are not looked at.
bool ReadKeyTransport(const der::Element& info, EnvelopeFields& f)
{
    der::Cursor ri(info.content);
    const auto riVersion = ri.Next();
    const auto issuerAndSerial = ri.Next();
    const auto keyAlgorithm = ri.Next();
    const auto encryptedKey = ri.Next();
    if (!riVersion || !issuerAndSerial || !keyAlgorithm || !encryptedKey) {
        return false;
    }
    f.recipientVersion = Whole(*riVersion);
    der::Cursor ias(issuerAndSerial->content);
    const auto issuer = ias.Next();
    const auto serial = ias.Next();
    if (!issuer || !serial) {
        return false;
    }
    f.issuer = Whole(*issuer);
    f.serialNumber = Whole(*serial);
    f.keyAlgorithm = Whole(*keyAlgorithm);
    f.encryptedKey = Content(*encryptedKey);
    return true;
}

EnvelopeFields ReadEncryptedContent(const der::Element& encryptedContentInfo, EnvelopeFields& f)
{
    der::Cursor eci(encryptedContentInfo.content);
    const auto dataType = eci.Next();
    const auto algorithm = eci.Next();
    const auto content = eci.Next();
    if (!dataType || !algorithm || !content || !eci.AtEnd()) {
        return f;
    }
    f.dataType = Whole(*dataType);
    der::Cursor alg(algorithm->content);
    const auto oid = alg.Next();
    auto iv = alg.Next();
    if (!oid || !iv || !alg.AtEnd()) {
        return f;
    }
    f.contentAlgorithm = Whole(*oid);
    // CBC carries its IV directly as an OCTET STRING (04 08 and eight bytes for Triple DES). GCM
    // wraps nonce and tag length in a SEQUENCE, so iv is pointed at the nonce inside. A GCM file
    // that leaves the tag length out does not parse.
    if (iv->tag == der::kSequence) {
        der::Cursor gcmParameters(iv->content);
        iv = gcmParameters.Next();
        const auto tagLength = gcmParameters.Next();
        if (!iv || !tagLength || !gcmParameters.AtEnd()) {
            return f;
        }
        f.tagLength = Whole(*tagLength);
    }
    if (iv->tag != der::kOctetString) {
        return f;
    }
    f.iv = Content(*iv);
    f.contentTag = content->tag;
    f.encryptedContent = Content(*content);
    f.parsed = true;
    return f;
}

} // namespace

EnvelopeFields ParseEnvelope(const std::string& file)
{
    EnvelopeFields f;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()),
                                              file.size());
    const auto contentInfo = der::ReadElement(bytes);
    if (!contentInfo || contentInfo->tag != der::kSequence) {
        return f;
    }
    // Extra bytes after the outer element are recorded, not refused, so parsed can be true along
    // with trailingBytes.
    f.trailingBytes = contentInfo->whole.size() != bytes.size();
    der::Cursor ci(contentInfo->content);
    const auto type = ci.Next();
    const auto explicitContent = ci.Next();
    if (!type || !explicitContent || explicitContent->tag != der::kContextConstructed0) {
        return f;
    }
    f.contentType = Whole(*type);
    const auto enveloped = der::Cursor(explicitContent->content).Next();
    if (!enveloped) {
        return f;
    }
    der::Cursor env(enveloped->content);
    const auto version = env.Next();
    const auto recipients = env.Next();
    const auto encryptedContentInfo = env.Next();
    if (!version || !recipients || !encryptedContentInfo) {
        return f;
    }
    // A fourth element has to be the mac and the last one; anything else there stops the parse.
    if (!env.AtEnd()) {
        const auto mac = env.Next();
        if (!mac || mac->tag != der::kOctetString || !env.AtEnd()) {
            return f;
        }
        f.hasMac = true;
        f.mac = Content(*mac);
    }
    f.envelopedVersion = Whole(*version);

    der::Cursor set(recipients->content);
    std::optional<der::Element> first;
    while (auto info = set.Next()) {
        f.recipientInfos.push_back(Whole(*info));
        // The count is compared before it goes up, so only the first recipient is kept for
        // field-by-field reading.
        if (f.recipientCount++ == 0) {
            first = info;
        }
    }
    if (!first) {
        return f;
    }
    // The first one's fields when it is a KeyTransRecipientInfo; a
    // KeyAgreeRecipientInfo ([1]) is only kept whole.
    if (first->tag == der::kSequence && !ReadKeyTransport(*first, f)) {
        return f;
    }
    return ReadEncryptedContent(*encryptedContentInfo, f);
}
} // namespace parcelock::test
