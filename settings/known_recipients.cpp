/*
 * Remembers in a tab-separated text file which certificate each source last gave, so that a later
 * one can be compared with it by fingerprint. Check only reads and takes no lock, which works
 * because the file is replaced whole. Remember reads the entries, changes them and writes them all
 * back while holding a lock on a separate file. ParseLine and FormatLine are the two directions of
 * one line format and must change together.
 */
#include "settings/known_recipients.h"

#include "base/file_io.h"
#include "base/path_parts.h"
#include "base/replace_file.h"
#include "base/tab_separated.h"
#include "base/unique_fd.h"
#include "settings/private_folder.h"
#include "settings/recipient_trust.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

// The prefixes keep a certificate file and a discovery folder apart even when their paths are
// equal. ParseLine drops a line whose key starts with neither, so changing one makes stored
// entries unreadable.
constexpr char kNamedPrefix[] = "fil:";
constexpr char kDiscoveryPrefix[] = "mappe:";
// The leading '#' makes ParseKnownRecipients skip this line. The names stand in the column order
// that ParseLine and FormatLine use.
constexpr char kHeader[] =
    "# kilde\tfingeravtrykk\tnavn\tutsteder\tserienummer\tgyldig til\tførst sett\n";
constexpr std::size_t kColumns = 7;
// How long a writer waits for another one before it gives up; a window must
// not hang on a lock that a stuck program holds.
constexpr auto kLockPatience = std::chrono::seconds(3);

// path made absolute against folder, "." parts and repeated slashes dropped.
// ".." stays: a link may stand before it.
std::string AbsoluteForm(const std::string& path, const std::string& folder)
{
    // An empty path gives the folder itself. With folder "/home/u", "./certs//a.pem" becomes
    // "/home/u/certs/a.pem", so different spellings of one path share one source key.
    const std::string whole = (!path.empty() && path.front() == '/') ? path : folder + "/" + path;
    std::string out;
    std::size_t start = 0;
    while (start <= whole.size()) {
        std::size_t slash = whole.find('/', start);
        if (slash == std::string::npos) {
            slash = whole.size();
        }
        const std::string_view part(whole.data() + start, slash - start);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        start = slash + 1;
    }
    return out.empty() ? "/" : out;
}

// Only lower-case hex digits pass: stored fingerprints are compared character by character, so
// there must be one spelling.
bool IsFingerprint(std::string_view text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string FormatUtc(std::int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32] = {};
    if (::gmtime_r(&when, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
        return "-";
    }
    return text;
}

bool ParseUtc(const std::string& text, std::int64_t& seconds)
{
    std::tm parts{};
    char zone = 0;
    int used = 0;
    // %n does not count as a conversion, so a full match returns 7. Comparing used with the text's
    // size refuses anything after the 'Z': "2030-01-31T00:00:00Z" gives used 20 and is taken.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone,
                    &used) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(used) != text.size()) {
        return false;
    }
    // tm counts years from 1900 and months from 0, so 2030-01 becomes 130 and 0. timegm then reads
    // the parts as UTC, whatever the local time zone.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    seconds = static_cast<std::int64_t>(::timegm(&parts));
    return true;
}

// The day in local time. Year, month and day in this order and width sort by date when compared as
// text, which FittedText relies on.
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

// Fills entry while it checks, so entry is only of use when true is returned. The source key, the
// three certificate texts and the first day are unescaped; the fingerprint and the time are taken
// as they stand and checked by their form.
bool ParseLine(std::string_view line, KnownRecipient& entry)
{
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != kColumns) {
        return false;
    }
    entry.sourceKey = UnescapeTabSeparated(fields[0]);
    const bool keyed = entry.sourceKey.rfind(kNamedPrefix, 0) == 0 ||
                       entry.sourceKey.rfind(kDiscoveryPrefix, 0) == 0;
    CertificateIdentity& certificate = entry.certificate;
    certificate.fingerprint = std::string(fields[1]);
    certificate.subject = UnescapeTabSeparated(fields[2]);
    certificate.issuer = UnescapeTabSeparated(fields[3]);
    certificate.serialHex = UnescapeTabSeparated(fields[4]);
    entry.firstSeen = UnescapeTabSeparated(fields[6]);
    return keyed && IsFingerprint(certificate.fingerprint) &&
           ParseUtc(std::string(fields[5]), certificate.notAfter);
}

