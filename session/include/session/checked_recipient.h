#pragma once
// A recipient loaded and judged once for a run: the certificate as it was
// read (the only one the run may use), what is doubtful about it, and the
// verdict of the administrator's pin and the known recipients.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "session/certificate_warnings.h"
#include "session/program_setup.h"
#include "session/run_types.h"
#include "trust/known_recipients.h"
#include "trust/recipient_trust.h"

namespace parcelock::session {

class CheckedRecipient {
public:
    // Loads the certificate (stoppable by cancel) and, when it can be used,
    // reads the pin and what is remembered for its source, once.
    CheckedRecipient(const ProgramSetup& setup, const RecipientSource& source,
                     const std::atomic<bool>* cancel, std::int64_t now);

    const RecipientLoad& load() const { return m_load; }
    const Recipient& recipient() const { return m_load.recipient; }
    bool usable() const { return m_load.result.ok(); }
    const RecipientSource& source() const { return m_source; }
    // Dates and key size; none when the certificate cannot be used.
    const std::vector<CertificateWarning>& warnings() const { return m_warnings; }
    const RecipientDecision& decision() const { return m_decision; }
    // The administrator's enforcement refuses this recipient: a source not
    // the administrator's (never loaded), or a key too short.
    const std::optional<Refusal>& enforced() const { return m_enforced; }

    // The questions only a person may answer before the run.
    std::vector<Question> Questions() const;
    // Why the run may not go on with these answers; nothing when it may.
    // The enforcement, then an unusable certificate, then the pin and the
    // files, then a change not agreed to, then dates not agreed to.
    std::optional<Refusal> RefusalWith(const Answers& answers) const;

    // Remembers the certificate for its source; false with the reason in
    // problem when the file could not be changed. Nothing is kept for a
    // certificate that no file names (a pipe).
    bool Remember(std::string& problem) const;

private:
    std::optional<Refusal> DecisionRefusal(bool acceptNew) const;
    std::string SourceText() const;

    Program m_program;
    RecipientSource m_source;
    std::optional<Refusal> m_enforced;
    RecipientLoad m_load;
    std::int64_t m_now = 0;
    std::vector<CertificateWarning> m_warnings;
    bool m_hasSource = false;
    std::string m_sourceKey;
    KnownRecipients m_store{std::string()};
    RecipientDecision m_decision;
};

} // namespace parcelock::session
