#include "trust/known_recipients.h"

#include "base/file_io.h"
#include "base/file_trust.h"
#include "base/path_parts.h"
#include "base/replace_file.h"
#include "base/tab_separated.h"
#include "base/unique_fd.h"
#include "base/utc_time.h"
#include "settings/private_folder.h"
#include "trust/recipient_trust.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

constexpr char kNamedPrefix[] = "fil:";
constexpr char kDiscoveryPrefix[] = "mappe:";
constexpr char kHeader[] =
    "# kilde\tfingeravtrykk\tnavn\tutsteder\tserienummer\tgyldig til\tførst sett\tgyldig fra\n";
// Any earlier form of the header: a file written before the last column was
// added keeps its own.
constexpr std::string_view kHeaderStart = "# kilde\t";
// The last column, the first valid moment, came later: lines without it still read.
constexpr std::size_t kColumns = 8;
constexpr std::size_t kEarlierColumns = 7;
// How long a writer waits for another one before it gives up; a window must
// not hang on a lock that a stuck program holds.
constexpr auto kLockPatience = std::chrono::seconds(3);

std::optional<std::string> RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::nullopt;
    }
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// The path of a source's key: absolute, the folder part resolved, the last
// name as written (".." is no name: then the whole path is resolved).
std::string KeyPath(const std::string& path, const std::string& folder)
{
    std::string absolute = LexicallyAbsolute(path, folder);
    if (absolute == "/") {
        return absolute;
    }
    const PathParts parts = SplitPath(absolute);
    if (parts.name == "..") {
        return RealPath(absolute).value_or(absolute);
    }
    const std::optional<std::string> real = RealPath(parts.folder);
    if (!real) {
        return absolute;
    }
    return (*real == "/" ? std::string() : *real) + "/" + parts.name;
}

std::string FormatUtc(std::int64_t seconds)
{
    if (seconds == kUnknownMoment) {
        return "-";
    }
    return UtcMoment(seconds).value_or("-");
}

bool ParseUtc(const std::string& text, std::int64_t& seconds)
{
    if (text == "-") {
        seconds = kUnknownMoment;
        return true;
    }
    std::tm parts{};
    char zone = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone,
                    &used) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(used) != text.size()) {
        return false;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    seconds = static_cast<std::int64_t>(::timegm(&parts));
    return true;
}

std::string LocalDay(std::time_t when)
{
    std::tm parts{};
    char text[16] = {};
    if (::localtime_r(&when, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d", &parts) == 0) {
        return "-";
    }
    return text;
}

bool IsSourceKey(const std::string& key)
{
    return key.rfind(kNamedPrefix, 0) == 0 || key.rfind(kDiscoveryPrefix, 0) == 0;
}

bool ParseLine(std::string_view line, KnownRecipient& entry)
{
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != kColumns && fields.size() != kEarlierColumns) {
        return false;
    }
    entry.sourceKey = UnescapeTabSeparated(fields[0]);
    CertificateIdentity& certificate = entry.certificate;
    const std::optional<std::string> fingerprint = NormalizeFingerprint(fields[1]);
    certificate.fingerprint = fingerprint.value_or(std::string());
    certificate.subject = UnescapeTabSeparated(fields[2]);
    certificate.issuer = UnescapeTabSeparated(fields[3]);
    certificate.serialHex = UnescapeTabSeparated(fields[4]);
    entry.firstSeen = UnescapeTabSeparated(fields[6]);
    certificate.notBefore = kUnknownMoment;
    return IsSourceKey(entry.sourceKey) && fingerprint &&
           ParseUtc(std::string(fields[5]), certificate.notAfter) &&
           (fields.size() == kEarlierColumns ||
            ParseUtc(std::string(fields[7]), certificate.notBefore));
}

// One line of the file as it was read.
struct StoreLine {
    std::string text;                    // as written, without its line feed
    std::optional<KnownRecipient> entry; // a valid entry
    std::string unreadableSource;        // the source a line without a valid entry names
};

bool IsComment(std::string_view line)
{
    return line.empty() || line.front() == '#';
}

std::vector<StoreLine> ParseStore(std::string_view rest)
{
    std::vector<StoreLine> lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        StoreLine stored{std::string(line), std::nullopt, {}};
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        KnownRecipient entry;
        if (IsComment(line)) {
            // kept as it is
        } else if (ParseLine(line, entry)) {
            stored.entry = std::move(entry);
        } else {
            const std::string source = UnescapeTabSeparated(line.substr(0, line.find('\t')));
            stored.unreadableSource = IsSourceKey(source) ? source : std::string();
        }
        lines.push_back(std::move(stored));
    }
    return lines;
}

bool OfSource(const StoreLine& line, const std::string& sourceKey)
{
    return (line.entry && line.entry->sourceKey == sourceKey) ||
           (!line.entry && line.unreadableSource == sourceKey);
}

