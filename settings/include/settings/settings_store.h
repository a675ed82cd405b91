#pragma once
// The programs' settings as one typed value, read and written through the
// careful layer of profile.h: the user's file over the administrator's
// defaults, each read and write a change of its own under the writers' lock.
//
// Load() reads the files afresh, since another window may have written them
// meanwhile. Each save writes its own keys alone and leaves every other key,
// comment and section as it was, so that two windows at once change only what
// each of them changed. Values are kept as the layer reads them: a number is
// read as GetProfileInt reads it, a cipher's name as its setting's reader does.

#include <string>
#include <vector>

#include "settings/content_cipher_setting.h"
#include "settings/key_transport_setting.h"
#include "settings/profile.h"

namespace parcelock {

// A key the user's file may set over the administrator's defaults, with the
// defaults' own value for where only the administrator may choose.
struct LayeredSetting {
    Profile::Sourced effective;      // the user's file, else the first default file that holds it
    Profile::Sourced administrators; // the default files alone
};

struct UserSettings {
    LayeredSetting certificateFile;
    // A second recipient of every run: a copy the sender's organisation can open.
    LayeredSetting archiveCertificate;
    bool dontShowAddExtension = false;
    std::string saveLogAs;
    bool history = true; // false: no history of runs
    bool journal = true; // false: no outcome sent to the system log
    ContentCipherChoice contentCipher;
    KeyTransportChoice keyTransport;
    // The non-empty entries of the recent lists, the most recent first,
    // duplicates kept as stored.
    std::vector<std::string> recentSources;
    std::vector<std::string> recentTargets;
    // Where a user's window stands is the user's alone: these are read from
    // the user's own file, never from the defaults; empty when it holds none.
    std::string windowGeometry; // "x,y,width,height"
    std::string historySize;    // "width,height"
};

enum class RecentList { Sources, Targets };

// A key of a run as the programs' check lists it: its value and the file it
// comes from (both empty when no file holds it).
struct SettingOrigin {
    std::string key;
    std::string value;
    std::string file;
    bool enforcement = false; // an administrator's rule, read from the defaults alone
};

class SettingsStore {
public:
    // profile outlives the store.
    explicit SettingsStore(const Profile& profile) : m_profile(profile) {}
    explicit SettingsStore(Profile&&) = delete;

    const Profile& profile() const { return m_profile; }

    UserSettings Load() const;
    // The administrator's CertificateFile alone (empty when no default file
    // names one): read each time the recipient line is drawn, without the
    // rest of Load().
    std::string AdministratorsCertificateFile() const;

    // Each writes its own key; false when the user's file cannot be written
    // (it is then unchanged).
    bool SaveCertificateFile(const std::string& path) const;
    // Removes the user's own choice, so that the defaults' applies again.
    bool ForgetCertificateFile() const;
    bool SaveDontShowAddExtension(bool dontShow) const;
    bool SaveSaveLogAs(const std::string& path) const;
    bool SaveWindowGeometry(const std::string& place) const;
    bool SaveHistorySize(const std::string& size) const;
    // At most kRecentPathCount paths, in one change of the file: entry n of
    // paths under key n, and as WriteProfileList does, a path that cannot be
    // stored is left out and the keys freed at the end are emptied.
    WriteResult SaveRecentPaths(RecentList list, const std::vector<std::string>& paths) const;

    // The keys a run depends on, in the order a check shows them. The
    // recipients come from the defaults alone when the user may not choose one.
    std::vector<SettingOrigin> RunSettingOrigins(bool userRecipient) const;

private:
    const Profile& m_profile;
};

// "AllowUserRecipient=0 in <file> allows only the administrator's
// CertificateFile", for a refused recipient of the user's.
std::string OnlyAdministratorsRecipientText(const std::string& enforcementFile);

} // namespace parcelock
