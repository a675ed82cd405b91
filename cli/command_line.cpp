/*
 * Turns the argument list into a filled CommandLine or a one-line error, and builds the help,
 * version and usage error texts. ParseCommandLine walks the arguments once: plain flags set their
 * field on the spot, options with a value go through TakeValueOption to TakeValue, which moves the
 * shared index past a separate value, and the rest is collected as paths. CheckPaths judges those
 * paths after the walk, because an option that decides their meaning, such as --output-dir, may
 * come after them. Parsing works on text alone and touches no file.
 */
#include "cli/command_line.h"

#include <charconv>
#include <map>
#include <string_view>

#include "base/printable.h"

namespace parcelock::cli {

namespace {

// An option that takes a value, as "--name VALUE" or "--name=VALUE". Returns
// false when argument is not this option; otherwise consumes the value and
// sets error when it is missing, empty or given twice.
bool TakeValue(std::string_view name, const char* missingError,
               const std::vector<std::string>& arguments, std::size_t& i, bool& given,
               std::string& value, std::string& error)
{
    // This reference stays on the option itself when i is advanced below.
    const std::string& argument = arguments[i];
    const std::string withEquals = std::string(name) + "=";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "--jobs=4" matches, "--jobsx" does not.
    if (argument != name && argument.rfind(withEquals, 0) != 0) {
        return false;
    }
    std::string taken;
    if (argument == name) {
        // The option was recognised even though its value is missing, so the result is true and
        // the caller must look at error.
        if (i + 1 == arguments.size()) {
            error = missingError;
            return true;
        }
        // The next argument is taken whatever it looks like: "--cert --force" names a file called
        // "--force". Advancing i keeps the caller's loop from reading the value again as a path.
        taken = arguments[++i];
    } else {
        taken = argument.substr(withEquals.size());
    }
    // Emptiness is tested before repetition, so a second "--jobs=" is reported as a missing value.
    // In both error cases value and given keep what they had.
    if (taken.empty()) {
        error = missingError;
    } else if (given) {
        error = std::string(name) + " given more than once";
    } else {
        given = true;
        value = std::move(taken);
    }
    return true;
}

// The --cipher values: short names a shell user types.
bool ParseCipher(const std::string& text, std::optional<ContentCipherKind>& cipher)
{
    // The match is exact and case-sensitive. An unknown name leaves cipher as it was.
    if (text == "aes256") {
        cipher = ContentCipherKind::Aes256Cbc;
    } else if (text == "aes256-gcm") {
        cipher = ContentCipherKind::Aes256Gcm;
    } else if (text == "3des") {
        cipher = ContentCipherKind::TripleDesCbc;
    } else {
        return false;
    }
    return true;
}

// The --key-transport values.
bool ParseKeyTransport(const std::string& text, std::optional<KeyTransport>& transport)
{
    if (text == "oaep") {
        transport = KeyTransport::RsaOaep;
    } else if (text == "pkcs1") {
        transport = KeyTransport::RsaPkcs1v15;
    } else {
        return false;
    }
    return true;
}

// Accepts a whole decimal number from 1 to kMaxJobs and leaves jobs alone otherwise. Zero must be
// refused because CommandLine uses jobs == 0 for "not given", which CheckPaths relies on.
bool ParseJobs(const std::string& text, unsigned& jobs)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, failure] = std::from_chars(text.data(), end, value);
    // from_chars skips no blanks, takes no sign for an unsigned type and reports overflow as a
    // failure. The test against end refuses trailing text: "4x" parses as 4 but stops one
    // character early.
    if (failure != std::errc() || rest != end || value < 1 || value > kMaxJobs) {
        return false;
    }
    jobs = value;
    return true;
}

// Which single-use options have been seen during one parse. It must outlive the separate
// TakeValueOption calls, or a repeated option would go unnoticed.
struct ValuesGiven {
    bool output = false;
    bool jobs = false;
    bool cipher = false;
    bool keyTransport = false;
};

