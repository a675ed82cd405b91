#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace parcelock::test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "parcelock-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::vector<std::string> ListFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

CommandResult RunShell(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = 128 + WTERMSIG(status);
    }
    return result;
}

namespace {

void MustRun(const std::string& command)
{
    const CommandResult run = RunShell(command);
    if (run.status != 0) {
        throw std::runtime_error(command + " failed: " + run.output);
    }
}

} // namespace

TestCertificate MakeCertificate(const fs::path& folder, const std::string& stem, KeyKind kind,
                                const std::string& subject, const std::string& extraOptions)
{
    TestCertificate cert;
    cert.der = (folder / (stem + ".cer")).string();
    cert.pem = (folder / (stem + ".pem")).string();
    cert.key = (folder / (stem + ".key")).string();
    const std::string newKey =
        kind == KeyKind::Rsa ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:P-256";
    MustRun("openssl req -x509 -utf8 -multivalue-rdn -nodes -days 30 -newkey " + newKey +
            " -keyout " + ShellQuote(cert.key) + " -out " + ShellQuote(cert.pem) + " -subj " +
            ShellQuote(subject) + " " + extraOptions);
    MustRun("openssl x509 -in " + ShellQuote(cert.pem) + " -outform DER -out " +
            ShellQuote(cert.der));
    return cert;
}

Decrypted DecryptWithOpenSsl(const std::string& encryptedPath, const TestCertificate& recipient)
{
    const std::string out = encryptedPath + ".openssl-plain";
    const CommandResult run = RunShell(
        "openssl cms -decrypt -binary -inform DER -in " + ShellQuote(encryptedPath) + " -recip " +
        ShellQuote(recipient.pem) + " -inkey " + ShellQuote(recipient.key) + " -out " +
        ShellQuote(out));
    Decrypted result{run.status == 0, run.status == 0 ? ReadFile(out) : "", run.output};
    std::remove(out.c_str());
    return result;
}

Decrypted DecryptWithNss(const std::string& encryptedPath, const TestCertificate& recipient)
{
    const fs::path db = fs::path(encryptedPath).parent_path() / "nssdb";
    const std::string dbArg = ShellQuote("sql:" + db.string());
    if (!fs::exists(db / "cert9.db")) {
        fs::create_directories(db);
        const std::string p12 = (db / "recipient.p12").string();
        MustRun("certutil -N -d " + dbArg + " --empty-password");
        MustRun("openssl pkcs12 -export -in " + ShellQuote(recipient.pem) + " -inkey " +
                ShellQuote(recipient.key) + " -out " + ShellQuote(p12) +
                " -passout pass:test -name recipient");
        MustRun("pk12util -i " + ShellQuote(p12) + " -d " + dbArg + " -W test");
    }
    const std::string out = encryptedPath + ".nss-plain";
    const CommandResult run = RunShell("cmsutil -D -i " + ShellQuote(encryptedPath) + " -d " +
                                       dbArg + " -o " + ShellQuote(out));
    Decrypted result{run.status == 0, run.status == 0 ? ReadFile(out) : "", run.output};
    std::remove(out.c_str());
    return result;
}

} // namespace parcelock::test