std::string FormatLine(const KnownRecipient& entry)
{
    const CertificateIdentity& certificate = entry.certificate;
    return EscapeTabSeparated(entry.sourceKey) + '\t' + certificate.fingerprint + '\t' +
           EscapeTabSeparated(certificate.subject) + '\t' + EscapeTabSeparated(certificate.issuer) +
           '\t' + EscapeTabSeparated(certificate.serialHex) + '\t' +
           FormatUtc(certificate.notAfter) + '\t' + EscapeTabSeparated(entry.firstSeen) + '\n';
}

// The file's text; empty for a missing file. problem set for a file that is
// there but cannot be used.
std::string ReadStore(const std::string& path, std::string& problem)
{
    problem.clear();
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
    // Asked of the open file, not of the path, so the file checked is the one that is read.
    if (::fstat(file.get(), &status) != 0) {
        problem = path + ": " + SystemText(errno);
    } else if (!S_ISREG(status.st_mode)) {
        problem = path + ": not a regular file";
    } else if (status.st_size > kMaxKnownRecipientsBytes ||
               !ReadAll(file.get(), content, kMaxKnownRecipientsBytes)) {
        // A file too large by its size was never read, so errno says nothing about it and EFBIG is
        // given instead. ReadAll has the same bound, for a file that grows after fstat.
        problem =
            path + ": " + SystemText(status.st_size > kMaxKnownRecipientsBytes ? EFBIG : errno);
    }
    // Text read before a failure is dropped, so a caller never gets half a list along with a
    // problem.
    return problem.empty() ? content : std::string();
}

// Keeps other writers out while it lives; an empty fd when no lock could be
// had within kLockPatience (problem then says why).
UniqueFd LockStore(const PathParts& parts, std::string& problem)
{
    // The lock has a file of its own because ReplaceStore puts a new file at the store's path: a
    // lock on the old file would not stop a writer that opens the new one. The lock file is left
    // in place afterwards.
    const std::string lockPath = parts.folder + "/." + parts.name + ".lock";
    UniqueFd lock(::open(lockPath.c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!lock) {
        problem = lockPath + ": " + SystemText(errno);
        return lock;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
    // Tries without blocking every 20 ms, so that the wait can end after kLockPatience. A held
    // lock or an interrupting signal leads to another try; any other error ends the wait at once.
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
    // lstat looks at the link itself, where stat would report the file it leads to.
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
    // problem is not cleared here, so it must be empty on entry; Remember clears it first.
    return problem.empty();
}

// Puts content at path through a new file in the same folder: a reader sees
// the old file or the new one, whole, and a crash leaves one of the two.
bool ReplaceStore(const std::string& path, std::string_view content, std::string& problem)
{
    const AtomicFile::Outcome outcome = ReplaceFileAtomically(path, content);
    if (outcome == AtomicFile::Outcome::Done) {
        return true;
    }
    problem = path + ": " +
              (outcome == AtomicFile::Outcome::Failed ? SystemText(errno) : "not a regular file");
    return false;
}

// Drops the entries first seen longest ago (never keep) until text fits.
std::string FittedText(std::vector<KnownRecipient>& entries, const std::string& keep)
{
    // Works on the caller's list, which loses the dropped entries too. The whole text is built
    // again after each drop, so the size compared is exactly what would be written.
    std::string text = FormatKnownRecipients(entries);
    while (static_cast<std::int64_t>(text.size()) > kMaxKnownRecipientsBytes) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // The days compare as text: "2024-03-01" is before "2024-11-20", and the "-" of an
            // unknown day is before both. Of equal days the entry earlier in the list goes first.
            if (it->sourceKey != keep &&
                (oldest == entries.end() || it->firstSeen < oldest->firstSeen)) {
                oldest = it;
            }
        }
        // Nothing but keep is left, so there is no entry to erase and the loop must end.
        if (oldest == entries.end()) {
            break;
        }
        entries.erase(oldest);
        text = FormatKnownRecipients(entries);
    }
    return text;
}

} // namespace

std::string NamedSourceKey(const std::string& certificatePath, const std::string& currentFolder)
{
    return kNamedPrefix + AbsoluteForm(certificatePath, currentFolder);
}

std::string DiscoverySourceKey(const std::string& folder, const std::string& currentFolder)
{
    return kDiscoveryPrefix + AbsoluteForm(folder, currentFolder);
}

