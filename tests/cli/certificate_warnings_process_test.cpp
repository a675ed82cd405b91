// parcelock-encrypt warns about a doubtful certificate, one line each, and
// the run goes on: dates it is not valid on, and a short RSA key.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

// Runs the program on certificates made once for the suite and compares the whole of stderr, so a
// missing, repeated or extra line fails. The suite setup adds three certificates to what the base
// fixture provides: one past its dates, one before them and one with a 1024-bit key. The test then
// walks a table of these and the base recipient, as single files and batches, some with --quiet.
// Each row also decrypts what was written, since a warning must not spoil the output.
class CertificateWarnings : public EncryptProgram {
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest calls just the SetUpTestSuite it finds on the fixture, and this one hides the
        // base's, so the base setup is called by hand, before s_shared is used.
        EncryptProgram::SetUpTestSuite();
        const fs::path keys = s_shared->path() / "keys";
        // 2020-01-01 to 2021-06-30 23:59:59, and 2099-01-01 to 2100-01-01, UTC.
        s_expired = MakeCertificateValidBetween(keys, "expired", 1577836800, 1625097599);
        s_future = MakeCertificateValidBetween(keys, "future", 4070908800, 4102444800);
        s_weak.der = (keys / "weak.cer").string();
        s_weak.pem = (keys / "weak.pem").string();
        s_weak.key = (keys / "weak.key").string();
        // req writes PEM and the second command turns it into the DER file that --cert gets. Valid
        // for 30 days from now, the certificate can only be warned about for its key.
        const CommandResult made =
            RunShell("openssl req -x509 -nodes -days 30 -newkey rsa:1024 -subj /CN=Weak -keyout " +
                     ShellQuote(s_weak.key) + " -out " + ShellQuote(s_weak.pem) +
                     " 2>&1 && openssl x509 -in " + ShellQuote(s_weak.pem) + " -outform DER -out " +
                     ShellQuote(s_weak.der) + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static inline TestCertificate s_expired;
    static inline TestCertificate s_future;
    static inline TestCertificate s_weak;
};

TEST_F(CertificateWarnings, OneLineEachAndTheRunGoesOn)
{
    const std::string folder = Folder("run");
    fs::create_directory(folder + "/out");
    const std::string plain = test::PatternBytes(10000, 4);
    WriteFile(folder + "/a.bin", plain);
    WriteFile(folder + "/b.bin", plain);
    struct Case {
        const char* name;
        const TestCertificate* certificate;
        bool batch;
        bool quiet;
        std::string warning; // after the certificate's path; empty: none
    };
    const Case cases[] = {
        {"expired", &s_expired, false, false, " has expired (valid until 2021-06-30)"},
        {"not yet valid", &s_future, false, false, " is not valid yet (valid from 2099-01-01)"},
        {"weak key", &s_weak, false, false, " has a 1024-bit RSA key, shorter than 2048 bits"},
        {"once for a batch", &s_expired, true, false, " has expired (valid until 2021-06-30)"},
        {"quiet", &s_weak, false, true, ""},
        {"quiet batch", &s_expired, true, true, ""},
        {"sound", &s_recipient, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows write the same a.bin.encrypt, and an output that already exists is refused
        // without --force, so each row starts with an empty folder.
        fs::remove_all(folder + "/out");
        fs::create_directory(folder + "/out");
        std::vector<std::string> arguments{"--cert", c.certificate->der};
        if (c.quiet) {
            arguments.push_back("--quiet");
        }
        if (c.batch) {
            arguments.insert(arguments.end(), {"--output-dir", "out", "a.bin", "b.bin"});
        } else {
            arguments.insert(arguments.end(), {"a.bin", "out/a.bin.encrypt"});
        }
        const ProcessResult run = RunProgram(s_program, arguments, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // The batch row encrypts two files with the expired certificate and still expects this
        // line once.
        EXPECT_EQ(run.err, c.warning.empty() ? ""
                                             : "parcelock-encrypt: warning: the certificate " +
                                                   c.certificate->der + c.warning + "\n");
        ExpectDecryptsTo(folder + "/out/a.bin.encrypt", plain, *c.certificate);
        if (c.batch) {
            ExpectDecryptsTo(folder + "/out/b.bin.encrypt", plain, *c.certificate);
        }
    }
}

} // namespace
} // namespace parcelock
