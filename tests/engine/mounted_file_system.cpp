/*
 * Mounts a small file system for a test through shell commands and takes it down again. The
 * constructor makes the mount point inside a temporary folder and then runs the commands for the
 * chosen kind, turning a failed one into an exception that carries its output. The loop device and
 * the mounted flag record how far this got, so the same cleanup serves a finished mount and one
 * that broke off halfway.
 */
#include "tests/engine/mounted_file_system.h"

#include <unistd.h>

#include <stdexcept>

namespace parcelock::test {

namespace {

void MustRun(const std::string& command)
{
    const CommandResult run = RunShell(command);
    if (run.status != 0) {
        throw std::runtime_error(command + " failed: " + run.output);
    }
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

const char* FileSystemName(FileSystemKind kind)
{
    switch (kind) {
    case FileSystemKind::Tmpfs:
        return "tmpfs";
    case FileSystemKind::Exfat:
        return "exfat";
    case FileSystemKind::Vfat:
        return "vfat";
    }
    return "?";
}

std::string MountedFileSystem::Unavailable(FileSystemKind kind)
{
    if (geteuid() != 0) {
        return "mounting needs root";
    }
    // A tmpfs is mounted by the kernel itself, so only the other two kinds need the FUSE device.
    if (kind != FileSystemKind::Tmpfs && access("/dev/fuse", R_OK | W_OK) != 0) {
        return "no /dev/fuse on this machine";
    }
    return {};
}

std::string ForgetUnusedFiles()
{
    // The kernel drops only clean entries, so changes are written out first.
    sync();
    const CommandResult dropped = RunShell("echo 2 > /proc/sys/vm/drop_caches");
    return dropped.status == 0 ? std::string() : "cannot drop the caches: " + dropped.output;
}

MountedFileSystem::MountedFileSystem(FileSystemKind kind, int mebibytes)
    : m_root(m_work.path() / "mnt")
{
    fs::create_directory(m_root);
    try {
        Mount(kind, mebibytes);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so a loop device already
        // attached has to be freed here.
        Unmount();
        throw;
    }
}

void MountedFileSystem::Mount(FileSystemKind kind, int mebibytes)
{
    const std::string root = ShellQuote(m_root.string());
    const std::string image = ShellQuote((m_work.path() / "image").string());
    const std::string size = std::to_string(mebibytes);
    switch (kind) {
    case FileSystemKind::Tmpfs:
        MustRun("mount -t tmpfs -o size=" + size + "m tmpfs " + root);
        break;
    case FileSystemKind::Exfat: {
        MustRun("truncate -s " + size + "M " + image + " && mkfs.exfat " + image);
        // Run as root, the driver wants a block device.
        const CommandResult loop = RunShell("losetup --find --show " + image);
        if (loop.status != 0) {
            throw std::runtime_error("losetup failed: " + loop.output);
        }
        // Stored before the mount is tried, so that a failing mount still leaves the device known
        // to Unmount. The newline that losetup prints would otherwise become part of the quoted
        // path.
        m_loopDevice = Trimmed(loop.output);
        MustRun("mount.exfat-fuse " + ShellQuote(m_loopDevice) + " " + root);
        break;
    }
    case FileSystemKind::Vfat:
        MustRun("truncate -s " + size + "M " + image + " && mkfs.vfat " + image);
        MustRun("fusefat -o rw+ " + image + " " + root);
        break;
    }
    // Reached only when no command threw, so Unmount never calls umount for a mount that failed.
    m_mounted = true;
}

MountedFileSystem::~MountedFileSystem()
{
    Unmount();
}

void MountedFileSystem::Unmount()
{
    const std::string root = ShellQuote(m_root.string());
    if (m_mounted && RunShell("umount " + root).status != 0) {
        RunShell("umount -l " + root); // still busy: detach it at least
    }
    m_mounted = false;
    if (!m_loopDevice.empty()) {
        // The device is freed after the unmount, as it backs the mounted file system.
        RunShell("losetup -d " + ShellQuote(m_loopDevice));
        m_loopDevice.clear();
    }
}

} // namespace parcelock::test
