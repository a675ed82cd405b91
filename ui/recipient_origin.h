#pragma once
// The recipient line as the administrator's enforcement shapes it, applied
// after the line's own text is made: IT named as the recipient's origin, what
// the enforcement refuses put first, and the chooser locked.

#include "recipient_text.h"

#include <QString>

#include <string>

namespace parcelock {

class RecipientLine;

// Names IT as the origin of the recipient, in the line and in the tooltip,
// with why it cannot be changed here.
void ShowFixedByIt(RecipientView& view);
// The administrator's default recipient, which the user may still change:
// named as IT's choice rather than as one from the settings.
void ShowChosenByIt(RecipientView& view);

// Puts refusal (the enforcement's, in Norwegian) in front of the line. A
// recipient never read (no source that IT allows) is named by the refusal
// alone, with englishMessage in the tooltip.
void ShowEnforcementRefusal(RecipientView& view, const QString& refusal,
                            const std::string& englishMessage, bool neverRead);

// Names the archive copy after the lead recipient's name ("Til: Banken ASA +
// arkivkopi: Eget arkiv"), and the copy's own details in the tooltip. lead,
// copy: the certificates as far as they could be used, else nullptr.
void AddArchiveCopy(RecipientView& view, const Recipient* lead, const Recipient* copy,
                    const RecipientView& copyView);

// The line's chooser can be used only where the user may choose; otherwise
// its tooltip says why. Call after each RecipientLine::SetText.
void LockChooser(RecipientLine& line, bool userMayChoose);

} // namespace parcelock
