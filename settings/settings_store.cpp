/*
 * Loads and saves the program's settings through a Profile, which answers from the user's file
 * first and then from read-only default files. Loading fills one UserSettings from the profile,
 * and saving writes back through the same profile, so the methods here keep no copy between calls.
 * Where the administrator's value matters, it is read through a second Profile that has the same
 * default files but not the user's file. The list of setting origins uses both profiles to tell
 * which file each value came from.
 */
#include "settings/settings_store.h"

#include <utility>

#include "settings/enforcement.h"
#include "settings/settings_keys.h"

namespace parcelock {
namespace {

// The key as the default files alone give it.
Profile::Sourced ReadAdministrators(const Profile& profile, const char* key)
{
    // The temporary profile leaves out the user's file, so a value stored there cannot hide the
    // one in the default files.
    return Profile(std::string(), profile.defaultFiles())
        .GetProfileStringWithFile(kSettingsSection, key);
}

// Keeps both views of one key. If the user's file says A and a default file says B, effective is A
// and administrators is B; without the user's entry both are B.
LayeredSetting ReadLayered(const Profile& profile, const char* key)
{
    LayeredSetting setting;
    setting.effective = profile.GetProfileStringWithFile(kSettingsSection, key);
    setting.administrators = ReadAdministrators(profile, key);
    return setting;
}

std::vector<std::string> ReadRecent(const Profile& profile, const char* prefix)
{
    // Empty keys leave no gap.
    std::vector<std::string> paths;
    // Keys are numbered from 1 up to and including kRecentPathCount. With keys 1 and 3 filled and
    // 2 empty, the result holds two paths, the third key's at index 1.
    for (int n = 1; n <= kRecentPathCount; ++n) {
        std::string path = profile.GetProfileString(kSettingsSection, RecentPathKey(prefix, n));
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// The key's value when the user's own file holds it, else empty.
std::string ReadUsersOwn(const Profile& profile, const char* key)
{
    Profile::Sourced stored = profile.GetProfileStringWithFile(kSettingsSection, key);
    // An empty file name would equal the path of a profile without a user file, so it is ruled out
    // before the comparison, which is by text.
    if (stored.file.empty() || stored.file != profile.path()) {
        return {};
    }
    // A member of a local object is not moved implicitly on return; without std::move the string
    // would be copied.
    return std::move(stored.value);
}

// Any number but 0 counts as set, so 2 or -1 reads like 1.
bool IsSet(const Profile& profile, const char* key, int defaultValue)
{
    return profile.GetProfileInt(kSettingsSection, key, defaultValue) != 0;
}

} // namespace

UserSettings SettingsStore::Load() const
{
    UserSettings settings;
    settings.certificateFile = ReadLayered(m_profile, kKeyCertificateFile);
    settings.archiveCertificate = ReadLayered(m_profile, kKeyArchiveCertificate);
    settings.dontShowAddExtension = IsSet(m_profile, kKeyDontShowAddExtension, 0);
    settings.saveLogAs = m_profile.GetProfileString(kSettingsSection, kKeySaveLogAs);
    // History and journal fall back to 1 and stay on until a file says 0, whereas
    // dontShowAddExtension above falls back to 0.
    settings.history = IsSet(m_profile, kKeyHistory, 1);
    settings.journal = IsSet(m_profile, kKeyJournal, 1);
    settings.contentCipher = ReadContentCipherSetting(m_profile);
    settings.keyTransport = ReadKeyTransportSetting(m_profile);
    settings.recentSources = ReadRecent(m_profile, kKeyRecentSourcePrefix);
    settings.recentTargets = ReadRecent(m_profile, kKeyRecentTargetPrefix);
    // These two come from the user's file alone; a value in a default file is ignored and the
    // field stays empty.
    settings.windowGeometry = ReadUsersOwn(m_profile, kKeyWindowGeometry);
    settings.historySize = ReadUsersOwn(m_profile, kKeyHistorySize);
    return settings;
}

std::string SettingsStore::AdministratorsCertificateFile() const
{
    return ReadAdministrators(m_profile, kKeyCertificateFile).value;
}

bool SettingsStore::SaveCertificateFile(const std::string& path) const
{
    return m_profile.WriteProfileString(kSettingsSection, kKeyCertificateFile, path);
}

bool SettingsStore::ForgetCertificateFile() const
{
    // Removing the key, rather than storing an empty value, lets a certificate named in a default
    // file take effect again.
    return m_profile.DeleteProfileKey(kSettingsSection, kKeyCertificateFile);
}

bool SettingsStore::SaveDontShowAddExtension(bool dontShow) const
{
    return m_profile.WriteProfileInt(kSettingsSection, kKeyDontShowAddExtension, dontShow ? 1 : 0);
}

bool SettingsStore::SaveSaveLogAs(const std::string& path) const
{
    return m_profile.WriteProfileString(kSettingsSection, kKeySaveLogAs, path);
}

bool SettingsStore::SaveWindowGeometry(const std::string& place) const
{
    return m_profile.WriteProfileString(kSettingsSection, kKeyWindowGeometry, place);
}

bool SettingsStore::SaveHistorySize(const std::string& size) const
{
    return m_profile.WriteProfileString(kSettingsSection, kKeyHistorySize, size);
}

WriteResult SettingsStore::SaveRecentPaths(RecentList list,
                                           const std::vector<std::string>& paths) const
{
    const char* prefix =
        list == RecentList::Sources ? kKeyRecentSourcePrefix : kKeyRecentTargetPrefix;
    // Only the first kRecentPathCount paths are kept, the number ReadRecent looks for. The size
    // test keeps the iterator from running past the end of a shorter list.
    const auto end =
        paths.size() > kRecentPathCount ? paths.begin() + kRecentPathCount : paths.end();
    return m_profile.TryWriteProfileList(kSettingsSection, prefix, {paths.begin(), end});
}

std::vector<SettingOrigin> SettingsStore::RunSettingOrigins(bool userRecipient) const
{
    // The rows below hold pointers to this profile, so it must outlive the loop that reads through
    // them.
    const Profile administrator(std::string(), m_profile.defaultFiles());
    // When the user may not choose the recipient, the two certificate rows are looked up in the
    // default files alone, so an entry in the user's file is not reported.
    const Profile& recipients = userRecipient ? m_profile : administrator;
    struct Row {
        const char* key;
        const Profile* profile;
        bool enforcement;
    };
    // The order here is the order of the result. Rows marked as enforcement read through the
    // administrator profile, so a line in the user's file never appears as their origin.
    const Row rows[] = {
        {kKeyCertificateFile, &recipients, false},
        {kKeyArchiveCertificate, &recipients, false},
        {kKeyContentCipher, &m_profile, false},
        {kKeyKeyTransport, &m_profile, false},
        {kKeyHistory, &m_profile, false},
        {kKeyJournal, &m_profile, false},
        {kKeyRecipientFingerprint, &administrator, true},
        {kKeyAllowUserRecipient, &administrator, true},
        {kKeyAllowedContentCiphers, &administrator, true},
        {kKeyAllowedKeyTransports, &administrator, true},
        {kKeyMinimumRsaBits, &administrator, true},
    };
    std::vector<SettingOrigin> origins;
    for (const Row& row : rows) {
        Profile::Sourced sourced = row.profile->GetProfileStringWithFile(kSettingsSection, row.key);
        // Each row yields an entry, even when no file holds its key.
        origins.push_back(
            {row.key, std::move(sourced.value), std::move(sourced.file), row.enforcement});
    }
    return origins;
}

std::string OnlyAdministratorsRecipientText(const std::string& enforcementFile)
{
    // The first operand must be a std::string, since two C strings cannot be joined with +.
    return std::string(kKeyAllowUserRecipient) + "=0 in " + enforcementFile +
           " allows only the administrator's " + kKeyCertificateFile;
}

} // namespace parcelock
