#include "session/program_setup.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

#include "history/run_record.h"
#include "settings/defaults_check.h"
#include "settings/settings_keys.h"

namespace parcelock::session {

const char* ProgramName(Program program)
{
    return program == Program::Window ? kProgramWindow : kProgramCommandLine;
}

std::string CurrentDirectory()
{
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "./";
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    if (buffer.empty() || buffer.back() != '/') {
        buffer += '/';
    }
    return buffer;
}

ProgramSetup OpenProgramSetup(Program program)
{
    const SettingsLocation location = LocateSettingsOfThisProgram();
    return OpenProgramSetup(program, location, HistoryPlaceAt(location), CurrentDirectory());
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
    setup.cipher = ReadContentCipherSetting(profile);
    setup.keyTransport = ReadKeyTransportSetting(profile);
    setup.enforcement = ReadEnforcement(location.defaultFiles);
    setup.certificateSetting =
        setup.enforcement.allowUserRecipient
            ? profile.GetProfileString(kSettingsSection, kKeyCertificateFile)
            : profile.GetDefaultString(kSettingsSection, kKeyCertificateFile).value_or("");
    setup.skippedFiles = profile.SkippedFiles();
    setup.unusableDefaults = profile.SkippedDefaultFiles();
    setup.unknownDefaults = UnknownDefaultsSettings(location.defaultFiles);
    return setup;
}

} // namespace parcelock::session
