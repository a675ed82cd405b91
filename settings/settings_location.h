#pragma once
// Where the settings file, its read-only defaults and the log mirror live.
//
// A program in a folder its user may write (a copy run from where it was
// unpacked or built) keeps "Parcelock.INI" and "~log.tmp" beside itself. A
// program in a folder its user may not write (installed in /usr/bin) keeps
// them per user: the settings in $XDG_CONFIG_HOME/parcelock (default
// ~/.config/parcelock), the log mirror in $XDG_STATE_HOME/parcelock (default
// ~/.local/state/parcelock); those folders are made, mode 0700, when first
// needed. A "Parcelock.INI" beside such a program then gives defaults for
// keys the user's file does not hold, and after it, in either case,
// /etc/parcelock/Parcelock.INI. Only the user's file is ever written.

#include <functional>
#include <string>
#include <vector>

#include "settings/profile.h"

namespace parcelock {

inline constexpr char kProfileFileName[] = "Parcelock.INI";
inline constexpr char kProfileFolderName[] = "parcelock";

// What the location depends on, gathered so that it can be given in full.
struct SettingsEnvironment {
    std::string home;             // $HOME
    std::string xdgConfigHome;    // $XDG_CONFIG_HOME; a relative value counts as unset
    std::string xdgStateHome;     // $XDG_STATE_HOME; a relative value counts as unset
    std::string systemRoot = "/"; // the folder that holds etc/
    // Whether the user may make files in a folder (access with W_OK).
    std::function<bool(const std::string& folder)> isWritable;
};

struct SettingsLocation {
    std::string userFile;                  // read first, and the only file written
    std::vector<std::string> defaultFiles; // read-only fallbacks, in order
    std::string logFolder;                 // holds the log mirror "~log.tmp"
    bool perUser = false; // true: the folders of userFile and logFolder are made when needed
};

// The location for a program in programFolder (without a trailing slash; empty
// for the root). Without any absolute folder for per-user files (no usable
// HOME or XDG variable), the files stay beside the program.
SettingsLocation LocateSettings(const std::string& programFolder, const SettingsEnvironment& env);

// True for the folders the package manager installs programs into (/usr and
// below, /bin, /sbin): never "beside the program", even for root.
bool IsSystemProgramFolder(const std::string& folder);

// The process's environment: HOME (else the password database), the XDG
// variables, the real root, and access(2) outside the system's program folders.
SettingsEnvironment CurrentSettingsEnvironment();

// The location for the running executable in the current environment.
SettingsLocation LocateSettingsOfThisProgram();

// The settings operations for a location: its user file with its defaults,
// making the user's folder on the first write when it is per user.
Profile ProfileAt(const SettingsLocation& location);

} // namespace parcelock
