#pragma once
// What the window says about a file a clerk must recognise: when it was last
// changed and how large it is, in Norwegian forms.

#include <QString>

#include <cstdint>

class QFileInfo;

namespace parcelock {

// "1,2 MB", "830 byte": a size with a decimal comma.
QString FileSizeText(std::uint64_t bytes);
// The line added to the question before a file is replaced, so the clerk can
// see whether it is yesterday's: "\n\nDen som finnes nå, ble endret
// 15.12.2026 23:42 og er på 1,2 MB."; empty for anything but a file.
QString ExistingFileLine(const QFileInfo& file);

} // namespace parcelock
