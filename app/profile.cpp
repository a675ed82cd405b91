#include "app/profile.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Owns one file descriptor for the length of one settings operation.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(FileHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and tells whether the close (the last chance to see a write
    // error on some file systems) succeeded.
    bool Close()
    {
        if (m_fd < 0) {
            return true;
        }
        return ::close(std::exchange(m_fd, -1)) == 0;
    }

private:
    int m_fd = -1;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// One line of the file as offsets into its text: [begin, textEnd) is the line
// without its terminator, [textEnd, end) the terminator (LF, CR LF or none).
struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;
};

std::vector<Line> SplitLines(std::string_view content)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t lf = content.find('\n', begin);
        Line line;
        line.begin = begin;
        if (lf == std::string_view::npos) {
            line.textEnd = line.end = content.size();
        } else {
            line.end = lf + 1;
            line.textEnd = (lf > begin && content[lf - 1] == '\r') ? lf - 1 : lf;
        }
        lines.push_back(line);
        begin = line.end;
    }
    if (!lines.empty() && content.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        lines.front().begin = std::min(kUtf8Mark.size(), lines.front().textEnd);
    }
    return lines;
}

// The line ending a new line gets: the one the file already uses.
std::string_view LineEndingOf(std::string_view content)
{
    const std::size_t lf = content.find('\n');
    if (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
    // Offset within the line's text where the value starts (after "=" and blanks).
    std::size_t valueOffset = 0;
};

ParsedLine ParseLine(std::string_view text)
{
    ParsedLine parsed;
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || trimmed.front() == ';') {
        return parsed;
    }
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            parsed.kind = LineKind::Section;
            parsed.name = TrimBlanks(trimmed.substr(1, close - 1));
            return parsed;
        }
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return parsed;
    }
    parsed.kind = LineKind::Key;
    parsed.name = TrimBlanks(text.substr(0, equals));
    std::size_t valueStart = equals + 1;
    while (valueStart < text.size() && IsBlank(text[valueStart])) {
        ++valueStart;
    }
    parsed.valueOffset = valueStart;
    parsed.value = TrimBlanks(text.substr(valueStart));
    return parsed;
}

// Where a key of a section stands in the file. Only the first section of the
// name counts, and within it the first line of the key.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t keyLine = 0;     // the key's line, when found
    std::size_t valueBegin = 0;  // file offset of the key's value, when found
    std::string_view value;      // the key's value, trimmed, when found
    std::size_t insertAfter = 0; // the section's last key line, or its header
};

Location Locate(std::string_view content, const std::vector<Line>& lines,
                std::string_view section, std::string_view key)
{
    Location where;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const std::string_view text = content.substr(line.begin, line.textEnd - line.begin);
        const ParsedLine parsed = ParseLine(text);
        if (parsed.kind == LineKind::Section) {
            if (inSection) {
                break;
            }
            if (EqualsIgnoringCase(parsed.name, section)) {
                inSection = true;
                where.sectionFound = true;
                where.insertAfter = i;
            }
        } else if (inSection && parsed.kind == LineKind::Key) {
            where.insertAfter = i;
            if (EqualsIgnoringCase(parsed.name, key)) {
                where.keyFound = true;
                where.keyLine = i;
                where.valueBegin = line.begin + parsed.valueOffset;
                where.value = parsed.value;
                break;
            }
        }
    }
    return where;
}

// The file's text with the one key set: its own line rewritten in place, a new
// line after the section's last key, or a new section at the end.
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value)
{
    const std::vector<Line> lines = SplitLines(content);
    const Location where = Locate(content, lines, section, key);
    const std::string_view eol = LineEndingOf(content);

    std::string result;
    result.reserve(content.size() + section.size() + key.size() + value.size() + 8);
    if (where.keyFound) {
        // Keep the key as spelt and everything up to the value; drop the old
        // value and its trailing blanks; keep the line's own terminator.
        result.append(content.substr(0, where.valueBegin));
        result.append(value);
        result.append(content.substr(lines[where.keyLine].textEnd));
        return result;
    }
    std::string newLine;
    newLine.append(key).append("=").append(value).append(eol);
    if (where.sectionFound) {
        const Line& after = lines[where.insertAfter];
        result.append(content.substr(0, after.end));
        if (after.end == after.textEnd) {
            result.append(eol); // the last line had no terminator
        }
        result.append(newLine);
        result.append(content.substr(after.end));
        return result;
    }
    result.append(content);
    if (!content.empty() && content.back() != '\n') {
        result.append(eol);
    }
    result.append("[").append(section).append("]").append(eol);
    result.append(newLine);
    return result;
}

