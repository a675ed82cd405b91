#pragma once
// Settings in a private-profile (INI) file: sections of key=value lines.
// Section and key names match in any letter case; a missing file, section or
// key reads as the default. Every operation opens, reads or writes, and closes
// the file. Text is UTF-8. Standard library only, so the command-line tool can
// use it too.

#include <string>
#include <utility>

namespace parcelock {

int GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                  int defaultValue);
std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue = {});
// Writes return false when the file cannot be written; the file is then unchanged.
bool WriteProfileInt(const std::string& file, const std::string& section, const std::string& key,
                     int value);
bool WriteProfileString(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value);

// The folder part of an executable's path: the text before its last '/'. When
// that '/' is the first character the result is empty (the root), so the
// settings path becomes "/Parcelock.INI"; a name without any '/' gives ".".
std::string DirectoryOfExecutablePath(const std::string& executablePath);
// The folder that holds the running executable, without a trailing slash.
std::string ExecutableDirectory();
// "Parcelock.INI" in the executable's folder.
std::string ProfilePathBesideExecutable();

// The four operations bound to one settings file.
class Profile {
public:
    explicit Profile(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) const
    {
        return parcelock::GetProfileInt(m_path, section, key, defaultValue);
    }
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue = {}) const
    {
        return parcelock::GetProfileString(m_path, section, key, defaultValue);
    }
    bool WriteProfileInt(const std::string& section, const std::string& key, int value) const
    {
        return parcelock::WriteProfileInt(m_path, section, key, value);
    }
    bool WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) const
    {
        return parcelock::WriteProfileString(m_path, section, key, value);
    }

private:
    std::string m_path;
};

} // namespace parcelock