// The options that take a value. False when arguments[i] is none of them;
// otherwise true, with error set when its value is missing or wrong.
bool TakeValueOption(const std::vector<std::string>& arguments, std::size_t& i, ValuesGiven& given,
                     CommandLine& commandLine, std::string& error)
{
    // --cert may come again: each one names another recipient.
    bool certificateGiven = false;
    std::string certificate;
    if (TakeValue("--cert", "--cert needs a certificate file", arguments, i, certificateGiven,
                  certificate, error)) {
        if (error.empty()) {
            // The copy has to come before the move below, which empties certificate. With "--cert
            // a --cert b", certificateFile stays "a" and the list becomes a, b.
            if (commandLine.certificateFiles.empty()) {
                commandLine.certificateFile = certificate;
            }
            commandLine.certificateFiles.push_back(std::move(certificate));
        }
        return true;
    }
    // The value goes straight into its field. TakeValue refuses an empty one, so an accepted
    // --output-dir makes isBatch() true.
    if (TakeValue("--output-dir", "--output-dir needs a folder", arguments, i, given.output,
                  commandLine.outputDirectory, error)) {
        return true;
    }
    // Shared by the three options below: at most one of them matches in a call, so no value
    // carries over from one to the next.
    std::string value;
    if (TakeValue("--jobs", "--jobs needs a number", arguments, i, given.jobs, value, error)) {
        if (error.empty() && !ParseJobs(value, commandLine.jobs)) {
            error = "--jobs needs a number from 1 to " + std::to_string(kMaxJobs);
        }
        return true;
    }
    if (TakeValue("--cipher", "--cipher needs aes256, aes256-gcm or 3des", arguments, i,
                  given.cipher, value, error)) {
        if (error.empty() && !ParseCipher(value, commandLine.cipher)) {
            error = "unknown cipher '" + value + "' for --cipher (aes256, aes256-gcm or 3des)";
        }
        return true;
    }
    if (TakeValue("--key-transport", "--key-transport needs oaep or pkcs1", arguments, i,
                  given.keyTransport, value, error)) {
        if (error.empty() && !ParseKeyTransport(value, commandLine.keyTransport)) {
            error = "unknown key transport '" + value + "' for --key-transport (oaep or pkcs1)";
        }
        return true;
    }
    return false;
}

// Two sources that would write one output file are refused up front.
bool CheckBatchNames(const std::vector<std::string>& sources, std::string& error)
{
    // Maps each output name to the first source that produces it. The pointers stay valid because
    // sources is not changed during the loop.
    std::map<std::string, const std::string*> seen;
    for (const std::string& source : sources) {
        if (BaseName(source).empty()) {
            error = "SOURCE " + source + " has no file name";
            return false;
        }
        // emplace keeps an existing entry, so on a clash where still points to the earlier source.
        // For example, a/x.txt and b/x.txt both give x.txt.encrypt; naming the same source twice
        // is refused in the same way.
        const auto [where, added] = seen.emplace(BatchOutputName(source), &source);
        if (!added) {
            error =
                "SOURCE " + *where->second + " and " + source + " would both write " + where->first;
            return false;
        }
    }
    return true;
}

// Decides which form was meant and fills the matching fields. It needs all options to be parsed
// already, and in the batch form it moves the contents out of paths.
bool CheckPaths(std::vector<std::string>& paths, CommandLine& commandLine, std::string& error)
{
    if (commandLine.check) {
        if (!paths.empty() || commandLine.isBatch() || commandLine.jobs != 0) {
            error = "--check takes no SOURCE, TARGET, --output-dir or --jobs";
            return false;
        }
        return true;
    }
    // Empty arguments reach this point as paths. They are refused before the counting below, so a
    // lone "" is reported as empty and not as a missing TARGET.
    for (const std::string& path : paths) {
        if (path.empty()) {
            error = commandLine.isBatch() ? "SOURCE must not be empty"
                                          : "SOURCE and TARGET must not be empty";
            return false;
        }
    }
    if (commandLine.isBatch()) {
        if (paths.empty()) {
            error = "at least one SOURCE is needed";
            return false;
        }
        if (!CheckBatchNames(paths, error)) {
            return false;
        }
        // Handed over only once every name has passed; source and target stay empty in this form.
        commandLine.sources = std::move(paths);
        return true;
    }
    if (commandLine.jobs != 0) {
        error = "--jobs needs --output-dir";
        return false;
    }
    if (paths.size() != 2) {
        error = paths.size() < 2 ? "SOURCE and TARGET are needed" : "too many arguments";
        return false;
    }
    commandLine.source = paths[0];
    commandLine.target = paths[1];
    return true;
}

} // namespace

// Both outputs are reset first, so nothing survives from an earlier call. The first error ends the
// walk, and commandLine may then be partly filled, so use it only when the result is true.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error)
{
    commandLine = CommandLine{};
    error.clear();
    std::vector<std::string> paths;
    ValuesGiven given;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as paths. After "--" everything does, so "-- -x"
        // names a file "-x", and a second "--" is a path too.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            paths.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            // Help drops what was parsed so far and ignores what follows. The order matters:
            // "--help --bogus" shows the help, while "--bogus --help" is an error.
            commandLine = CommandLine{};
            commandLine.showHelp = true;
            return true;
        } else if (argument == "-V" || argument == "--version") {
            commandLine = CommandLine{};
            commandLine.showVersion = true;
            return true;
        } else if (argument == "--force") {
            commandLine.force = true;
        } else if (argument == "--json") {
            commandLine.json = true;
        } else if (argument == "--check") {
            commandLine.check = true;
        } else if (argument == "--accept-new-recipient") {
            commandLine.acceptNewRecipient = true;
        } else if (argument == "-q" || argument == "--quiet") {
            commandLine.quiet = true;
        } else if (!TakeValueOption(arguments, i, given, commandLine, error)) {
            // Short flags cannot be joined and plain flags take no value, so "-qh" and "--force=1"
            // both end here.
            error = "unknown option " + argument;
            return false;
        } else if (!error.empty()) {
            return false;
        }
    }
    return CheckPaths(paths, commandLine, error);
}

