#include "settings/profile.h"

#include "ini_text.h"
#include "settings_read.h"
#include "settings/private_folder.h"
#include "base/file_io.h"
#include "base/file_trust.h"
#include "base/path_parts.h"
#include "base/replace_file.h"
#include "base/unique_fd.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

using ini::HasLineBreakOrNul;
using ini::IsValidKeyName;
using ini::IsValidSectionName;
using ini::TrimBlanks;
using ini::WithValue;
// True when status is that of a file the settings may be read from.
bool IsSettingsSized(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_size <= kMaxProfileBytes;
}

// A symbolic link that neither the user nor root made: never followed.
bool IsForeignLink(const struct stat& status)
{
    return S_ISLNK(status.st_mode) && status.st_uid != ::geteuid() && status.st_uid != 0;
}

bool IsForeignLink(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && IsForeignLink(status);
}

// A settings file read: its content, or why a file that is there was not read.
struct SettingsRead {
    std::optional<std::string> content;
    std::optional<SkipReason> skipped;
    int systemError = 0;
    std::string detail; // for SkipReason::Untrusted
};

SettingsRead Skipped(SkipReason reason, int systemError = 0)
{
    SettingsRead read;
    read.skipped = reason;
    read.systemError = systemError;
    return read;
}

// A settings file of the programs, with whose it must be; a bare file (the
// free functions) is read whoever may change it.
struct SettingsSource {
    std::string path;
    std::optional<Keeper> keeper;
};

std::string Broken(Keeper keeper, const std::string& subject, const std::string& problem)
{
    return (keeper == Keeper::Administrator ? "not the administrator's: "
                                            : "another user could change it: ") +
           subject + " is " + problem;
}

// Why the opened file (status) at path breaks the trust rule, or its folder,
// or, for a link, the folder of the file it leads to; empty when none does.
std::string TrustBreach(const std::string& path, bool link, const struct stat& status,
                        Keeper keeper)
{
    if (std::string problem = TrustProblem(status, keeper); !problem.empty()) {
        return Broken(keeper, "it", problem);
    }
    std::vector<std::string> folders{SplitPath(path).folder};
    if (link) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real != nullptr) {
            folders.push_back(SplitPath(real).folder);
            std::free(real);
        }
    }
    for (const std::string& folder : folders) {
        if (std::string problem = FolderTrustProblem(folder, keeper); !problem.empty()) {
            return Broken(keeper, "the folder " + folder, problem);
        }
    }
    return {};
}

SettingsRead Untrusted(std::string detail)
{
    SettingsRead read = Skipped(SkipReason::Untrusted);
    read.detail = std::move(detail);
    return read;
}

// Why status is not that of a file the settings may be read from; nothing
// when it is.
std::optional<SkipReason> ProblemOf(const struct stat& status)
{
    if (!S_ISREG(status.st_mode)) {
        return SkipReason::NotRegular;
    }
    if (status.st_size > kMaxProfileBytes) {
        return SkipReason::TooLarge;
    }
    return std::nullopt;
}

bool IsMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