std::string FormatLine(const KnownRecipient& entry)
{
    const CertificateIdentity& certificate = entry.certificate;
    return EscapeTabSeparated(entry.sourceKey) + '\t' + certificate.fingerprint + '\t' +
           EscapeTabSeparated(certificate.subject) + '\t' + EscapeTabSeparated(certificate.issuer) +
           '\t' + EscapeTabSeparated(certificate.serialHex) + '\t' +
           FormatUtc(certificate.notAfter) + '\t' + EscapeTabSeparated(entry.firstSeen) +
           // Not known: the line as it was before the column came, which every
           // version reads.
           (certificate.notBefore == kUnknownMoment ? std::string()
                                                    : '\t' + FormatUtc(certificate.notBefore)) +
           '\n';
}

// Why the folder of path breaks the trust rule; empty when it keeps it, or
// when it is not there (then neither is the file).
std::string FolderBreach(const std::string& path)
{
    const std::string folder = SplitPath(path).folder;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? std::string()
                                                   : folder + ": " + SystemText(errno);
    }
    const std::string breach = TrustProblem(status, Keeper::User);
    return breach.empty()
               ? breach
               : path + ": another user could change it: the folder " + folder + " is " + breach;
}

// The file's text; empty for a missing file. problem set for a file that is
// there but cannot be used.
std::string ReadStore(const std::string& path, std::string& problem)
{
    problem = FolderBreach(path);
    if (!problem.empty()) {
        return {};
    }
    // O_NOFOLLOW: a link planted at the name is not read; O_NONBLOCK: a pipe
    // there cannot hang the open.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        if (errno == ELOOP) {
            problem = path + ": is a symbolic link";
        } else if (errno != ENOENT) {
            problem = path + ": " + SystemText(errno);
        }
        return {};
    }
    struct stat status {};
    std::string content;
    if (::fstat(file.get(), &status) != 0) {
        problem = path + ": " + SystemText(errno);
    } else if (!S_ISREG(status.st_mode)) {
        problem = path + ": not a regular file";
    } else if (const std::string breach = TrustProblem(status, Keeper::User); !breach.empty()) {
        problem = path + ": another user could change it: it is " + breach;
    } else if (status.st_size > kMaxKnownRecipientsBytes ||
               !ReadAll(file.get(), content, kMaxKnownRecipientsBytes)) {
        problem =
            path + ": " + SystemText(status.st_size > kMaxKnownRecipientsBytes ? EFBIG : errno);
    }
    return problem.empty() ? content : std::string();
}

// The lines of the file at path; none for a missing file or no path.
std::vector<StoreLine> ReadLines(const std::string& path, std::string& problem)
{
    problem.clear();
    if (path.empty()) {
        return {};
    }
    return ParseStore(ReadStore(path, problem));
}

// Keeps other writers out while it lives; an empty fd when no lock could be
// had within kLockPatience (problem then says why).
UniqueFd LockStore(const PathParts& parts, std::string& problem)
{
    const std::string lockPath = parts.folder + "/." + parts.name + ".lock";
    UniqueFd lock(::open(lockPath.c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!lock) {
        problem = lockPath + ": " + SystemText(errno);
        return lock;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) {
            problem = lockPath + ": " +
                      (errno == EWOULDBLOCK ? "locked by another program" : SystemText(errno));
            lock.reset();
            return lock;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lock;
}

// Nothing, or a regular file, may stand at path: anything else is refused
// rather than replaced.
bool MayReplace(const std::string& path, std::string& problem)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        problem = path + ": " + SystemText(errno);
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        problem = path + ": is a symbolic link";
    } else if (!S_ISREG(status.st_mode)) {
        problem = path + ": not a regular file";
    }
    return problem.empty();
}

// Puts content at path through a new file in the same folder: a reader sees
// the old file or the new one, whole, and a crash leaves one of the two.
bool ReplaceStore(const std::string& path, std::string_view content, std::string& problem)
{
    // Whom the user sends files to is no one else's business.
    ReplaceOptions options;
    options.mode = 0600;
    const AtomicFile::Outcome outcome = ReplaceFileAtomically(path, content, options);
    if (outcome == AtomicFile::Outcome::Done) {
        return true;
    }
    problem = path + ": " +
              (outcome == AtomicFile::Outcome::Failed ? SystemText(errno) : "not a regular file");
    return false;
}

// The file's text for lines: the header first (unless the first line holds
// it already, in any of its forms), entries in their own form, every other
// line as it was.
std::string FormatStore(const std::vector<StoreLine>& lines)
{
    std::string text;
    if (lines.empty() || lines.front().text.rfind(kHeaderStart, 0) != 0) {
        text = kHeader;
    }
    for (const StoreLine& line : lines) {
        text += line.entry ? FormatLine(*line.entry) : line.text + '\n';
    }
    return text;
}

