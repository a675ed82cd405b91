#pragma once
// A temporary folder with a recipient certificate, shared by the engine tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "tests/support/test_support.h"

namespace parcelock::test {

// The single-file call with plain strings, as the tests write it: the
// certificate named, or (when empty) discovered in directory.
inline EncryptResult EncryptWith(const std::string& source, const std::string& target,
                                 const std::string& certificate, const std::string& directory = "",
                                 const EncryptOptions& options = {})
{
    return EncryptFileForRecipient(SourceFile{source}, TargetFile{target},
                                   RecipientSource{certificate, directory}, options);
}

// The ways a run streams: Triple DES on one thread, and AES with the
// target's hash and writes on a second thread (taken whatever the machine),
// GCM with its tag written after the content.
struct RunShape {
    const char* name;
    ContentCipherKind cipher;
};
inline constexpr RunShape kRunShapes[] = {
    {"TripleDesOneThread", ContentCipherKind::TripleDesCbc},
    {"AesWriterBeside", ContentCipherKind::Aes256Cbc},
    {"GcmWriterBeside", ContentCipherKind::Aes256Gcm},
};

// A table's replace rule made whole: Only names the file agreed to.
inline Replace ReplaceOf(Replace::Kind kind, FileId agreed = {})
{
    switch (kind) {
    case Replace::Kind::Always:
        return Replace::Always();
    case Replace::Kind::Only:
        return Replace::Only(agreed);
    case Replace::Kind::Never:
        break;
    }
    return Replace::Never();
}

inline EncryptOptions InShape(EncryptOptions options, const RunShape& shape)
{
    options.cipher = shape.cipher;
    options.secondCore = SecondCore::Use;
    return options;
}

class EngineTest : public ::testing::Test {
protected:
    // Certificates are slow to make: one RSA recipient for the whole suite.
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static const TestCertificate& Recipient() { return *s_recipient; }

    // Encrypts source to target for the suite's recipient.
    EncryptResult EncryptForSuite(const std::string& source, const std::string& target,
                                  const EncryptOptions& options = {}) const
    {
        return EncryptWith(source, target, Recipient().der, m_dir.path().string() + "/", options);
    }

    // No call of the engine may move the process's working directory.
    void TearDown() override
    {
        EXPECT_EQ(fs::current_path(), m_savedDirectory) << "the working directory changed";
    }

    fs::path m_savedDirectory = fs::current_path();
    TempDir m_dir;

private:
    static std::unique_ptr<TempDir> s_certDir;
    static std::unique_ptr<TestCertificate> s_recipient;
};

} // namespace parcelock::test
