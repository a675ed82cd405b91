// The Norwegian help for every status: one or two sentences each, a sentence
// of its own for every kind of failure the clerk can act on, and the chooser
// offered only for the recipient's certificate.

#include <cstddef>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "session/failure_sentence.h"

namespace parcelock::session {
namespace {

constexpr int kLastStatus = static_cast<int>(Status::Internal);

// The sentences that end in a full stop followed by a blank or the end.
std::ptrdiff_t SentenceCount(std::string_view text)
{
    static const std::regex kEnd("[.!?](\\s|$)");
    const std::string whole(text);
    return std::distance(std::sregex_iterator(whole.begin(), whole.end(), kEnd),
                         std::sregex_iterator());
}

TEST(FailureHelpTest, EveryStatusHasOneOrTwoSentences)
{
    for (int value = 0; value <= kLastStatus; ++value) {
        for (const bool fromStartFolder : {false, true}) {
            const auto status = static_cast<Status>(value);
            SCOPED_TRACE(std::string(StatusName(status)) +
                         (fromStartFolder ? " (start folder)" : ""));
            const std::string_view text = NorwegianHelp(status, fromStartFolder);
            ASSERT_FALSE(text.empty());
            EXPECT_GE(SentenceCount(text), 1) << text;
            EXPECT_LE(SentenceCount(text), 2) << text;
            EXPECT_EQ(text.find("Error"), std::string_view::npos) << "English: " << text;
            EXPECT_EQ(text, SentenceText(HelpFor(status, fromStartFolder).sentence));
        }
    }
}

TEST(FailureHelpTest, EachKindOfFailureHasItsOwnHelp)
{
    const struct {
        Status status;
        bool fromStartFolder;
        HelpSentence sentence;
        bool chooser;
    } cases[] = {
        {Status::CertificateNotFound, true, HelpSentence::NoCertificateInStartFolder, true},
        {Status::CertificateSeveral, true, HelpSentence::SeveralCertificates, true},
        {Status::StartFolderUnreadable, true, HelpSentence::StartFolderUnreadable, true},
        {Status::CertificateNotFound, false, HelpSentence::CertificateFileMissing, true},
        {Status::CertificateUnreadable, false, HelpSentence::CertificateUnreadable, true},
        {Status::CertificateInvalid, false, HelpSentence::NotACertificate, true},
        {Status::CertificateNotRsa, true, HelpSentence::CertificateNotRsa, true},
        {Status::CertificateNotForEncryption, false, HelpSentence::CertificateNotForEncryption,
         true},
        {Status::SourceNotFound, false, HelpSentence::SourceNotFound, false},
        {Status::SourceUnreadable, false, HelpSentence::SourceUnreadable, false},
        {Status::TargetFolderMissing, false, HelpSentence::TargetFolderMissing, false},
        {Status::TargetAccessDenied, false, HelpSentence::TargetAccessDenied, false},
        {Status::DiskFull, true, HelpSentence::DiskFull, false},
        {Status::TargetExists, false, HelpSentence::TargetTaken, false},
        {Status::OutOfMemory, false, HelpSentence::OutOfMemory, false},
        {Status::EncryptFailed, false, HelpSentence::Unexpected, false},
        {Status::Internal, true, HelpSentence::Unexpected, false},
    };
    std::set<HelpSentence> distinct;
    std::set<std::string_view> texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(StatusName(c.status));
        const FailureHelp help = HelpFor(c.status, c.fromStartFolder);
        EXPECT_EQ(help.sentence, c.sentence);
        EXPECT_EQ(help.offersChooser, c.chooser);
        distinct.insert(help.sentence);
        texts.insert(SentenceText(help.sentence));
    }
    // Every kind the clerk can act on says something of its own; only
    // "anything else" is shared.
    EXPECT_EQ(distinct.size(), std::size(cases) - 1);
    EXPECT_EQ(texts.size(), distinct.size());
    // No certificate trouble outside the certificate offers the chooser.
    for (int value = static_cast<int>(Status::SourceNotFound); value <= kLastStatus; ++value) {
        EXPECT_FALSE(HelpFor(static_cast<Status>(value), true).offersChooser) << value;
    }
}

// Every sentence of the table, the refusals' own included, is one or two
// Norwegian sentences, each different from the others.
TEST(FailureHelpTest, EverySentenceIsShortAndItsOwn)
{
    std::set<std::string_view> texts;
    for (int value = 0; value <= static_cast<int>(HelpSentence::Unexpected); ++value) {
        const std::string_view text = SentenceText(static_cast<HelpSentence>(value));
        SCOPED_TRACE(text);
        EXPECT_GE(SentenceCount(text), 1);
        EXPECT_LE(SentenceCount(text), 2);
        EXPECT_EQ(text.find("Error"), std::string_view::npos);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(HelpSentence::Unexpected) + 1);
}

// The reason a record keeps: none for a success; for a run the session's
// checks stopped, the kind's own sentence where the engine's status would
// say something untrue (an invalid certificate, a name taken meanwhile).
TEST(FailureHelpTest, TheRecordedReasonTellsWhatStoppedTheRun)
{
    EXPECT_EQ(RecordedReason(Status::Ok, false), "");
    EXPECT_EQ(RecordedReason(Status::DiskFull, false), SentenceText(HelpSentence::DiskFull));
    const Result invalid{Status::CertificateInvalid, "refused"};
    const struct {
        const char* name;
        Refusal refusal;
        HelpSentence sentence;
    } cases[] = {
        {"missing in the start folder",
         {RefusalKind::CertificateUnusable, TargetCheck::Free,
          Result{Status::CertificateNotFound, "none"}, true},
         HelpSentence::NoCertificateInStartFolder},
        {"named file missing",
         {RefusalKind::CertificateUnusable, TargetCheck::Free,
          Result{Status::CertificateNotFound, "none"}, false},
         HelpSentence::CertificateFileMissing},
        {"not a certificate",
         {RefusalKind::CertificateUnusable, TargetCheck::Free, invalid},
         HelpSentence::NotACertificate},
        {"pinned",
         {RefusalKind::NotPinned, TargetCheck::Free, invalid},
         HelpSentence::RecipientNotAllowed},
        {"not the administrator's",
         {RefusalKind::RecipientNotAllowed, TargetCheck::Free, invalid},
         HelpSentence::RecipientNotAllowed},
        {"changed",
         {RefusalKind::RecipientChanged, TargetCheck::Free, invalid},
         HelpSentence::RecipientChangeDeclined},
        {"cannot compare",
         {RefusalKind::CannotCompare, TargetCheck::Free, invalid},
         HelpSentence::RecipientNotCompared},
        {"dates",
         {RefusalKind::NotValidToday, TargetCheck::Free, invalid},
         HelpSentence::DatesDeclined},
        {"defaults",
         {RefusalKind::DefaultsUnusable, TargetCheck::Free, invalid},
         HelpSentence::SettingsUnusable},
        {"files",
         {RefusalKind::FilesUnusable, TargetCheck::Free, invalid},
         HelpSentence::SettingsUnusable},
        {"enforcement",
         {RefusalKind::EnforcementUnreadable, TargetCheck::Free, invalid},
         HelpSentence::SettingsUnusable},
        {"cipher",
         {RefusalKind::NotAllowed, TargetCheck::Free, Result{Status::CipherUnavailable, "no"}},
         HelpSentence::ChoiceRefused},
        {"short key",
         {RefusalKind::KeyTooShort, TargetCheck::Free, invalid},
         HelpSentence::KeyTooShort},
        {"target taken",
         {RefusalKind::Target, TargetCheck::Taken, Result{Status::TargetExists, "exists"}},
         HelpSentence::TargetNotReplaced},
        {"target appeared",
         {RefusalKind::Target, TargetCheck::Appeared, Result{Status::TargetExists, "appeared"}},
         HelpSentence::TargetTaken},
        {"target a folder",
         {RefusalKind::Target, TargetCheck::Folder, Result{Status::TargetNotRegular, "folder"}},
         HelpSentence::TargetNotRegular},
        {"same file",
         {RefusalKind::Target, TargetCheck::SameFile, Result{Status::SameFile, "same"}},
         HelpSentence::SameFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordedReason(c.refusal), SentenceText(c.sentence));
    }
}

// A key of another kind is refused, but RSA and the three curves are all
// accepted: the help must not send the clerk after an RSA certificate alone.
TEST(FailureHelpTest, AnUnusableKeyAsksForAnyKindThatWorks)
{
    const std::string_view text = NorwegianHelp(Status::CertificateNotRsa, false);
    for (const char* kind : {"RSA", "elliptisk", "P-256", "P-384", "P-521"}) {
        EXPECT_NE(text.find(kind), std::string_view::npos) << kind << ": " << text;
    }
    EXPECT_EQ(text.find("et RSA-sertifikat"), std::string_view::npos) << text;
}

} // namespace
} // namespace parcelock::session
