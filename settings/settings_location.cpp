#include "settings/settings_location.h"

#include "base/file_trust.h"

#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// $XDG_..._HOME when absolute, else the fallback under HOME, else empty.
std::string BaseFolder(const std::string& xdgValue, const std::string& home, const char* underHome)
{
    if (IsAbsolute(xdgValue)) {
        return xdgValue;
    }
    if (IsAbsolute(home)) {
        return Joined(home, underHome);
    }
    return {};
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = Variable("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return (user && user->pw_dir) ? std::string(user->pw_dir) : std::string();
}

} // namespace

FolderTrust FolderTrustOf(uid_t owner, mode_t mode, uid_t user, bool userMayWrite)
{
    if (!OpenToOthers(owner, mode, user).empty()) {
        return FolderTrust::Untrusted;
    }
    return userMayWrite ? FolderTrust::OwnWritable : FolderTrust::Trusted;
}

bool IsSystemProgramFolder(const std::string& folder)
{
    for (const char* system : {"/usr", "/bin", "/sbin"}) {
        const std::string prefix(system);
        if (folder == prefix || folder.rfind(prefix + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

SettingsLocation LocateSettings(const std::string& programFolder, const SettingsEnvironment& env)
{
    // The program's settings path keeps today's form, "<folder>/Parcelock.INI",
    // where an empty folder is the root.
    const std::string besideProgram = programFolder + "/" + kProfileFileName;
    const std::string systemDefaults =
        Joined(Joined(Joined(env.systemRoot, "etc"), kProfileFolderName), kProfileFileName);

    const std::string configBase = BaseFolder(env.xdgConfigHome, env.home, ".config");
    const std::string stateBase = BaseFolder(env.xdgStateHome, env.home, ".local/state");
    const std::string folderToTest = programFolder.empty() ? "/" : programFolder;
    const FolderTrust trust = env.trust ? env.trust(folderToTest) : FolderTrust::Untrusted;
    const bool perUserPossible = !configBase.empty() && !stateBase.empty();

    SettingsLocation location;
    location.defaultFiles = {systemDefaults};
    if (trust == FolderTrust::OwnWritable || (trust == FolderTrust::Trusted && !perUserPossible)) {
        location.userFile = besideProgram;
        location.logFolder = folderToTest;
        return location;
    }
    if (!perUserPossible) {
        return location; // no place of the user's own: nothing is kept
    }
    location.perUser = true;
    location.userFile = Joined(Joined(configBase, kProfileFolderName), kProfileFileName);
    location.logFolder = Joined(stateBase, kProfileFolderName);
    if (trust == FolderTrust::Trusted) {
        location.defaultFiles.insert(location.defaultFiles.begin(), besideProgram);
    }
    return location;
}

SettingsEnvironment CurrentSettingsEnvironment()
{
    SettingsEnvironment env;
    env.home = HomeFolder();
    env.xdgConfigHome = Variable("XDG_CONFIG_HOME");
    env.xdgStateHome = Variable("XDG_STATE_HOME");
    env.trust = [](const std::string& folder) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return FolderTrust::Untrusted;
        }
        // Root may write anywhere; an installed program still keeps its
        // settings per user rather than in the package manager's folders.
        const bool mayWrite = !IsSystemProgramFolder(folder) &&
                              ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
        return FolderTrustOf(status.st_uid, status.st_mode, ::geteuid(), mayWrite);
    };
    return env;
}

SettingsLocation LocateSettingsOfThisProgram()
{
    return LocateSettings(ExecutableDirectory(), CurrentSettingsEnvironment());
}

Profile ProfileAt(const SettingsLocation& location)
{
    return Profile(location.userFile, location.defaultFiles,
                   location.perUser ? Profile::Folder::MakePrivate : Profile::Folder::Existing);
}

} // namespace parcelock
