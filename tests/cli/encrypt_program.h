#pragma once
// The fixture of the tests that run parcelock-encrypt: the program installed
// in a folder of its own, a recipient certificate, and a folder per test.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "base/file_io.h"
#include "tests/base/process_watch.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_support.h"

namespace parcelock {

namespace fs = std::filesystem;

inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

using Names = std::vector<std::string>;

// The program copied into a folder of its own, so that no Parcelock.INI left
// beside the build's programs can change what it does.
inline std::string InstallProgram(const fs::path& folder,
                                  const fs::path& program = PARCELOCK_ENCRYPT_PROGRAM)
{
    fs::create_directories(folder);
    const fs::path copy = folder / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    return copy.string();
}

// True once the child has written more than bytes in all and still runs.
inline bool WaitUntilWritten(const test::ChildProcess& child, std::uint64_t bytes)
{
    return test::WaitUntil(
               [&] { return !child.Running() || test::BytesWritten(child.pid()) > bytes; }) &&
           child.Running();
}

class EncryptProgram : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_shared = std::make_unique<test::TempDir>();
        s_program = InstallProgram(s_shared->path() / "bin");
        s_probe = InstallProgram(s_shared->path() / "probe", PARCELOCK_ENCRYPT_PROBE);
        fs::create_directories(s_shared->path() / "keys");
        s_recipient = test::MakeCertificate(s_shared->path() / "keys", "recipient");
    }
    static void TearDownTestSuite() { s_shared.reset(); }

    // A folder for this test's files, with no certificate in it.
    std::string Folder(const std::string& name) const
    {
        const fs::path folder = m_work.path() / name;
        fs::create_directories(folder);
        return folder.string();
    }

    static void ExpectDecryptsTo(const std::string& encrypted, const std::string& plain,
                                 const test::TestCertificate& recipient)
    {
        const test::Decrypted decrypted = test::DecryptWithOpenSsl(encrypted, recipient);
        ASSERT_TRUE(decrypted.ok) << decrypted.error;
        EXPECT_TRUE(decrypted.bytes == plain) << "decrypted bytes differ from the source";
    }

    static inline std::unique_ptr<test::TempDir> s_shared;
    static inline std::string s_program;
    // The program that sends itself a signal at a chosen point (signal_probe_main.cpp).
    static inline std::string s_probe;
    static inline test::TestCertificate s_recipient;
    test::TempDir m_work;
};

} // namespace parcelock
