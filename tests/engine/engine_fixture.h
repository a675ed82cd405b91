#pragma once
// A temporary folder with a recipient certificate, shared by the engine tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "tests/support/test_support.h"

namespace parcelock::test {

class EngineTest : public ::testing::Test {
protected:
    // Certificates are slow to make: one RSA recipient for the whole suite.
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static const TestCertificate& Recipient() { return *s_recipient; }

    // Encrypts source to destination for the suite's recipient.
    int Encrypt(const std::string& source, const std::string& destination, std::string& message,
                const EncryptOptions& options = {}) const
    {
        return EncryptFileForRecipient(source, destination, Recipient().der, message,
                                       m_dir.path().string() + "/", options);
    }

    // Discovery moves the current directory into folders that tests remove.
    void TearDown() override { fs::current_path(m_savedDirectory); }

    fs::path m_savedDirectory = fs::current_path();
    TempDir m_dir;

private:
    static std::unique_ptr<TempDir> s_certDir;
    static std::unique_ptr<TestCertificate> s_recipient;
};

} // namespace parcelock::test
