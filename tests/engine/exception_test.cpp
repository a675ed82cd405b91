// What the standard library throws inside a run becomes the run's one message,
// and the unwinding leaves nothing behind.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "test_points.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

// One exception and the outcome it must give. The fault is a plain function pointer because that
// is what the engine's test points hold, so the lambdas in the rows cannot capture anything.
struct ThrowRow {
    const char* name;
    void (*fault)();
    Status status;
    std::string expected;
};

const std::string kNoMemory =
    "Error. Cannot allocate memory. Could not allocate memory for the source data.\n";

std::vector<ThrowRow> Rows()
{
    return {
        {"NoMemory", [] { throw std::bad_alloc(); }, Status::OutOfMemory, kNoMemory},
        // What std::thread throws when no thread can be made.
        {"NoThread",
         [] {
             // The error code's own text, "Resource temporarily unavailable", is the middle part
             // of the expected message.
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         Status::Internal,
         "Error in CryptEncryptMessage. Resource temporarily unavailable. Could not encrypt the "
         "data.\n"},
        {"OtherStandard", [] { throw std::length_error("vector too long"); }, Status::Internal,
         "Error in CryptEncryptMessage. vector too long. Could not encrypt the data.\n"},
        {"NotStandard", [] { throw 42; }, Status::Internal,
         "Error in CryptEncryptMessage. Unknown error. Could not encrypt the data.\n"},
    };
}

// Sets one of the engine's fault points for the length of a test.
class FaultAt {
public:
    // Binds to the engine's global pointer itself, so the assignment arms the engine and not a
    // copy.
    FaultAt(void (*&point)(), void (*fault)()) : m_point(point) { m_point = fault; }
    // Clears the point and does not bring back an earlier value, so two of these must not be
    // nested on one point.
    ~FaultAt() { m_point = nullptr; }
    // A copy's destructor would disarm the point while the first object still counts on it.
    FaultAt(const FaultAt&) = delete;
    FaultAt& operator=(const FaultAt&) = delete;

private:
    void (*&m_point)();
};

// Three points and four exceptions give twelve runs, each in a fresh folder holding just the
// source and a former destination. An equal folder listing afterwards shows that unwinding removed
// whatever the run had made.
TEST_F(EngineTest, ExceptionsBecomeTheRunsMessageAndLeaveNothing)
{
    struct Point {
        const char* name;
        void (*&point)();
    };
    for (const Point& point : {Point{"CertificateRead", test_point::afterCertificateRead},
                               Point{"DestinationCreated", test_point::afterDestinationCreated},
                               Point{"BeforeCommit", test_point::beforeCommit}}) {
        for (const ThrowRow& row : Rows()) {
            SCOPED_TRACE(std::string(point.name) + "/" + row.name);
            TempDir dir;
            WriteFile(dir / "in", PatternBytes(5000));
            WriteFile(dir / "out", "former bytes");
            const auto before = ListFolder(dir.path());

            EncryptOptions options;
            options.replace = Replace::Always();
            EncryptResult result;
            {
                // The inner scope disarms the point before the checks and before the next run.
                const FaultAt fault(point.point, row.fault);
                result = EncryptWith(dir / "in", dir / "out", Recipient().der, "", options);
            }
            EXPECT_EQ(result.status, row.status);
            EXPECT_EQ(result.message, row.expected);
            EXPECT_EQ(ReadFile(dir / "out"), "former bytes");
            EXPECT_EQ(ListFolder(dir.path()), before);
        }
    }
    // With the fault points cleared the same run works.
    WriteFile(m_dir / "in", "after");
    const EncryptResult result = EncryptForSuite(m_dir / "in", m_dir / "out");
    EXPECT_TRUE(result.ok()) << result.message;
}

// Loading alone has to turn the same exceptions into the same status and text as a whole run, and
// must not leave a recipient that counts as usable.
TEST_F(EngineTest, ExceptionsWhileLoadingTheRecipientBecomeTheResult)
{
    for (const ThrowRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        RecipientLoad load;
        {
            const FaultAt fault(test_point::afterCertificateRead, row.fault);
            load = LoadRecipient({Recipient().der, ""});
        }
        EXPECT_EQ(load.result.status, row.status);
        EXPECT_EQ(load.result.message, row.expected);
        EXPECT_FALSE(load.recipient.usable());
    }
}

} // namespace
} // namespace parcelock::test
