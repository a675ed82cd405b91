#pragma once
// What the main window says about the recipient certificate that a run would
// use: the line, its tooltip, and the question a run asks first when the
// certificate's dates do not cover today.
//
// The line's text: first "Til: <name> (gyldig til <day>)", then " — " and
// where the certificate comes from and who issued it; each notice (expired,
// weak key, a settings file passed over) on a line of its own after it, so
// that no notice ever stands in the name's place. A certificate that a run
// cannot use gives one line that says why. The tooltip starts with the whole
// text and adds the file, the fingerprint and what to do.

#include "engine/engine.h"
#include "settings/profile.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace parcelock {

enum class RecipientDates { Valid, Expired, NotYetValid };

// Between the name with its dates and the origin with the issuer.
inline constexpr QStringView kRecipientDetailsSeparator = u" — ";

struct RecipientView {
    QString text;        // the line's text, see above
    QString toolTip;     // the line; when unusable what to do, the file and the run's own message
    bool usable = false; // a run can encrypt for it
    RecipientDates dates = RecipientDates::Valid;
    QString question;             // asked before a run when the dates are wrong, else empty
    bool settingsSkipped = false; // a settings file was passed over; a notice says so
    bool weakKey = false;         // usable, but its RSA key is short; a notice says so

    bool warning() const
    {
        return !usable || dates != RecipientDates::Valid || settingsSkipped || weakKey;
    }
};

// `load`: what LoadRecipient gave, the certificate and why a run could not use it.
// `now`: seconds since the epoch; validity includes both of its ends.
RecipientView ViewRecipient(const RecipientLoad& load, std::int64_t now);

// Adds a notice on a line of its own after the text, and to the tooltip.
void AddRecipientNotice(RecipientView& view, const QString& notice);

// A notice for each settings file that exists but was passed over: the
// recipient may then come from elsewhere.
void AddSkippedSettings(RecipientView& view, const std::vector<SkippedSettingsFile>& skipped);

// The local day of a moment, as "31.12.2026".
QString FormatCertificateDay(std::int64_t secondsSinceEpoch);

// A certificate's name, or a placeholder for one without.
QString RecipientName(const std::string& name);

// The line's own start, "Til: ", up to the name.
QString RecipientLead();

// Where a certificate named in the settings comes from, as the line says it.
QString FromSettingsText();

} // namespace parcelock