bool IsValidSectionName(std::string_view section)
{
    return !section.empty() && !HasLineBreakOrNul(section);
}

bool IsValidKeyName(std::string_view key)
{
    return !key.empty() && !HasLineBreakOrNul(key) && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[';
}

bool ReadAll(int fd, std::string& content)
{
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::optional<std::string> ReadFile(const std::string& path)
{
    // Non-blocking, so that a pipe put in the file's place cannot hang a read.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string content;
    if (!ReadAll(file.get(), content)) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> ReadValue(const std::string& file, const std::string& section,
                                     const std::string& key)
{
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    if (sectionName.empty() || keyName.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> content = ReadFile(file);
    if (!content) {
        return std::nullopt;
    }
    const Location where = Locate(*content, SplitLines(*content), sectionName, keyName);
    if (!where.keyFound) {
        return std::nullopt;
    }
    return std::string(where.value);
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

// The folder part of a path ("." for a bare name) and the name in it.
struct PathParts {
    std::string folder;
    std::string name;
};

PathParts SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The settings file opened for a change, with its folder locked. The lock sits
// on the folder because a change replaces the file itself: a lock on the old
// file would guard nothing once the new one is renamed into place.
struct LockedFile {
    FileHandle folderLock;
    FileHandle file;
    struct stat status {};
    bool created = false;
};

// Where the folder cannot be locked (an unreadable folder; file systems that
// lock only files opened for writing), the change goes ahead unlocked: the
// rename still keeps the file whole, only a simultaneous change of another
// key may then be lost.
void LockFolder(const std::string& folder, FileHandle& lock)
{
    lock = FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (lock.valid() && ::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            lock.Close();
        }
    }
}

bool OpenLocked(const std::string& path, LockedFile& locked)
{
    LockFolder(SplitPath(path).folder, locked.folderLock);
    // Opened for writing although it is only read: a file the user may not
    // write is not replaced behind its back.
    locked.file = FileHandle(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!locked.file.valid() && errno == ENOENT) {
        // Created here so that a new file gets the usual mode (0666 less the umask).
        locked.file = FileHandle(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        locked.created = locked.file.valid();
    }
    return locked.file.valid() && ::fstat(locked.file.get(), &locked.status) == 0 &&
           S_ISREG(locked.status.st_mode);
}

void SyncDirectory(const std::string& directory)
{
    FileHandle dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

// Puts content at path by way of a new file in the same folder, so a reader
// sees either the old file or the new one, whole. The new file keeps the old
// one's owner and permission bits.
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat& old)
{
    const PathParts parts = SplitPath(path);
    std::string temporary = parts.folder + "/." + parts.name + ".XXXXXX";

    FileHandle file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        return false;
    }
    bool ok = WriteAll(file.get(), content);
    if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
        // Only a privileged writer may hand the new file to the old owner; for
        // any other writer it becomes the writer's own, which does no harm.
    }
    ok = ok && ::fchmod(file.get(), old.st_mode & 07777) == 0;
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(parts.folder);
    return true;
}

} // namespace

int GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                  int defaultValue)
{
    const std::optional<std::string> value = ReadValue(file, section, key);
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

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue)
{
    std::optional<std::string> value = ReadValue(file, section, key);
    return value ? std::move(*value) : defaultValue;
}

bool WriteProfileInt(const std::string& file, const std::string& section, const std::string& key,
                     int value)
{
    return WriteProfileString(file, section, key, std::to_string(value));
}

bool WriteProfileString(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value)
{
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    // A line break in any part would add a line of its own choosing to the
    // file (a file name could smuggle in "CertificateFile=..."): refused.
    if (!IsValidSectionName(sectionName) || !IsValidKeyName(keyName) || HasLineBreakOrNul(value)) {
        return false;
    }

    const std::string path = ResolvedPath(file);
    LockedFile locked;
    const bool opened = OpenLocked(path, locked);
    std::string content;
    if (!opened || !ReadAll(locked.file.get(), content)) {
        if (locked.created) {
            ::unlink(path.c_str());
        }
        return false;
    }
    const std::string updated = WithValue(content, sectionName, keyName, value);
    if (updated == content) {
        return true;
    }
    if (!ReplaceFile(path, updated, locked.status)) {
        if (locked.created) {
            ::unlink(path.c_str()); // still ours: the folder is locked
        }
        return false;
    }
    return true;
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

} // namespace parcelock
