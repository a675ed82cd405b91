#pragma once
// Qt's own texts (standard buttons, file dialogs, context menus) in Bokmål,
// whatever language the system is set to. Debian ships no Bokmål catalogue for
// Qt, so the program carries its own, compiled in as a resource.

class QCoreApplication;

namespace parcelock {

// Where the compiled catalogue of Qt's texts lies among the resources.
inline constexpr char kNorwegianTextsCatalogue[] = ":/translations/parcelock_qt_nb.qm";

// The program's own catalogue: its texts are written in Bokmål, so it holds only
// what the sources cannot say, such as the singular and plural of a count.
inline constexpr char kProgramTextsCatalogue[] = ":/translations/parcelock_nb.qm";

// Installs both catalogues on the application (which then owns the translators)
// and makes Norwegian Bokmål the default locale of Qt's widgets. The C library's
// locale is left alone. Returns false when a catalogue cannot be loaded.
bool InstallNorwegianTexts(QCoreApplication& application);

} // namespace parcelock
