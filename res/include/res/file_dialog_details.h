#pragma once
// Qt's file model writes sizes and dates in the system's locale, whatever the
// program's default locale is. This shows them in the default locale instead, so
// a Norwegian dialog says "2,50 KiB" and "03.02.2025 14:05" on any system.

class QFileDialog;

namespace parcelock {

// Puts a proxy in front of the dialog's file model; call before showing it.
void ShowFileDetailsInDefaultLocale(QFileDialog& dialog);

} // namespace parcelock
