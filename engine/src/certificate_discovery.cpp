#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "certificate_discovery.h"
#include "engine/engine.h"
#include "file_io.h"

namespace parcelock {

namespace {

constexpr const char* kNoCertificate = "No certificate found in working directory.";
constexpr const char* kMultipleCertificates = "Multiple certificates found in working directory.";

// "*.cer" as the directory search reads it: any name ending in ".cer", any case.
bool MatchesCertificatePattern(const char* name)
{
    const std::size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".cer") == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

DiscoveryOutcome DiscoverCertificate(const std::string& directory, UniqueFd& file,
                                     std::string& name, std::string& reason,
                                     const std::atomic<bool>* cancel)
{
    // The current directory stays changed: later relative paths resolve against it.
    if (!directory.empty()) {
        (void)chdir(directory.c_str());
    }

    std::unique_ptr<DIR, DirCloser> dir(opendir("."));
    if (!dir) {
        reason = kNoCertificate;
        return DiscoveryOutcome::None;
    }
    std::string match;
    int matches = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (!MatchesCertificatePattern(entry->d_name)) {
            continue;
        }
        if (++matches == 2) {
            reason = kMultipleCertificates;
            return DiscoveryOutcome::Several;
        }
        match = entry->d_name;
    }
    if (matches == 0) {
        reason = kNoCertificate;
        return DiscoveryOutcome::None;
    }

    name = match;
    file = OpenForReading(match, cancel);
    if (!file) {
        FormatSystemError(reason);
        return DiscoveryOutcome::Unopenable;
    }
    return DiscoveryOutcome::Found;
}

UniqueFd FindRecipientCertificate(std::string& reason, const std::string& directory)
{
    UniqueFd file;
    std::string name;
    std::string text;
    if (DiscoverCertificate(directory, file, name, text) != DiscoveryOutcome::Found) {
        reason = text;
    }
    return file;
}

} // namespace parcelock
