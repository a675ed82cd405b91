#pragma once
// A small file system mounted for one test: exfat and vfat through the FUSE
// drivers that removable media get on Debian (exfat-fuse, fusefat), each on
// an image file, or a tmpfs. Unmounted, and its loop device freed, when it goes.

#include <string>

#include "tests/support/test_support.h"

namespace parcelock::test {

enum class FileSystemKind { Tmpfs, Exfat, Vfat };

const char* FileSystemName(FileSystemKind kind);

// Makes the kernel forget every file that no one holds open (sync, then
// drop_caches), as memory pressure does; why it cannot, or empty.
std::string ForgetUnusedFiles();

class MountedFileSystem {
public:
    // Why this machine cannot mount kind (not root, no /dev/fuse), or empty.
    static std::string Unavailable(FileSystemKind kind);

    // Mounts a fresh file system of mebibytes MiB; throws when that fails.
    explicit MountedFileSystem(FileSystemKind kind, int mebibytes = 64);
    ~MountedFileSystem();
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    // The mounted file system's top folder.
    std::string operator/(const std::string& name) const { return (m_root / name).string(); }
    const fs::path& root() const { return m_root; }

private:
    void Mount(FileSystemKind kind, int mebibytes);
    void Unmount();

    TempDir m_work; // the image and the mount point
    fs::path m_root;
    std::string m_loopDevice;
    bool m_mounted = false;
};

} // namespace parcelock::test
