/*
 * Proposes a target name from the source's and lets it follow the source until the user types
 * another.
 */
#include "target_name.h"

#include "white_space.h"

namespace parcelock {

bool HasEncryptExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.ENCRYPT" counts; "encrypt" without a dot and "a." do not.
    return dot >= 0 && name.sliced(dot + 1).compare(u"encrypt", Qt::CaseInsensitive) == 0;
}

QString WithEncryptExtension(const QString& name)
{
    if (HasEncryptExtension(name)) {
        return name;
    }
    // "brev." becomes "brev.encrypt", without a second dot.
    return name + (name.endsWith(u'.') ? QStringLiteral("encrypt") : QStringLiteral(".encrypt"));
}

QString ProposedTarget(const QString& source)
{
    const QString name = TrimWhiteSpace(source);
    if (name.isEmpty()) {
        return {};
    }
    // A source "a.encrypt" gives "a.encrypt.encrypt", so the proposal never names the source
    // itself.
    return HasEncryptExtension(name) ? name + QStringLiteral(".encrypt")
                                     : WithEncryptExtension(name);
}

QString TargetAfterSourceChange(const QString& previous, const QString& current,
                                const QString& target)
{
    const QString proposed = ProposedTarget(current);
    if (proposed.isEmpty()) {
        return target;
    }
    const QString typed = TrimWhiteSpace(target);
    // A target equal to the previous source's proposal counts as untouched and is replaced.
    return typed.isEmpty() || typed == ProposedTarget(previous) ? proposed : target;
}

} // namespace parcelock
