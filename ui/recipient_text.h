#pragma once
// What the main window says about the recipient certificate that a run would
// use: one line, its tooltip, and the question a run asks first when the
// certificate's dates do not cover today.

#include "engine/engine.h"
#include "settings/profile.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace parcelock {

enum class RecipientDates { Valid, Expired, NotYetValid };

struct RecipientView {
    QString text;        // the whole line
    QString toolTip;     // the line; when unusable what to do, the file and the run's own message
    bool usable = false; // a run can encrypt for it
    RecipientDates dates = RecipientDates::Valid;
    QString question;             // asked before a run when the dates are wrong, else empty
    bool settingsSkipped = false; // a settings file was passed over; the line says so first
    bool weakKey = false;         // usable, but its RSA key is short; the line says so first

    bool warning() const
    {
        return !usable || dates != RecipientDates::Valid || settingsSkipped || weakKey;
    }
};

// `load`: what LoadRecipient gave, the certificate and why a run could not use it.
// `now`: seconds since the epoch; validity includes both of its ends.
RecipientView ViewRecipient(const RecipientLoad& load, std::int64_t now);

// Puts the settings files that exist but were passed over in front of the
// line, reason first so that it stays in view when the line is shortened, and
// in the tooltip; the recipient may then come from elsewhere.
void AddSkippedSettings(RecipientView& view, const std::vector<SkippedSettingsFile>& skipped);

// The local day of a moment, as "31.12.2026".
QString FormatCertificateDay(std::int64_t secondsSinceEpoch);

} // namespace parcelock
