#pragma once
// Where the settings file, its read-only defaults and the log mirror live.
//
// A program in a folder of its user's own (a copy run from where it was
// unpacked or built: the folder belongs to the user or to root, the user may
// write it and no one else may) keeps "Parcelock.INI" and "~log.tmp" beside
// itself. Any other program keeps them per user: the settings in
// $XDG_CONFIG_HOME/parcelock (default ~/.config/parcelock), the log mirror in
// $XDG_STATE_HOME/parcelock (default ~/.local/state/parcelock); those folders
// are made, mode 0700, when first needed. A "Parcelock.INI" beside a program
// installed where no one else may change it (/usr/bin) then gives defaults
// for keys the user's file does not hold, and after it, in either case,
// /etc/parcelock/Parcelock.INI. Nothing in a folder that another user may
// change is read or written: a file planted there must not pick the
// recipient. Only the user's file is ever written.

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "settings/profile.h"

namespace parcelock {

inline constexpr char kProfileFileName[] = "Parcelock.INI";
inline constexpr char kProfileFolderName[] = "parcelock";

// How far the program's folder may be trusted with the files.
enum class FolderTrust {
    OwnWritable, // the user's or root's, no one else may change it, the user may write it
    Trusted,     // no one else may change it, but the user may not write it (installed)
    Untrusted,   // another user may change it, or it cannot be looked at
};

// What the location depends on, gathered so that it can be given in full.
struct SettingsEnvironment {
    std::string home;             // $HOME
    std::string xdgConfigHome;    // $XDG_CONFIG_HOME; a relative value counts as unset
    std::string xdgStateHome;     // $XDG_STATE_HOME; a relative value counts as unset
    std::string systemRoot = "/"; // the folder that holds etc/
    // How far a folder may be trusted; missing: Untrusted.
    std::function<FolderTrust(const std::string& folder)> trust;
};

struct SettingsLocation {
    std::string userFile;                  // read first, and the only file written
    std::vector<std::string> defaultFiles; // read-only fallbacks, in order
    std::string logFolder;                 // holds the log mirror "~log.tmp"
    bool perUser = false; // true: the folders of userFile and logFolder are made when needed
};

// The location for a program in programFolder (without a trailing slash; empty
// for the root). Without any absolute folder for per-user files (no usable
// HOME or XDG variable), the files stay beside a program in a trusted folder;
// beside one in an untrusted folder there are none: userFile and logFolder
// are empty, settings come from /etc only and are never written.
SettingsLocation LocateSettings(const std::string& programFolder, const SettingsEnvironment& env);

// The trust in a folder with owner and mode (from stat) for the user with
// effective id user, who may or may not write it. Group and other write bits
// make it untrusted, sticky or not: the sticky bit lets anyone add files.
FolderTrust FolderTrustOf(uid_t owner, mode_t mode, uid_t user, bool userMayWrite);

// True for the folders the package manager installs programs into (/usr and
// below, /bin, /sbin): never "beside the program", even for root.
bool IsSystemProgramFolder(const std::string& folder);

// The process's environment: HOME (else the password database), the XDG
// variables, the real root, and the trust from stat(2) and access(2); a system
// program folder is never OwnWritable.
SettingsEnvironment CurrentSettingsEnvironment();

// The location for the running executable in the current environment.
SettingsLocation LocateSettingsOfThisProgram();

// The settings operations for a location: its user file with its defaults,
// making the user's folder on the first write when it is per user.
Profile ProfileAt(const SettingsLocation& location);

} // namespace parcelock
