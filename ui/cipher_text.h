#pragma once
// What the window says about the content cipher it encrypts with: the badge,
// the About box's line, and the problem when ContentCipher names no cipher.

#include "settings/content_cipher_setting.h"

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

// The badge's tooltip: what the content and the key are encrypted with.
QString CipherBadgeTip(const ContentCipherChoice& choice);

// The badge picture naming the cipher, fitted into `size` as the other
// pictures are; a null pixmap when the artwork is missing.
QPixmap CipherBadge(const ContentCipherChoice& choice, QSize size);

} // namespace parcelock
