/*
 * Fills in what can be told about a recipient's certificate file and whether its key can be used.
 * Describe opens the file, reads the certificate, describes it and then checks the key, stopping
 * at the first problem. The public function clears the outputs first and runs it behind an
 * exception guard. It returns 1 only for a usable certificate.
 */
#include <openssl/err.h>

#include "certificate_reader.h"
#include "exception_guard.h"
#include "engine/engine.h"

namespace parcelock {

namespace {

int Describe(const std::string& certificatePath, const std::string& discoveryDirectory,
             RecipientCertificateInfo& info, std::string& message)
{
    CertificateFile file;
    info.problem = OpenCertificateFile(certificatePath, discoveryDirectory, file, message, nullptr);
    // Copied before the problem is looked at, so a failed open still reports which path was tried.
    info.path = file.path;
    info.fromDiscovery = file.fromDiscovery;
    if (info.problem != CertificateProblem::None) {
        return 0;
    }
    RecipientCertificate certificate;
    info.problem = ReadCertificate(nullptr, file, certificate, message, nullptr);
    if (info.problem != CertificateProblem::None) {
        return 0;
    }
    // A certificate the run cannot use is still described, so the window can say which.
    DescribeCertificate(certificate, info);
    info.problem = CheckRecipientKey(certificate, message);
    return info.problem == CertificateProblem::None ? 1 : 0;
}

} // namespace

int DescribeRecipientCertificate(const std::string& certificatePath,
                                 const std::string& discoveryDirectory,
                                 RecipientCertificateInfo& info, std::string& message)
{
    info = {};
    message.clear();
    // Errors left in this thread's queue by earlier calls must not be taken for this
    // certificate's.
    ERR_clear_error();
    const int described = GuardExceptions(
        message, [&] { return Describe(certificatePath, discoveryDirectory, info, message); });
    if (described == 0 && info.problem == CertificateProblem::None) {
        info.problem = CertificateProblem::Unreadable; // it threw
    }
    return described;
}

} // namespace parcelock
