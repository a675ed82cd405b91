#include "cli/run_support.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace parcelock::cli {

namespace {

// The path of an open file, from the kernel's view of the descriptor.
std::string PathOfDescriptor(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// A private scratch folder, removed with its files when it goes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/parcelock-check.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder()
    {
        if (!m_path.empty()) {
            ::unlink(file("empty").c_str());
            ::unlink(file("empty.encrypt").c_str());
            ::rmdir(m_path.c_str());
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !m_path.empty(); }
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Reads and checks the certificate exactly as a run does, by encrypting an
// empty file in a scratch folder. False only when the certificate is at
// fault; a scratch folder that cannot be made leaves the check to each run.
bool CheckCertificate(const std::string& path, const std::string& discoveryDirectory,
                      std::string& message)
{
    const ScratchFolder scratch;
    if (!scratch.ok()) {
        return true;
    }
    const int empty = ::open(scratch.file("empty").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                             0600);
    if (empty < 0 || ::close(empty) != 0) {
        return true;
    }
    std::string result;
    if (EncryptFileForRecipient(scratch.file("empty"), scratch.file("empty.encrypt"), path,
                                result, discoveryDirectory) == 1) {
        return true;
    }
    // Only the certificate's own failures count; the scratch files' do not.
    for (const char* scratchFault :
         {"Error opening source file", "Error reading source file", "Error opening ciphertext",
          "Error writing data"}) {
        if (result.rfind(scratchFault, 0) == 0) {
            return true;
        }
    }
    message = AsLine(result);
    return false;
}

} // namespace

void WriteError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string AsLine(std::string text)
{
    if (text.empty()) {
        text = "Encryption failed.";
    }
    if (text.back() != '\n') {
        text += '\n';
    }
    return text;
}

std::string CurrentDirectory()
{
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "./";
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    if (buffer.empty() || buffer.back() != '/') {
        buffer += '/';
    }
    return buffer;
}

std::string NamedCertificate(const CommandLine& commandLine)
{
    if (!commandLine.certificateFile.empty()) {
        return commandLine.certificateFile;
    }
    return GetProfileString(ProfilePathBesideExecutable(), kSettingsSection, kKeyCertificateFile);
}

bool ResolveCertificate(const std::string& named, const std::string& discoveryDirectory,
                        std::string& path, std::string& message)
{
    path = named;
    if (path.empty()) {
        std::string reason;
        const UniqueFd found = FindRecipientCertificate(reason, discoveryDirectory);
        if (!found) {
            message = "Error opening certificate file. " + reason + "\n";
            return false;
        }
        // Without the path each run discovers again, in the same folder.
        path = PathOfDescriptor(found.get());
    }
    return CheckCertificate(path, discoveryDirectory, message);
}

TargetCheck CheckTarget(const std::string& target, bool force)
{
    struct stat status {};
    if (!force) {
        return ::lstat(target.c_str(), &status) == 0 ? TargetCheck::Taken : TargetCheck::Free;
    }
    // A link is judged by what it leads to: the commit replaces the link, but a
    // link to a device must not look like a file that may go.
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return TargetCheck::NotRegular;
    }
    return TargetCheck::Free;
}

std::string TargetRefusedText(const std::string& target, TargetCheck check)
{
    if (check == TargetCheck::NotRegular) {
        return target + " is not a regular file; --force replaces only regular files\n";
    }
    return target + " already exists; use --force to replace it\n";
}

int FailureStatus(int signalNumber)
{
    return signalNumber != 0 ? 128 + signalNumber : kExitEncryptionFailed;
}

} // namespace parcelock::cli