SettingsRead ReadSettingsFile(const std::string& path, std::optional<Keeper> keeper)
{
    // Looked at before it is opened, so that no device is opened at all, and
    // again through the open file in case it was swapped in between.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return IsMissing(errno) ? SettingsRead{} : Skipped(SkipReason::Unreadable, errno);
    }
    if (IsForeignLink(status)) {
        return Skipped(SkipReason::ForeignLink);
    }
    const bool link = S_ISLNK(status.st_mode);
    if (link && ::stat(path.c_str(), &status) != 0) {
        return IsMissing(errno) ? SettingsRead{} : Skipped(SkipReason::Unreadable, errno);
    }
    if (const auto problem = ProblemOf(status)) {
        return Skipped(*problem);
    }
    // Non-blocking, so that a pipe put in the file's place cannot hang the
    // open; a file that was no link when looked at is opened as none.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (link ? 0 : O_NOFOLLOW);
    UniqueFd file(::open(path.c_str(), flags));
    if (!file || ::fstat(file.get(), &status) != 0) {
        return Skipped(SkipReason::Unreadable, errno);
    }
    if (const auto problem = ProblemOf(status)) {
        return Skipped(*problem);
    }
    if (keeper) {
        if (std::string breach = TrustBreach(path, link, status, *keeper); !breach.empty()) {
            return Untrusted(std::move(breach));
        }
    }
    SettingsRead read;
    read.content.emplace();
    if (!ReadAll(file.get(), *read.content, kMaxProfileBytes)) {
        // It grew past the bound since it was looked at, or the read failed.
        const int error = errno;
        return error == EFBIG ? Skipped(SkipReason::TooLarge)
                              : Skipped(SkipReason::Unreadable, error);
    }
    return read;
}

std::optional<std::string> ReadValue(const SettingsSource& file, const std::string& section,
                                     const std::string& key)
{
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    if (sectionName.empty() || keyName.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> content = ReadSettingsFile(file.path, file.keeper).content;
    if (!content) {
        return std::nullopt;
    }
    const std::optional<std::string_view> value = ini::FindValue(*content, sectionName, keyName);
    if (!value) {
        return std::nullopt;
    }
    return std::string(*value);
}

// Writes go through the real file, so a settings file reached by a symbolic
// link stays a link.
std::string ResolvedPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// Waits a short while between two tries for a lock; false: give up.
bool PauseForLock(const LockWait& wait)
{
    if (wait.pause) {
        return wait.pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

// Takes the lock on fd, trying again after each pause until the deadline.
// False when another writer still holds it then (or the caller gave up);
// true when it is taken, or when fd cannot be locked at all.
bool TakeLock(UniqueFd& fd, const LockWait& wait)
{
    const auto end = std::chrono::steady_clock::now() + wait.deadline;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            fd.reset(); // not lockable: as without a lock file
            return true;
        }
        if (std::chrono::steady_clock::now() >= end || !PauseForLock(wait)) {
            return false;
        }
    }
}

// Keeps other writers of the settings file at path out while it lives. The
// lock sits on a file of its own, ".<name>.lock" beside the settings file,
// made when first needed and kept: a change replaces the settings file by
// renaming a new one into place, so a lock on the old file would guard
// nothing; and unlike the folder, the lock file can be opened even where the
// folder may be written but not read (mode 0733).
struct WriterLock {
    UniqueFd fd;
    bool timedOut = false;
};

WriterLock LockAgainstOtherWriters(const PathParts& parts, const LockWait& wait)
{
    const std::string lockPath = parts.folder + "/." + parts.name + ".lock";
    const int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    WriterLock lock;
    lock.fd = UniqueFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | flags, 0666));
    if (!lock.fd) {
        // Another user's lock file, which this one may only read.
        lock.fd = UniqueFd(::open(lockPath.c_str(), O_RDONLY | flags));
    }
    if (!lock.fd) {
        // No lock file can be made here (a read-only folder): the folder
        // itself, where it can be opened.
        lock.fd = UniqueFd(::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // Without any lock the change still goes ahead: the rename keeps the file
    // whole, only a simultaneous change of another key may then be lost.
    lock.timedOut = lock.fd && !TakeLock(lock.fd, wait);
    return lock;
}

// The settings file opened for a change.
struct OpenedFile {
    UniqueFd file;
    struct stat status {};
    bool created = false;
};

bool OpenForChange(const std::string& path, mode_t keepOut, OpenedFile& opened)
{
    // Opened for writing although it is only read: a file the user may not
    // write is not replaced behind its back.
    const int flags = O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    opened.file = UniqueFd(::open(path.c_str(), flags));
    if (!opened.file && errno == ENOENT) {
        // Created here so that a new file gets the usual mode (0666 less the umask),
        // without the bits of keepOut.
        opened.file = UniqueFd(::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666 & ~keepOut));
        opened.created = static_cast<bool>(opened.file);
    }
    return opened.file && ::fstat(opened.file.get(), &opened.status) == 0 &&
           IsSettingsSized(opened.status);
}

