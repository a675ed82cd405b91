/*
 * Gathers once, at a program's start, what its runs need from the settings, the history and the
 * current directory. The two shorter OpenProgramSetup overloads only fill in defaults and pass on
 * to the last one, which does the reading, so both programs follow one path. The result is a plain
 * value: a settings file changed later does not alter a setup already made.
 */
#include "session/program_setup.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

#include "history/run_record.h"
#include "settings/defaults_check.h"
#include "settings/settings_store.h"

namespace parcelock::session {
namespace {

// A recipient the settings name: the user's own or the defaults', or the
// administrator's alone when the enforcement allows no recipient of the user's.
std::string RecipientSetting(const LayeredSetting& setting, const Enforcement& enforcement)
{
    // effective may hold the user's own value, so only administrators may be used once the
    // enforcement shuts the user's out.
    return enforcement.allowUserRecipient ? setting.effective.value : setting.administrators.value;
}

} // namespace

const char* ProgramName(Program program)
{
    return program == Program::Window ? kProgramWindow : kProgramCommandLine;
}

std::string CurrentDirectory()
{
    std::string buffer(256, '\0');
    // ERANGE means the path did not fit: the buffer doubles (256, 512, 1024) until it does. Other
    // errors, such as a removed directory, end in "./", which keeps the promised trailing slash.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "./";
        }
        buffer.resize(buffer.size() * 2);
    }
    // Cuts at the NUL getcwd wrote. The root is already "/" and gets no second slash, while
    // "/home" becomes "/home/".
    buffer.resize(buffer.find('\0'));
    if (buffer.empty() || buffer.back() != '/') {
        buffer += '/';
    }
    return buffer;
}

std::optional<RecipientSource> ArchiveSource(const ProgramSetup& setup)
{
    if (setup.archiveCertificate.empty()) {
        return std::nullopt;
    }
    return RecipientSource{setup.archiveCertificate, setup.currentDirectory};
}

ProgramSetup OpenProgramSetup(Program program)
{
    return OpenProgramSetup(program, LocateSettingsOfThisProgram(), CurrentDirectory());
}

ProgramSetup OpenProgramSetup(Program program, const SettingsLocation& location,
                              std::string currentDirectory)
{
    return OpenProgramSetup(program, location, HistoryPlaceAt(location),
                            std::move(currentDirectory));
}

ProgramSetup OpenProgramSetup(Program program, const SettingsLocation& location,
                              HistoryPlace history, std::string currentDirectory)
{
    ProgramSetup setup;
    setup.program = program;
    setup.location = location;
    setup.history = std::move(history);
    setup.currentDirectory = std::move(currentDirectory);
    const Profile profile = ProfileAt(location);
    const UserSettings settings = SettingsStore(profile).Load();
    setup.cipher = settings.contentCipher;
    setup.keyTransport = settings.keyTransport;
    // Must come before the two RecipientSetting calls, which decide by allowUserRecipient.
    setup.enforcement = ReadEnforcement(location.defaultFiles);
    setup.certificateSetting = RecipientSetting(settings.certificateFile, setup.enforcement);
    setup.archiveCertificate = RecipientSetting(settings.archiveCertificate, setup.enforcement);
    setup.skippedFiles = profile.SkippedFiles();
    setup.unusableDefaults = profile.SkippedDefaultFiles();
    setup.unknownDefaults = UnknownDefaultsSettings(location.defaultFiles);
    return setup;
}

} // namespace parcelock::session