KnownRecipients KnownRecipients::BesideSettings(const std::string& userSettingsFile, Folder folder)
{
    // Without a settings file there is no store: the empty path makes Entries return nothing, with
    // no problem, and Remember refuse.
    if (userSettingsFile.empty()) {
        return KnownRecipients(std::string(), folder);
    }
    return KnownRecipients(SplitPath(userSettingsFile).folder + "/" + kKnownRecipientsFileName,
                           folder);
}

// An empty list with an empty problem means that nothing is remembered yet. With problem set, the
// store could not be read and the list says nothing about the sources.
std::vector<KnownRecipient> KnownRecipients::Entries(std::string& problem) const
{
    problem.clear();
    if (m_path.empty()) {
        return {};
    }
    return ParseKnownRecipients(ReadStore(m_path, problem));
}

// A source without an entry leaves check at its initial value, and so does a store that cannot be
// read; only result.problem tells the two apart.
RecipientCheckResult KnownRecipients::Check(const std::string& sourceKey,
                                            const std::string& fingerprint) const
{
    RecipientCheckResult result;
    // The loop goes on after a match, so the last entry decides when a source is named twice.
    // Entries returns a list of its own, which is why an entry may be moved out of it.
    for (KnownRecipient& entry : Entries(result.problem)) {
        if (entry.sourceKey == sourceKey) {
            result.check = entry.certificate.fingerprint == fingerprint ? RecipientCheck::Same
                                                                        : RecipientCheck::Changed;
            result.remembered = std::move(entry);
        }
    }
    return result;
}

bool KnownRecipients::Remember(const std::string& sourceKey, const CertificateIdentity& certificate,
                               std::string& problem, std::time_t now) const
{
    problem.clear();
    // An empty or malformed fingerprint would make every later certificate of
    // the source look like a first use.
    if (NormalizeFingerprint(certificate.fingerprint) != certificate.fingerprint) {
        problem = "the certificate has no valid fingerprint";
        return false;
    }
    if (m_path.empty()) {
        problem = "there is no folder for settings to keep it in";
        return false;
    }
    const PathParts parts = SplitPath(m_path);
    // The folder comes before the lock, whose file is made inside it. MakePrivateFolders leaves
    // its reason in errno, EPERM when another user could change the folder.
    if (m_folder == Folder::MakePrivate && !MakePrivateFolders(parts.folder)) {
        problem = parts.folder + ": " + SystemText(errno);
        return false;
    }
    // Checked before locking, so that no lock file is made beside something that will be refused
    // anyway.
    if (!MayReplace(m_path, problem)) {
        return false;
    }
    const UniqueFd lock = LockStore(parts, problem);
    if (!lock) {
        return false;
    }
    // Read only once the lock is held: entries read earlier could miss one that another writer has
    // just added, and writing them back would lose it. A store that cannot be read is left as it
    // is, not overwritten.
    std::vector<KnownRecipient> entries = Entries(problem);
    if (!problem.empty()) {
        return false;
    }

    KnownRecipient entry{sourceKey, certificate, LocalDay(now)};
    for (const KnownRecipient& old : entries) {
        // The same certificate keeps the day it was first seen. A different one for the source
        // starts again with today.
        if (old.sourceKey == sourceKey && old.certificate.fingerprint == certificate.fingerprint) {
            entry.firstSeen = old.firstSeen;
        }
    }
    // A file edited by hand may name a source twice: one entry stays.
    std::erase_if(entries, [&](const KnownRecipient& e) { return e.sourceKey == sourceKey; });
    entries.push_back(std::move(entry));
    // Only parsed entries are written back, so lines that ParseLine refused and comments added by
    // hand disappear here. The new entry is named as the one to keep when older ones must make
    // room.
    return ReplaceStore(m_path, FittedText(entries, sourceKey), problem);
}

std::string FormatKnownRecipients(const std::vector<KnownRecipient>& entries)
{
    std::string text = kHeader;
    for (const KnownRecipient& entry : entries) {
        text += FormatLine(entry);
    }
    return text;
}

// A line that does not parse is skipped without a word, so one damaged line does not cost the
// others. The last line may lack its LF, and a CR before the LF is dropped.
std::vector<KnownRecipient> ParseKnownRecipients(const std::string& text)
{
    std::vector<KnownRecipient> entries;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Moves past the LF as well; without one, all the rest is used up and the loop ends.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        KnownRecipient entry;
        if (!line.empty() && line.front() != '#' && ParseLine(line, entry)) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace parcelock
