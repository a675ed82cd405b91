/*
 * Rewrites a finished RecipientView to show what the administrator has decided. The functions
 * change the line's text in place and then bring the tooltip into step with it. Phrases are found
 * by asking recipient_text.cpp for the same translated words it wrote, so the wording must come
 * from those shared functions. LockChooser works on the widget instead of the view.
 */
#include "recipient_origin.h"

#include "base/printable.h"
#include "enforcement_text.h"
#include "recipient_line.h"
#include "recipient_text.h"

#include <QCoreApplication>
#include <QPushButton>

namespace parcelock {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(RecipientText)
};

// The tooltip after its first line, which repeats the line.
QString Details(const RecipientView& view)
{
    // The part returned keeps its leading newline, so it can be appended directly; a tooltip of
    // one line gives an empty string.
    const qsizetype lineEnd = view.toolTip.indexOf(u'\n');
    return lineEnd < 0 ? QString() : view.toolTip.mid(lineEnd);
}

QString NameOf(const Recipient& recipient)
{
    return RecipientName(recipient.subject());
}

} // namespace

void AddArchiveCopy(RecipientView& view, const Recipient* lead, const Recipient* copy,
                    const RecipientView& copyView)
{
    const QString details = Details(view);
    const QString named = Text::tr(" + arkivkopi: ") +
                          (copy != nullptr ? NameOf(*copy) : Text::tr("kan ikke brukes"));
    const QString leadName = lead != nullptr ? NameOf(*lead) : QString();
    // An empty name must not be searched for: indexOf would find it at 0 and the copy would land
    // in front of "Til:". In "Til: Banken ASA (gyldig til ...)" the name starts at 5 and is 10
    // long, so the copy goes in at 15, before the dates.
    const qsizetype at = leadName.isEmpty() ? -1 : view.text.indexOf(leadName);
    if (at < 0) {
        view.text += named;
    } else {
        view.text.insert(at + leadName.size(), named);
    }
    view.toolTip = view.text + details + Text::tr("\n\nArkivkopi — ") + copyView.toolTip;
}

void ShowFixedByIt(RecipientView& view)
{
    const QString fromSettings = FromSettingsText();
    QString details = Details(view);
    // A recipient found in the start folder does not carry the settings phrase, so IT is then
    // added as the origin instead of replacing it.
    if (view.text.contains(fromSettings) || details.contains(fromSettings)) {
        view.text.replace(fromSettings, FixedRecipientOrigin());
        details.replace(fromSettings, FixedRecipientOrigin());
    } else {
        view.text += QStringLiteral(" — ") + FixedRecipientOrigin();
    }
    view.toolTip = view.text + details + u'\n' + FixedRecipientTip();
}

void ShowChosenByIt(RecipientView& view)
{
    const QString fromSettings = FromSettingsText();
    const QString chosenByIt = Text::tr("valgt av IT-avdelingen");
    // Only replaces: a view without the settings phrase stays as it was.
    view.text.replace(fromSettings, chosenByIt);
    view.toolTip.replace(fromSettings, chosenByIt);
}

void ShowEnforcementRefusal(RecipientView& view, const QString& refusal,
                            const std::string& englishMessage, bool neverRead)
{
    if (neverRead) {
        view.text = refusal;
        view.toolTip = refusal + u'\n' + FixedRecipientTip() + u'\n' +
                       QString::fromStdString(EscapeMessageLine(englishMessage)).trimmed();
        return;
    }
    const QString details = Details(view);
    // When the line names a recipient, SplitRecipientText later moves the words before "Til: " to
    // the second line and drops the joining dash.
    view.text = refusal + QStringLiteral(" — ") + view.text;
    view.toolTip = view.text + details;
}

void LockChooser(RecipientLine& line, bool userMayChoose)
{
    QPushButton* chooser = line.ChooseButton();
    chooser->setEnabled(userMayChoose);
    if (!userMayChoose) {
        // RecipientLine::SetText gives the button the line's tooltip, which is why this has to
        // come after it.
        chooser->setToolTip(FixedRecipientTip());
    }
}

} // namespace parcelock
