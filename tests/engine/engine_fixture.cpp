/*
 * Makes the recipient certificate at the first suite set-up and keeps it afterwards, so a later
 * set-up finds it and skips the work.
 */
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {

std::unique_ptr<TempDir> EngineTest::s_certDir;
std::unique_ptr<TestCertificate> EngineTest::s_recipient;

void EngineTest::SetUpTestSuite()
{
    if (!s_recipient) {
        s_certDir = std::make_unique<TempDir>();
        s_recipient =
            std::make_unique<TestCertificate>(MakeCertificate(s_certDir->path(), "recipient"));
    }
}

void EngineTest::TearDownTestSuite() {}

} // namespace parcelock::test
