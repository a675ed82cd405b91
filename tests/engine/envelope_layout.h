#pragma once
// Reads an encrypted file back field by field, for the layout tests: enveloped-data,
// or authenticated-enveloped-data with its GCM parameters and mac.

#include <cstdint>
#include <string>
#include <vector>

namespace parcelock::test {

using ByteVector = std::vector<std::uint8_t>;

struct EnvelopeFields {
    bool parsed = false;
    ByteVector contentType;      // whole OID element
    ByteVector envelopedVersion; // whole INTEGER element
    int recipientCount = 0;
    std::vector<ByteVector> recipientInfos; // each whole element, in the file's order
    ByteVector recipientVersion;
    ByteVector issuer;           // whole Name element
    ByteVector serialNumber;     // whole INTEGER element
    ByteVector keyAlgorithm;     // whole AlgorithmIdentifier element
    ByteVector encryptedKey;     // OCTET STRING content
    ByteVector dataType;         // whole OID element
    ByteVector contentAlgorithm; // whole OID element
    ByteVector iv;               // OCTET STRING content: CBC's IV, GCM's nonce
    ByteVector tagLength;        // GCM: the whole INTEGER element after the nonce
    std::uint8_t contentTag = 0;
    ByteVector encryptedContent;
    bool hasMac = false; // authEnvelopedData's mac after the content
    ByteVector mac;      // its OCTET STRING content
    bool trailingBytes = false;
};

EnvelopeFields ParseEnvelope(const std::string& file);

} // namespace parcelock::test
