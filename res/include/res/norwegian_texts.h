#pragma once
// Qt's own texts (standard buttons, file dialogs, context menus) in Bokmål,
// whatever language the system is set to. Debian ships no Bokmål catalogue for
// Qt, so the program carries its own, compiled in as a resource.

class QCoreApplication;

namespace parcelock {

// Where the compiled catalogue lies among the resources.
inline constexpr char kNorwegianTextsCatalogue[] = ":/translations/parcelock_qt_nb.qm";

// Installs the catalogue on the application (which then owns the translator) and
// makes Norwegian Bokmål the default locale of Qt's widgets. The C library's
// locale is left alone. Returns false when the catalogue cannot be loaded.
bool InstallNorwegianTexts(QCoreApplication& application);

} // namespace parcelock
