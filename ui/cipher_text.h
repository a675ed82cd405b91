#pragma once
// What the window says about how it encrypts: the content cipher and the key
// transport in the badge and the About box, and the problem when ContentCipher
// or KeyTransport names none.

#include "settings/content_cipher_setting.h"
#include "settings/key_transport_setting.h"

#include <QPixmap>
#include <QSize>
#include <QString>

#include <string>

namespace parcelock {

// "AES-256-CBC", "AES-256-GCM" or "DES-EDE3-CBC", as the setting writes it.
QString CipherName(ContentCipherKind kind);

// The About box's line: "Krypteringsmetode: AES-256-CBC", or the value that
// names no cipher.
QString CipherLine(const ContentCipherChoice& choice);

// In front of the recipient line when the setting names no cipher: the value
// as read, then `recipient`, the line's own text.
QString UnknownCipherProblem(const ContentCipherChoice& choice, const QString& recipient);

// The engine-style English text of a run that cannot start for that reason
// (ends with a line break, as the log expects).
std::string UnknownCipherMessage(const ContentCipherChoice& choice);

// "RSA PKCS #1 v1.5" or "RSA-OAEP", or the value that names no transport.
QString KeyTransportName(const KeyTransportChoice& choice);

// The About box's line: "Nøkkeloverføring: RSA-OAEP".
QString KeyTransportLine(const KeyTransportChoice& choice);

// In front of the recipient line when KeyTransport names no transport.
QString UnknownKeyTransportProblem(const KeyTransportChoice& choice, const QString& recipient);

// The engine-style English text of a run that cannot start for that reason.
std::string UnknownKeyTransportMessage(const KeyTransportChoice& choice);

// The badge's tooltip: what the content and the key are encrypted with.
QString CipherBadgeTip(const ContentCipherChoice& choice, const KeyTransportChoice& transport);

// The badge picture naming the cipher and the key transport, fitted into
// `size` as the other pictures are; a null pixmap when the artwork is missing.
QPixmap CipherBadge(const ContentCipherChoice& choice, const KeyTransportChoice& transport,
                    QSize size);

} // namespace parcelock
