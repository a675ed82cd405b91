#include "failure_help.h"

#include "resource_text.h"

#include <algorithm>
#include <iterator>

namespace parcelock {
namespace {

struct Entry {
    Status status;
    unsigned sentence;
    bool offersChooser;
    unsigned fromStartFolder = 0; // the text when the start folder was searched; 0: the same
};

// Every status: a kind the clerk can act on has its own sentence, the rest share one.
constexpr Entry kHelp[] = {
    {Status::Ok, IDS_HELP_DONE, false},
    {Status::Cancelled, IDS_HELP_CANCELLED, false},
    {Status::StartFolderUnreadable, IDS_HELP_START_FOLDER_UNREADABLE, true},
    {Status::CertificateNotFound, IDS_HELP_CERTIFICATE_FILE_MISSING, true,
     IDS_HELP_NO_CERTIFICATE_IN_START_FOLDER},
    {Status::CertificateSeveral, IDS_HELP_SEVERAL_CERTIFICATES, true},
    {Status::CertificateUnreadable, IDS_HELP_CERTIFICATE_UNREADABLE, true},
    {Status::CertificateInvalid, IDS_HELP_NOT_A_CERTIFICATE, true},
    {Status::CertificateNotRsa, IDS_HELP_CERTIFICATE_NOT_RSA, true},
    {Status::CertificateCurveUnsupported, IDS_HELP_CERTIFICATE_CURVE_UNSUPPORTED, true},
    {Status::CertificateNotForEncryption, IDS_HELP_CERTIFICATE_NOT_FOR_ENCRYPTION, true},
    {Status::SourceNotFound, IDS_HELP_SOURCE_NOT_FOUND, false},
    {Status::SourceUnreadable, IDS_HELP_SOURCE_UNREADABLE, false},
    {Status::SourceChanged, IDS_HELP_SOURCE_CHANGED, false},
    {Status::SameFile, IDS_HELP_SAME_FILE, false},
    {Status::TargetFolderMissing, IDS_HELP_TARGET_FOLDER_MISSING, false},
    {Status::TargetAccessDenied, IDS_HELP_TARGET_ACCESS_DENIED, false},
    {Status::TargetNotRegular, IDS_HELP_TARGET_NOT_REGULAR, false},
    {Status::TargetExists, IDS_HELP_TARGET_TAKEN, false},
    {Status::TargetChanged, IDS_HELP_TARGET_CHANGED, false},
    {Status::DiskFull, IDS_HELP_DISK_FULL, false},
    {Status::WriteFailed, IDS_HELP_WRITE_FAILED, false},
    {Status::OutOfMemory, IDS_HELP_OUT_OF_MEMORY, false},
    {Status::CipherUnavailable, IDS_HELP_CIPHER_UNAVAILABLE, false},
    {Status::EncryptFailed, IDS_HELP_UNEXPECTED, false},
    {Status::Internal, IDS_HELP_UNEXPECTED, false},
};

} // namespace

FailureHelp HelpFor(Status status, bool fromStartFolder)
{
    const auto it = std::find_if(std::begin(kHelp), std::end(kHelp),
                                 [status](const Entry& entry) { return entry.status == status; });
    if (it == std::end(kHelp))
        return {IDS_HELP_UNEXPECTED, false};
    const unsigned sentence =
        fromStartFolder && it->fromStartFolder != 0 ? it->fromStartFolder : it->sentence;
    return {sentence, it->offersChooser};
}

QString HelpText(Status status, bool fromStartFolder)
{
    return LoadString(HelpFor(status, fromStartFolder).sentence);
}

} // namespace parcelock
