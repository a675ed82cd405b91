#pragma once
// Settings in a private-profile (INI) file: sections of key=value lines.
// Section and key names match in any letter case; a missing file, section or
// key reads as the default. A value reads without one pair of double quotes
// around it. Every operation opens, reads or writes, and closes the file.
// Text is UTF-8. Standard library only, so the command-line tool can use it too.
//
// Bounds: a settings file is read only when it is a regular file of at most
// kMaxProfileBytes. A symbolic link to one is followed when it belongs to the
// user or to root; a link of any other user's is never followed, since it
// could lead a write into the user's own files. Anything else (a device, a
// pipe, a folder, a larger file, such a link) reads as a missing file, and a
// write to it is refused and leaves it untouched. A write that would make the
// file larger than the bound is refused too. SkippedSettingsFiles names the
// files that exist but were not read, and why.
//
// A Profile (the programs' settings) also applies the trust rule of
// base/file_trust.h: the user's file and its folder must be the user's (or
// root's) and writable by no one else, a file of defaults and its folder
// root's alone. A file that breaks it is not read (SkipReason::Untrusted), and
// the user's file is not written while its folder breaks it.
//
// Writers serialise on ".<name>.lock" beside the settings file, made when
// first needed and then kept. A writer waits for another's lock only up to a
// deadline, so that a lock held for good cannot hang the program; the write
// is then not made.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parcelock {

inline constexpr std::int64_t kMaxProfileBytes = std::int64_t{1} << 20;

// Why a settings file that exists was not read.
enum class SkipReason {
    TooLarge,    // over kMaxProfileBytes
    Unreadable,  // cannot be opened or read (systemError says why)
    NotRegular,  // a folder, a device, a pipe
    ForeignLink, // a symbolic link that belongs to another user
    Untrusted,   // another user could change it or its folder (detail says how)
};

struct SkippedSettingsFile {
    std::string path;
    SkipReason reason = SkipReason::Unreadable;
    int systemError = 0; // errno, for Unreadable
    // For Untrusted, in English: "not the administrator's: the folder
    // /etc/parcelock is writable by others (mode 0777)".
    std::string detail;
};

// Of files, in order, those that exist but cannot be read as settings.
std::vector<SkippedSettingsFile> SkippedSettingsFiles(const std::vector<std::string>& files);
// The reason in English, e.g. "larger than 1 MiB".
std::string SkipReasonText(const SkippedSettingsFile& skipped);

// How a write waits for another writer's lock: it tries again after each
// pause until deadline has passed or pause returns false.
struct LockWait {
    std::chrono::milliseconds deadline{3000};
    // Waits a short while (about 20 ms); false: give up at once. Empty: sleeps.
    std::function<bool()> pause;
};

enum class WriteResult {
    Written, // every key as asked (also when nothing changed)
    Refused, // the file or a value cannot be written; the file is unchanged
    Locked,  // another writer held the lock past the deadline; the file is unchanged
};

int GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                  int defaultValue);
std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue = {});
// Writes return false when the file cannot be written; the file is then unchanged.
bool WriteProfileInt(const std::string& file, const std::string& section, const std::string& key,
                     int value);
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);
// A list under numbered keys: keyPrefix1 for values[0], and so on. A value
// that cannot be stored (a line break or NUL in it) is left out and the ones
// after it move up a number, so every key holds one of the values; the keys
// freed at the end, up to keyPrefix<values.size()>, are emptied. True when
// every key was written.
bool WriteProfileList(const std::string& file, const std::string& section,
                      const std::string& keyPrefix, const std::vector<std::string>& values);

// The folder part of an executable's path: the text before its last '/'. When
// that '/' is the first character the result is empty (the root), so the
// settings path becomes "/Parcelock.INI"; a name without any '/' gives ".".
std::string DirectoryOfExecutablePath(const std::string& executablePath);
// The folder that holds the running executable, without a trailing slash.
std::string ExecutableDirectory();
// "Parcelock.INI" in the executable's folder.
std::string ProfilePathBesideExecutable();

// The settings operations bound to one user's settings file, with read-only
// files of defaults behind it.
//
// Reads take a key from the user's file; a key that file does not hold (the
// file missing, unreadable or without the key) comes from the first default
// file that holds it, else the caller's default. A key present with an empty
// value counts as present. Writes go to the user's file only, never to a
// default file. With Folder::MakePrivate, a write first makes the user file's
// folder, and any missing folder above it, with mode 0700.
class Profile {
public:
    enum class Folder { Existing, MakePrivate };

    explicit Profile(std::string path, std::vector<std::string> defaultFiles = {},
                     Folder folder = Folder::Existing)
        : m_path(std::move(path)), m_defaultFiles(std::move(defaultFiles)), m_folder(folder)
    {}

    // The user's settings file: where writes go. Empty: there is none, and
    // every write is refused.
    const std::string& path() const { return m_path; }
    const std::vector<std::string>& defaultFiles() const { return m_defaultFiles; }
    Folder folder() const { return m_folder; }

    // How writes wait for another writer's lock.
    const LockWait& lockWait() const { return m_lockWait; }
    void SetLockWait(LockWait wait) { m_lockWait = std::move(wait); }

    // The user's file and the default files that exist but cannot be read.
    std::vector<SkippedSettingsFile> SkippedFiles() const;
    // Only the default files among them: whatever they hold (a pin, a
    // recipient) is unknown, so a run must not go on.
    std::vector<SkippedSettingsFile> SkippedDefaultFiles() const;

    int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) const;
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue = {}) const;
    bool WriteProfileInt(const std::string& section, const std::string& key, int value) const;
    bool WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) const;
    bool WriteProfileList(const std::string& section, const std::string& keyPrefix,
                          const std::vector<std::string>& values) const;
    // Removes key from the user's file, so that a default file's value, if
    // any, applies again. True also when the file did not hold it.
    bool DeleteProfileKey(const std::string& section, const std::string& key) const;
    // The key's value in the first default file that holds it; nothing when
    // none does. The user's own file is not looked at.
    std::optional<std::string> GetDefaultString(const std::string& section,
                                                const std::string& key) const;

    // The value GetProfileString reads and the file it comes from; both
    // empty when no file holds the key.
    struct Sourced {
        std::string value;
        std::string file;
    };
    Sourced GetProfileStringWithFile(const std::string& section, const std::string& key) const;

    // WriteProfileList in one change of the file, telling a lock held too long
    // from other failures.
    WriteResult TryWriteProfileList(const std::string& section, const std::string& keyPrefix,
                                    const std::vector<std::string>& values) const;

private:
    // Makes the folder when asked to; false when the user's file may not be
    // written: there is none, or another user could change its folder.
    bool PrepareFolder() const;

    std::string m_path;
    std::vector<std::string> m_defaultFiles;
    Folder m_folder = Folder::Existing;
    LockWait m_lockWait;
};

} // namespace parcelock