// False when something other than a settings-sized regular file stands at
// path; a missing file is fine, it will be made.
bool MayBecomeSettingsFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    return IsSettingsSized(status);
}

// Puts content at path in place of the file read (old), so a reader sees
// either the old file or the new one, whole. The new file keeps the old one's
// owner and permission bits, but those of keepOut; a file put there meanwhile
// is not replaced.
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat& old,
                 mode_t keepOut)
{
    ReplaceOptions options;
    options.mode = old.st_mode & 07777 & ~keepOut;
    options.expected = FileId{old.st_dev, old.st_ino};
    options.owner = ReplaceOptions::Owner{old.st_uid, old.st_gid};
    return ReplaceFileAtomically(path, content, options) == AtomicFile::Outcome::Done;
}

// A value's leading decimal digits, with an optional sign, saturated to the
// range of int; the default for a missing or empty value.
int IntOf(const std::optional<std::string>& value, int defaultValue)
{
    if (!value || value->empty()) {
        return defaultValue;
    }
    std::string_view digits = *value;
    bool negative = false;
    if (digits.front() == '-' || digits.front() == '+') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > static_cast<std::int64_t>(INT_MAX) + 1) {
            magnitude = static_cast<std::int64_t>(INT_MAX) + 1; // saturate, no overflow
        }
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(signedValue);
}

// The value of the key in the first of files that holds it.
std::optional<std::string> ReadValueFromFirst(const std::vector<SettingsSource>& files,
                                              const std::string& section, const std::string& key)
{
    for (const SettingsSource& file : files) {
        std::optional<std::string> value = ReadValue(file, section, key);
        if (value) {
            return value;
        }
    }
    return std::nullopt;
}

// The files a Profile reads, the user's first, each with whose it must be.
std::vector<SettingsSource> ReadOrder(const std::string& userFile,
                                      const std::vector<std::string>& defaultFiles)
{
    std::vector<SettingsSource> files{{userFile, Keeper::User}};
    for (const std::string& file : defaultFiles) {
        files.push_back({file, Keeper::Administrator});
    }
    return files;
}

// Of files, those that exist but were not read, and why.
std::vector<SkippedSettingsFile> SkippedOf(const std::vector<SettingsSource>& files)
{
    std::vector<SkippedSettingsFile> skipped;
    for (const SettingsSource& file : files) {
        SettingsRead read = ReadSettingsFile(file.path, file.keeper);
        if (read.skipped) {
            skipped.push_back({file.path, *read.skipped, read.systemError, std::move(read.detail)});
        }
    }
    return skipped;
}

// The permission bits a file of the programs' settings never gets: a file
// that another user may write would not be read again.
constexpr mode_t kNeverForOthers = S_IWGRP | S_IWOTH;

// Keys with their new values; no value removes the key.
using KeyValues = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The keys of a list: keyPrefix1 for the first value that can be stored, and
// so on, then the keys freed at the end, up to keyPrefix<values.size()>, emptied.
KeyValues ListValues(const std::string& keyPrefix, const std::vector<std::string>& values)
{
    KeyValues keys;
    for (const std::string& value : values) {
        if (!HasLineBreakOrNul(value)) {
            keys.emplace_back(keyPrefix + std::to_string(keys.size() + 1), value);
        }
    }
    while (keys.size() < values.size()) {
        keys.emplace_back(keyPrefix + std::to_string(keys.size() + 1), std::string());
    }
    return keys;
}