std::string BaseName(const std::string& source)
{
    // Finds the end of the name before any trailing slashes. For "dir/a//" end is 4 and the slash
    // before it is at 3, so the result is "a". An empty source, or one made only of slashes, has
    // no such position.
    const std::size_t end = source.find_last_not_of('/');
    if (end == std::string::npos) {
        return {};
    }
    const std::size_t slash = source.rfind('/', end);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return source.substr(start, end + 1 - start);
}

std::string BatchOutputName(const std::string& source)
{
    return BaseName(source) + kBatchExtension;
}

// The text is one literal, valid for the whole run. It is kept by hand, so a new option or a
// changed default needs an edit here as well as in the parser.
const char* UsageText()
{
    return "Usage: parcelock-encrypt [OPTIONS] SOURCE TARGET\n"
           "       parcelock-encrypt [OPTIONS] [--jobs N] --output-dir DIR SOURCE...\n"
           "       parcelock-encrypt [OPTIONS] --check\n"
           "\n"
           "Encrypts SOURCE for one recipient certificate (or several) and writes\n"
           "TARGET, a DER-encoded PKCS #7 enveloped-data message (DES-EDE3-CBC, or\n"
           "AES-256-CBC when --cipher or the settings choose it; AES-256-GCM gives\n"
           "authenticated-enveloped-data, RFC 5083, instead). The second form\n"
           "encrypts each SOURCE to DIR/<name of SOURCE>.encrypt, several at once; a\n"
           "file that fails is named with its message and the others go on.\n"
           "\n"
           "  --cert FILE       the recipient certificate (X.509 with an RSA key, DER or\n"
           "                    PEM). Without it: \"CertificateFile\" in section\n"
           "                    \"System\" of the settings (Parcelock.INI, where the\n"
           "                    window keeps it), or else the single *.cer file of the\n"
           "                    current directory. Give it again for each further\n"
           "                    recipient: any of them can open the output, and each\n"
           "                    must be usable.\n"
           "  --force           replace a TARGET (or an output) that is a regular file;\n"
           "                    without it an existing one is never replaced\n"
           "  --accept-new-recipient\n"
           "                    take a certificate that differs from the one last used\n"
           "                    from the same file or folder, and remember it\n"
           "  --output-dir DIR  the folder for the outputs of the second form\n"
           "  --jobs N          encrypt up to N files at once (default: one per core)\n"
           "  --json            print one JSON object per file on stdout: source, target,\n"
           "                    status (ok, failed or cancelled), size, sha256 or message\n"
           "  --cipher NAME     the content cipher: 3des (DES-EDE3-CBC, the default),\n"
           "                    aes256 (AES-256-CBC) or aes256-gcm (AES-256-GCM, which\n"
           "                    OpenSSL 3 and Bouncy Castle open, but not every reader).\n"
           "                    Without it: \"ContentCipher\" in section \"System\" of\n"
           "                    the settings, AES-256-CBC, AES-256-GCM or DES-EDE3-CBC.\n"
           "  --key-transport NAME\n"
           "                    how the content key is sent: pkcs1 (RSAES-PKCS1-v1_5, the\n"
           "                    default) or oaep (RSAES-OAEP with SHA-256). Without it:\n"
           "                    \"KeyTransport\" in section \"System\" of the settings,\n"
           "                    RSAES-OAEP or RSAES-PKCS1-v1_5.\n"
           "  --check           encrypt nothing: print the settings in force and where\n"
           "                    each came from, the recipient a run would use, the\n"
           "                    cipher, key transport, files and enforcement; exit 0\n"
           "                    when a run would go on, 1 with the reason when not\n"
           "  -q, --quiet       print nothing but errors (no progress line, no warnings)\n"
           "  -V, --version     show the version and exit\n"
           "  -h, --help        show this text\n"
           "\n"
           "Exit status: 0 done; 1 a file was not encrypted: it failed, or its TARGET\n"
           "(output) exists or is not a regular file (in the second form: any file);\n"
           "2 bad usage: a wrong option or argument (a ContentCipher or KeyTransport\n"
           "setting too), a choice the administrator does not allow,\n"
           "SOURCE and TARGET one file, an output that would replace a SOURCE, or DIR\n"
           "is not a folder;\n"
           "3 with --json, a line could not be written to stdout (instead of 0 or 1);\n"
           "128+N stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP).\n";
}

std::string VersionText()
{
    return std::string(kProgramName) + " " + PARCELOCK_VERSION + "\n";
}

// Only the error is escaped, before joining, so the line breaks added here remain real ones.
std::string UsageErrorText(const std::string& error)
{
    // The error may quote an argument, which may hold control characters.
    return std::string(kProgramName) + ": " + EscapeControlCharacters(error) + "\nTry '" +
           kProgramName + " --help' for more information.\n";
}

} // namespace parcelock::cli
