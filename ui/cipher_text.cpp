#include "cipher_text.h"

#include "base/printable.h"
#include "res/images.h"
#include "res/strings.h"
#include "settings/settings_keys.h"
#include "resource_text.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <initializer_list>
#include <utility>

namespace parcelock {
namespace {

// The value as read, its control characters escaped.
QString Shown(const ContentCipherChoice& choice)
{
    return QString::fromStdString(EscapeControlCharacters(choice.value));
}

QString ChoiceName(const ContentCipherChoice& choice)
{
    return choice.kind ? CipherName(*choice.kind) : QStringLiteral("«%1» (?)").arg(Shown(choice));
}

// The words under "Kryptert med" in the badge's artwork.
constexpr char kBadgeWords[] = ">3DES / RSA<";

QByteArray BadgeWords(const ContentCipherChoice& choice)
{
    if (!choice.kind)
        return ">? / RSA<";
    switch (*choice.kind) {
    case ContentCipherKind::Aes256Cbc:
        return ">AES-256 / RSA<";
    case ContentCipherKind::Aes256Gcm:
        return ">AES-GCM / RSA<";
    case ContentCipherKind::TripleDesCbc:
        break;
    }
    return kBadgeWords;
}

} // namespace

QString CipherName(ContentCipherKind kind)
{
    return QString::fromLatin1(ContentCipherSettingValue(kind));
}

QString CipherLine(const ContentCipherChoice& choice)
{
    return Fill(IDS_CIPHER_IN_USE, {ChoiceName(choice)});
}

QString UnknownCipherProblem(const ContentCipherChoice& choice, const QString& recipient)
{
    return Fill(IDS_CIPHER_UNKNOWN, {Shown(choice), recipient});
}

std::string UnknownCipherMessage(const ContentCipherChoice& choice)
{
    return UnknownContentCipherText(choice) + "\n";
}

QString CipherBadgeTip(const ContentCipherChoice& choice)
{
    return Fill(IDS_CIPHER_BADGE_TIP, {ChoiceName(choice)});
}

QPixmap CipherBadge(const ContentCipherChoice& choice, QSize size)
{
    QFile file(QStringLiteral(":/bitmaps/%1.svg").arg(IDB_CREDIT));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(file.readAll().replace(kBadgeWords, BadgeWords(choice)));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    // Fitted without distortion and centred, as LoadBitmapResource draws.
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QPointF origin((size.width() - fitted.width()) / 2.0,
                         (size.height() - fitted.height()) / 2.0);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(origin, fitted));
    }
    return QPixmap::fromImage(std::move(image));
}

} // namespace parcelock
