/*
 * Decides whether a picked certificate may replace the current recipient, by asking the candidate
 * what would still refuse a run after a yes to everything. A refusal that remains is explained in
 * a box and ends the matter. Otherwise the only question left is the one about dates, worded by
 * ViewRecipient. Nothing is stored here: the caller acts on the returned bool.
 */
#include "recipient_choice.h"

#include "base/printable.h"
#include "enforcement_text.h"
#include "failure_help.h"
#include "recipient_change.h"
#include "recipient_text.h"
#include "ui/ui_seam.h"

#include <QCoreApplication>

namespace parcelock {
namespace {

QString Shown(const QString& name)
{
    return QString::fromStdString(EscapeControlCharacters(name.toStdString()));
}

// A refusal in place: the file, that nothing changed, and why.
void Refuse(const QString& shownName, const QString& reason, const std::string& detail)
{
    Prompt prompt;
    prompt.icon = QMessageBox::Critical;
    prompt.text = QCoreApplication::translate(
                      "parcelock", "«%1» ble ikke valgt. Mottakeren er den samme som før.")
                      .arg(Shown(shownName)) +
                  QStringLiteral("\n\n") + reason;
    prompt.detail = QString::fromStdString(EscapeMessageLine(detail));
    ShowPrompt(std::move(prompt));
}

// The reason the run would give for a refusal that no answer lifts.
QString ReasonFor(const session::CheckedRecipient& candidate, const session::Refusal& refusal,
                  const session::ProgramSetup& setup)
{
    // The enforcement's own wording comes first; an empty text means it has none for this refusal,
    // and the kind then decides.
    QString enforced = RecipientRefusedText(refusal, setup, candidate.recipient());
    if (!enforced.isEmpty()) {
        return enforced;
    }
    switch (refusal.kind) {
    case session::RefusalKind::CertificateUnusable:
        return HelpText(refusal.result.status, candidate.recipient().fromDiscovery());
    case session::RefusalKind::NotPinned:
        return NotPinnedMessage(candidate.recipient().identity(), candidate.decision().pin);
    // The remaining kinds are explained by the problem recorded in the decision.
    default:
        return UncheckableMessage(candidate.decision());
    }
}

} // namespace

bool AcceptRecipientChoice(const session::CheckedRecipient& candidate,
                           const session::ProgramSetup& setup, const QString& shownName,
                           std::int64_t now)
{
    // Everything a person could agree to agreed: what is left refuses any run.
    session::Answers yes;
    // With both answers set, neither a changed certificate nor dates outside today should come
    // back as a refusal. The dates are asked about separately below.
    yes.acceptRecipient = true;
    yes.useOutsideDates = true;
    if (const std::optional<session::Refusal> refusal = candidate.RefusalWith(yes)) {
        Refuse(shownName, ReasonFor(candidate, *refusal, setup), refusal->result.message);
        return false;
    }
    const QString datesQuestion = ViewRecipient(candidate.load(), now).question;
    // An empty question means the dates are in order, so the choice is accepted without a box.
    return datesQuestion.isEmpty() || AskYesNo(datesQuestion, Answer::No);
}

} // namespace parcelock