// Drops the entries first seen longest ago (never keep's) until the text
// fits; nothing when it cannot (lines that hold no entry fill it).
std::optional<std::string> FittedText(std::vector<StoreLine>& lines, const std::string& keep)
{
    std::string text = FormatStore(lines);
    while (static_cast<std::int64_t>(text.size()) > kMaxKnownRecipientsBytes) {
        auto oldest = lines.end();
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it->entry && it->entry->sourceKey != keep &&
                (oldest == lines.end() || it->entry->firstSeen < oldest->entry->firstSeen)) {
                oldest = it;
            }
        }
        if (oldest == lines.end()) {
            return std::nullopt;
        }
        lines.erase(oldest);
        text = FormatStore(lines);
    }
    return text;
}

} // namespace

std::string NamedSourceKey(const std::string& certificatePath, const std::string& currentFolder)
{
    return kNamedPrefix + KeyPath(certificatePath, currentFolder);
}

std::string DiscoverySourceKey(const std::string& folder, const std::string& currentFolder)
{
    return kDiscoveryPrefix + KeyPath(folder, currentFolder);
}

KnownRecipients KnownRecipients::BesideSettings(const std::string& userSettingsFile, Folder folder)
{
    if (userSettingsFile.empty()) {
        return KnownRecipients(std::string(), folder);
    }
    return KnownRecipients(SplitPath(userSettingsFile).folder + "/" + kKnownRecipientsFileName,
                           folder);
}

std::vector<KnownRecipient> KnownRecipients::Entries(std::string& problem) const
{
    std::vector<KnownRecipient> entries;
    for (StoreLine& line : ReadLines(m_path, problem)) {
        if (line.entry) {
            entries.push_back(std::move(*line.entry));
        }
    }
    return entries;
}

RecipientCheckResult KnownRecipients::Check(const std::string& sourceKey,
                                            const std::string& fingerprint) const
{
    RecipientCheckResult result;
    const std::string offered = NormalizeFingerprint(fingerprint).value_or(std::string());
    std::size_t number = 0;
    for (StoreLine& line : ReadLines(m_path, result.problem)) {
        ++number;
        if (!OfSource(line, sourceKey) || result.check == RecipientCheck::Unreadable) {
            continue;
        }
        if (!line.entry) {
            // What was remembered cannot be told: never taken as a first use.
            result.check = RecipientCheck::Unreadable;
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
            }
            result.unreadable = {number, std::move(line.text)};
            result.remembered = {};
            continue;
        }
        result.check = line.entry->certificate.fingerprint == offered ? RecipientCheck::Same
                                                                      : RecipientCheck::Changed;
        result.remembered = std::move(*line.entry);
    }
    return result;
}

bool KnownRecipients::Remember(const std::string& sourceKey, const CertificateIdentity& certificate,
                               std::string& problem, std::time_t now) const
{
    problem.clear();
    const std::optional<std::string> fingerprint = NormalizeFingerprint(certificate.fingerprint);
    if (!fingerprint || !IsSourceKey(sourceKey)) {
        problem = fingerprint ? "no source to remember the recipient for"
                              : "the certificate has no valid SHA-256 fingerprint";
        return false;
    }
    if (m_path.empty()) {
        problem = "there is no folder for settings to keep it in";
        return false;
    }
    const PathParts parts = SplitPath(m_path);
    if (m_folder == Folder::MakePrivate && !MakePrivateFolders(parts.folder, &problem)) {
        return false;
    }
    problem = FolderBreach(m_path);
    if (!problem.empty() || !MayReplace(m_path, problem)) {
        return false;
    }
    const UniqueFd lock = LockStore(parts, problem);
    if (!lock) {
        return false;
    }
    std::vector<StoreLine> lines = ReadLines(m_path, problem);
    if (!problem.empty()) {
        return false;
    }

    KnownRecipient entry{sourceKey, certificate, LocalDay(now)};
    entry.certificate.fingerprint = *fingerprint;
    for (const StoreLine& old : lines) {
        if (old.entry && old.entry->sourceKey == sourceKey &&
            old.entry->certificate.fingerprint == *fingerprint) {
            entry.firstSeen = old.entry->firstSeen;
        }
    }
    // A file edited by hand may name a source twice: one entry stays.
    std::erase_if(lines, [&](const StoreLine& line) { return OfSource(line, sourceKey); });
    lines.push_back({std::string(), std::move(entry), std::string()});
    const std::optional<std::string> text = FittedText(lines, sourceKey);
    if (!text) {
        problem = m_path + ": " + SystemText(EFBIG);
        return false;
    }
    return ReplaceStore(m_path, *text, problem);
}

std::string FormatKnownRecipients(const std::vector<KnownRecipient>& entries)
{
    std::string text = kHeader;
    for (const KnownRecipient& entry : entries) {
        text += FormatLine(entry);
    }
    return text;
}

std::vector<KnownRecipient> ParseKnownRecipients(const std::string& text)
{
    std::vector<KnownRecipient> entries;
    for (StoreLine& line : ParseStore(text)) {
        if (line.entry) {
            entries.push_back(std::move(*line.entry));
        }
    }
    return entries;
}

} // namespace parcelock