// The content with every key set, or nothing when a name or value cannot be
// stored: a line break in any part would add a line of its own choosing to
// the file (a file name could smuggle in "CertificateFile=...").
std::optional<std::string> WithValues(std::string content, std::string_view section,
                                      const KeyValues& values)
{
    if (!IsValidSectionName(section)) {
        return std::nullopt;
    }
    for (const auto& [key, value] : values) {
        const std::string_view keyName = TrimBlanks(key);
        if (!IsValidKeyName(keyName) || (value && HasLineBreakOrNul(*value))) {
            return std::nullopt;
        }
        content = value ? WithValue(content, section, keyName, *value)
                        : ini::WithoutKey(content, section, keyName);
    }
    return content;
}

// Sets every key in one change of the file, which never gets the permission
// bits of keepOut.
WriteResult WriteValues(const std::string& file, const std::string& section,
                        const KeyValues& values, const LockWait& wait, mode_t keepOut = 0)
{
    const std::string_view sectionName = TrimBlanks(section);
    if (values.empty()) {
        return WriteResult::Written;
    }
    if (file.empty() || IsForeignLink(file) || !WithValues({}, sectionName, values)) {
        return WriteResult::Refused;
    }
    const std::string path = ResolvedPath(file);
    // Refused before any lock file is made beside it (a link to a device
    // must not leave one in /dev).
    if (!MayBecomeSettingsFile(path)) {
        return WriteResult::Refused;
    }
    const WriterLock lock = LockAgainstOtherWriters(SplitPath(path), wait);
    if (lock.timedOut) {
        return WriteResult::Locked;
    }
    OpenedFile opened;
    std::string content;
    std::optional<std::string> updated;
    bool ok = OpenForChange(path, keepOut, opened) &&
              ReadAll(opened.file.get(), content, kMaxProfileBytes);
    if (ok) {
        updated = WithValues(content, sectionName, values);
        ok = updated && static_cast<std::int64_t>(updated->size()) <= kMaxProfileBytes;
    }
    const bool sameMode = (opened.status.st_mode & keepOut) == 0;
    ok = ok &&
         ((*updated == content && sameMode) || ReplaceFile(path, *updated, opened.status, keepOut));
    if (!ok && opened.created) {
        ::unlink(path.c_str()); // still ours: the lock keeps other writers out
    }
    return ok ? WriteResult::Written : WriteResult::Refused;
}

} // namespace

int GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                  int defaultValue)
{
    return IntOf(ReadValue({file, std::nullopt}, section, key), defaultValue);
}

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue)
{
    return ReadValue({file, std::nullopt}, section, key).value_or(defaultValue);
}

bool WriteProfileInt(const std::string& file, const std::string& section, const std::string& key,
                     int value)
{
    return WriteProfileString(file, section, key, std::to_string(value));
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    return WriteValues(file, section, {{key, value}}, LockWait{}) == WriteResult::Written;
}

bool WriteProfileList(const std::string& file, const std::string& section,
                      const std::string& keyPrefix, const std::vector<std::string>& values)
{
    return WriteValues(file, section, ListValues(keyPrefix, values), LockWait{}) ==
           WriteResult::Written;
}

std::optional<std::string> ReadDefaultsFileText(const std::string& path)
{
    return ReadSettingsFile(path, Keeper::Administrator).content;
}

std::vector<SkippedSettingsFile> SkippedSettingsFiles(const std::vector<std::string>& files)
{
    std::vector<SettingsSource> sources;
    sources.reserve(files.size());
    for (const std::string& file : files) {
        sources.push_back({file, std::nullopt});
    }
    return SkippedOf(sources);
}

std::string SkipReasonText(const SkippedSettingsFile& skipped)
{
    switch (skipped.reason) {
    case SkipReason::TooLarge:
        return "larger than 1 MiB";
    case SkipReason::NotRegular:
        return "not a regular file";
    case SkipReason::ForeignLink:
        return "a symbolic link that belongs to another user";
    case SkipReason::Untrusted:
        return skipped.detail.empty() ? std::string("another user could change it")
                                      : skipped.detail;
    case SkipReason::Unreadable:
        break;
    }
    return skipped.systemError == 0 ? std::string("cannot be read")
                                    : "cannot be read: " + SystemText(skipped.systemError);
}

