#pragma once
// The target-name rule: every target carries the extension ".encrypt", and a
// new source proposes its own target.

#include <QString>
#include <QStringView>

namespace parcelock {

// True when the text after the last '.' of the whole path is "encrypt", in any
// letter case (a dot in a folder name counts when the file name has none).
bool HasEncryptExtension(QStringView name);

// name with ".encrypt" after it (no second dot after a trailing one), or name
// unchanged when it has the extension already.
QString WithEncryptExtension(const QString& name);

// The target proposed for a source: the source (trimmed) under the target-name
// rule; a source that is itself an ".encrypt" file gets the extension once more,
// so the proposal never names the source. Empty for an empty source.
QString ProposedTarget(const QString& source);

// The target once the source has changed from previous to current: the one
// proposed for current when target is empty or still the one proposed for
// previous, else target unchanged (the user chose it). An empty current source
// proposes nothing.
QString TargetAfterSourceChange(const QString& previous, const QString& current,
                                const QString& target);

} // namespace parcelock
