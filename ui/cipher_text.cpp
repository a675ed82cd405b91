/*
 * Puts the chosen content cipher and key transport into words for the interface, and draws them on
 * a badge. A choice whose kind is empty was not recognised: the texts then show its value as read,
 * with control characters escaped, while the badge shows only a question mark. The badge is an SVG
 * resource whose two fixed texts are swapped for the current ones before it is rendered, so the
 * artwork and the constants here must agree.
 */
#include "cipher_text.h"

#include "base/printable.h"
#include "res/images.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <initializer_list>
#include <utility>

namespace parcelock {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(CipherText)
};

// The value as read, its control characters escaped.
QString Shown(const ContentCipherChoice& choice)
{
    return QString::fromStdString(EscapeControlCharacters(choice.value));
}

// An unrecognised value "foo" shows as «foo» (?).
QString ChoiceName(const ContentCipherChoice& choice)
{
    return choice.kind ? CipherName(*choice.kind) : QStringLiteral("«%1» (?)").arg(Shown(choice));
}

// The badge's heading in its artwork, and the words under it.
constexpr char kBadgeHeading[] = ">Krypteres med<";
// The angle brackets make the match cover a whole text between two tags. If the artwork's text
// differs, the replacement finds nothing and the artwork's own words stay.
constexpr char kBadgeWords[] = ">3DES / RSA<";

QByteArray BadgeHeading()
{
    // The translation goes into XML, so it is escaped: a bare ampersand or less-than sign would
    // make the SVG invalid. The brackets replace those that the match consumed.
    return '>' + Text::tr("Krypteres med").toHtmlEscaped().toUtf8() + '<';
}

// The key transport as the badge has room for it: PKCS #1 v1.5 is plain RSA.
QByteArray BadgeTransport(const KeyTransportChoice& transport)
{
    if (!transport.kind) {
        return "?";
    }
    return *transport.kind == KeyTransport::RsaOaep ? "OAEP" : "RSA";
}

QByteArray BadgeWords(const ContentCipherChoice& choice, const KeyTransportChoice& transport)
{
    QByteArray cipher = "3DES";
    if (!choice.kind) {
        cipher = "?";
    } else if (*choice.kind == ContentCipherKind::Aes256Cbc) {
        cipher = "AES-256";
    } else if (*choice.kind == ContentCipherKind::Aes256Gcm) {
        cipher = "AES-GCM";
    }
    // "AES-256 / RSA" and "AES-GCM / RSA" are 13 bytes and keep the full size; "AES-256 / OAEP" is
    // 14 and is set smaller.
    const QByteArray words = cipher + " / " + BadgeTransport(transport);
    // The artwork has room for "AES-256 / RSA" at its size; longer words are set smaller.
    if (words.size() > 13) {
        return R"(><tspan font-size="11">)" + words + "</tspan><";
    }
    return '>' + words + '<';
}

QString ShownValue(const std::string& value)
{
    return QString::fromStdString(EscapeControlCharacters(value));
}

} // namespace

QString CipherName(ContentCipherKind kind)
{
    return QString::fromLatin1(ContentCipherSettingValue(kind));
}

QString CipherLine(const ContentCipherChoice& choice)
{
    return Text::tr("Krypteringsmetode: %1").arg(ChoiceName(choice));
}

QString UnknownCipherProblem(const ContentCipherChoice& choice, const QString& recipient)
{
    // Both arguments go into one arg() call, which fills the places in a single pass: a "%2"
    // inside the value read from the settings stays as text.
    return Text::tr("Feil i innstillingene fra IT: ukjent krypteringsmetode «%1». Kontakt IT. — %2")
        .arg(Shown(choice), recipient);
}

std::string UnknownCipherMessage(const ContentCipherChoice& choice)
{
    return UnknownContentCipherText(choice) + "\n";
}

QString KeyTransportName(const KeyTransportChoice& choice)
{
    if (!choice.kind) {
        return QStringLiteral("«%1» (?)").arg(ShownValue(choice.value));
    }
    return *choice.kind == KeyTransport::RsaOaep ? QStringLiteral("RSA-OAEP")
                                                 : QStringLiteral("RSA PKCS #1 v1.5");
}

QString KeyTransportLine(const KeyTransportChoice& choice)
{
    return Text::tr("Nøkkeloverføring: %1").arg(KeyTransportName(choice));
}

QString UnknownKeyTransportProblem(const KeyTransportChoice& choice, const QString& recipient)
{
    return Text::tr("Feil i innstillingene fra IT: ukjent nøkkeloverføring «%1». Kontakt IT. — %2")
        .arg(ShownValue(choice.value), recipient);
}

std::string UnknownKeyTransportMessage(const KeyTransportChoice& choice)
{
    return UnknownKeyTransportText(choice) + "\n";
}

QString CipherBadgeTip(const ContentCipherChoice& choice, const KeyTransportChoice& transport)
{
    // The table's sentence names RSA PKCS #1 v1.5, the default, as the badge does: "RSA".
    if (transport.kind == KeyTransport::RsaPkcs1v15) {
        return Text::tr("Innholdet krypteres med %1, nøkkelen med RSA.").arg(ChoiceName(choice));
    }
    // Reached for RSA-OAEP and also for an unrecognised transport, since an empty kind compares
    // unequal to any value.
    return Text::tr("Innholdet krypteres med %1, nøkkelen med %2.")
        .arg(ChoiceName(choice), KeyTransportName(transport));
}

QPixmap CipherBadge(const ContentCipherChoice& choice, const KeyTransportChoice& transport,
                    QSize size)
{
    QFile file(QStringLiteral(":/bitmaps/%1.svg").arg(kPictureCredit));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QSvgRenderer renderer(file.readAll()
                              .replace(kBadgeHeading, BadgeHeading())
                              .replace(kBadgeWords, BadgeWords(choice, transport)));
    // The caller gets a null pixmap when the altered SVG does not parse or there is no area to
    // draw on, as when the resource does not open.
    if (!renderer.isValid() || size.isEmpty()) {
        return {};
    }
    // Fitted without distortion and centred, as LoadBitmapResource draws.
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(size), Qt::KeepAspectRatio);
    // Artwork of 200 x 100 in a size of 100 x 100 is fitted to 100 x 50, so it starts at (0, 25).
    const QPointF origin((size.width() - fitted.width()) / 2.0,
                         (size.height() - fitted.height()) / 2.0);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the drawing may leave margins uncovered.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved from; a paint device must not
        // go away under an active painter.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(origin, fitted));
    }
    return QPixmap::fromImage(std::move(image));
}

} // namespace parcelock
