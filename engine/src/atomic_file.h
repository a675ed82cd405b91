#pragma once
// A file written beside its destination and renamed over it only when complete,
// so a failure or a crash never leaves a half-written destination.

#include <string>

#include "base/unique_fd.h"

namespace parcelock {

class AtomicFile {
public:
    explicit AtomicFile(std::string destination) : m_destination(std::move(destination)) {}
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // removes the temporary file unless committed

    // Creates the private temporary file in the destination's folder; errno on failure.
    bool Create();
    int fd() const { return m_fd.get(); }
    const std::string& temporaryPath() const { return m_temporary; }

    // Flushes to disk; errno on failure.
    bool Sync();
    // Gives the file a new file's permissions and renames it over the
    // destination; errno on failure.
    bool Commit();

private:
    std::string m_destination;
    std::string m_temporary;
    UniqueFd m_fd;
    bool m_committed = false;
};

// A new file's permission bits under the process's umask.
unsigned NewFileMode();

} // namespace parcelock