std::string DirectoryOfExecutablePath(const std::string& executablePath)
{
    const std::size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return executablePath.substr(0, slash);
}

std::string ExecutableDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return ".";
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return DirectoryOfExecutablePath(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProfilePathBesideExecutable()
{
    return ExecutableDirectory() + "/Parcelock.INI";
}

bool Profile::PrepareFolder() const
{
    if (m_path.empty()) {
        return false;
    }
    const std::string folder = SplitPath(m_path).folder;
    if (m_folder == Folder::MakePrivate) {
        // A failure shows in the write that follows.
        MakePrivateFolders(folder);
    }
    // A file kept where another user may change it would not be read again.
    struct stat status {};
    return ::stat(folder.c_str(), &status) != 0 || TrustProblem(status, Keeper::User).empty();
}

int Profile::GetProfileInt(const std::string& section, const std::string& key,
                           int defaultValue) const
{
    return IntOf(ReadValueFromFirst(ReadOrder(m_path, m_defaultFiles), section, key), defaultValue);
}

std::string Profile::GetProfileString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const
{
    return ReadValueFromFirst(ReadOrder(m_path, m_defaultFiles), section, key)
        .value_or(defaultValue);
}

bool Profile::WriteProfileInt(const std::string& section, const std::string& key, int value) const
{
    return WriteProfileString(section, key, std::to_string(value));
}

bool Profile::WriteProfileString(const std::string& section, const std::string& key,
                                 const std::string& value) const
{
    return PrepareFolder() && WriteValues(m_path, section, {{key, value}}, m_lockWait,
                                          kNeverForOthers) == WriteResult::Written;
}

bool Profile::WriteProfileList(const std::string& section, const std::string& keyPrefix,
                               const std::vector<std::string>& values) const
{
    return TryWriteProfileList(section, keyPrefix, values) == WriteResult::Written;
}

WriteResult Profile::TryWriteProfileList(const std::string& section, const std::string& keyPrefix,
                                         const std::vector<std::string>& values) const
{
    if (!PrepareFolder()) {
        return WriteResult::Refused;
    }
    return WriteValues(m_path, section, ListValues(keyPrefix, values), m_lockWait, kNeverForOthers);
}

bool Profile::DeleteProfileKey(const std::string& section, const std::string& key) const
{
    return PrepareFolder() && WriteValues(m_path, section, {{key, std::nullopt}}, m_lockWait,
                                          kNeverForOthers) == WriteResult::Written;
}

std::optional<std::string> Profile::GetDefaultString(const std::string& section,
                                                     const std::string& key) const
{
    std::vector<SettingsSource> defaults = ReadOrder(m_path, m_defaultFiles);
    defaults.erase(defaults.begin());
    return ReadValueFromFirst(defaults, section, key);
}

Profile::Sourced Profile::GetProfileStringWithFile(const std::string& section,
                                                   const std::string& key) const
{
    for (const SettingsSource& file : ReadOrder(m_path, m_defaultFiles)) {
        if (std::optional<std::string> value = ReadValue(file, section, key)) {
            return {std::move(*value), file.path};
        }
    }
    return {};
}

std::vector<SkippedSettingsFile> Profile::SkippedFiles() const
{
    return SkippedOf(ReadOrder(m_path, m_defaultFiles));
}

std::vector<SkippedSettingsFile> Profile::SkippedDefaultFiles() const
{
    std::vector<SettingsSource> defaults = ReadOrder(m_path, m_defaultFiles);
    defaults.erase(defaults.begin());
    return SkippedOf(defaults);
}

} // namespace parcelock
