#pragma once
// The recipients this user has encrypted for, remembered per source, so that a
// certificate that changes under a name already used cannot go unnoticed.
//
// A source is where a run takes its certificate from: a certificate file that
// was named (the key "fil:" and its absolute path), or, without one, the start
// folder whose single "*.cer" file is used (the key "mappe:" and the folder).
// The file "Parcelock-mottakere.tsv" lies beside the settings file: a header
// line, then one line per source with the certificate's SHA-256 fingerprint,
// its subject, issuer, serial number and last valid moment, the day it was
// first seen there, and its first valid moment (a column added later: a line
// without it reads, the moment then not known, and a moment not known is not
// written). Standard library only, shared by the window and the
// command line.
//
// The file is read without following a symbolic link, and only when it is a
// regular file of at most kMaxKnownRecipientsBytes that belongs to the user
// (or root), in a folder that no other user may change, and that no other
// user may write (base/file_trust.h). It is changed by writing a complete new
// file (mode 0600) beside it and giving that its name (AtomicFile), under a
// lock file ".Parcelock-mottakere.tsv.lock"; a link or anything but a regular
// file at its name is refused, never written through.
//
// A person may edit the file: a fingerprint reads in any letter case, with
// or without separators (as NormalizeFingerprint takes it), and "-" stands for
// an unknown last valid moment. Comments (lines starting with '#'), empty
// lines and lines that hold no valid entry are kept as they are when the file
// is changed, but for those of the source being remembered.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "base/certificate_identity.h"

namespace parcelock {

inline constexpr char kKnownRecipientsFileName[] = "Parcelock-mottakere.tsv";
inline constexpr std::int64_t kMaxKnownRecipientsBytes = std::int64_t{1} << 20;

// The key of a named certificate file: "fil:" and the path made absolute
// against currentFolder (itself absolute), its folder part resolved (links,
// "." and "..", repeated slashes) and its last name kept as written. So every
// spelling of one file gives one key, while a link to a certificate file
// keeps its own key when it is turned to another file: the new certificate
// counts as a change. A folder part that cannot be resolved stays as written,
// without "." parts and repeated slashes.
std::string NamedSourceKey(const std::string& certificatePath, const std::string& currentFolder);
// The key of discovery in folder: "mappe:" and the folder in the same form.
std::string DiscoverySourceKey(const std::string& folder, const std::string& currentFolder);

// What is remembered of one certificate: its CertificateIdentity (base/certificate_identity.h).
struct KnownRecipient {
    std::string sourceKey;
    CertificateIdentity certificate;
    std::string firstSeen; // the local day, "2025-12-31"
};

enum class RecipientCheck {
    Unknown,    // nothing remembered for the source: its first use
    Same,       // the fingerprint remembered for the source
    Changed,    // another fingerprint was remembered for the source
    Unreadable, // a line for the source holds no valid entry: nothing to compare with
};

// A line of the file that names a source but holds no valid entry.
struct UnreadableEntry {
    std::size_t lineNumber = 0; // counted from 1
    std::string text;           // as written, without its line end
};

struct RecipientCheckResult {
    RecipientCheck check = RecipientCheck::Unknown;
    KnownRecipient remembered;  // Same and Changed: the entry of the source
    UnreadableEntry unreadable; // Unreadable: the source's first such line
    // Set when the file exists but cannot be used (a link, not a regular file,
    // too large, unreadable, another user could change it or its folder): the
    // file's path and the reason. check is then Unknown, but nothing is known.
    std::string problem;
};

class KnownRecipients {
public:
    enum class Folder { Existing, MakePrivate };

    explicit KnownRecipients(std::string path, Folder folder = Folder::Existing)
        : m_path(std::move(path)), m_folder(folder)
    {}

    // The file beside the settings file userSettingsFile; with MakePrivate its
    // folder is made (mode 0700) on the first write. Without a settings file
    // (an empty path) there is none: nothing is known, nothing can be kept.
    static KnownRecipients BesideSettings(const std::string& userSettingsFile, Folder folder);

    const std::string& path() const { return m_path; }

    // Every entry, in the file's order. problem as in RecipientCheckResult; a
    // missing file is no problem.
    std::vector<KnownRecipient> Entries(std::string& problem) const;

    // How certificate fingerprint compares with what is remembered for sourceKey.
    RecipientCheckResult Check(const std::string& sourceKey, const std::string& fingerprint) const;

    // Remembers certificate for sourceKey, replacing what was remembered for
    // it (unreadable lines of that source too); firstSeen becomes the local day
    // of now unless the same fingerprint was remembered already. When the file
    // would grow past its bound, the entries first seen longest ago go. False,
    // with problem, when the file could not be changed (it is then as it was),
    // and for a certificate without a valid fingerprint or a source without key.
    bool Remember(const std::string& sourceKey, const CertificateIdentity& certificate,
                  std::string& problem, std::time_t now = std::time(nullptr)) const;

private:
    std::string m_path;
    Folder m_folder = Folder::Existing;
};

// The file's text for entries: the header line, then one line per entry.
std::string FormatKnownRecipients(const std::vector<KnownRecipient>& entries);
// The entries of a file's text, fingerprints normalised. Comment lines
// (starting with '#'), empty lines and lines that do not hold a valid entry
// are passed over.
std::vector<KnownRecipient> ParseKnownRecipients(const std::string& text);

} // namespace parcelock
