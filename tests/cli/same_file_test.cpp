// The plain file is never consumed by its own output: a TARGET that is the
// SOURCE itself, under any spelling, and a batch output that would be one of
// the batch's sources are refused before any work, with or without --force.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

constexpr const char* kPlain = "the plain bytes";

// What a folder holds, each name with its kind and a file's bytes or a link's target.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries[name] = "link:" + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            entries[name] = "file:" + ReadFile(entry.path().string());
        } else {
            entries[name] = "other";
        }
    }
    return entries;
}

// A folder "work" with same.dat (the plain file), a folder sub/, a link to
// the folder itself, a link to same.dat and a second hard link to it.
class SameFile : public EncryptProgram {
protected:
    void SetUp() override
    {
        m_folder = Folder("work");
        WriteFile(m_folder + "/same.dat", kPlain);
        fs::create_directory(m_folder + "/sub");
        fs::create_directory_symlink(".", m_folder + "/alias");
        fs::create_symlink("same.dat", m_folder + "/link.dat");
        fs::create_hard_link(m_folder + "/same.dat", m_folder + "/hard.dat");
    }
    ProcessResult Run(std::vector<std::string> arguments, bool force)
    {
        arguments.insert(arguments.begin(), {"--cert", s_recipient.der});
        if (force) {
            arguments.insert(arguments.begin(), "--force");
        }
        return RunProgram(s_program, arguments, m_folder);
    }
    std::string m_folder;
};

TEST_F(SameFile, TheSourceAsItsOwnTargetIsRefusedUnderAnySpelling)
{
    struct Case {
        std::string source;
        std::string target;
    };
    const Case cases[] = {
        {"same.dat", "same.dat"},
        {"./same.dat", "same.dat"},
        {"sub/../same.dat", "same.dat"},
        {"same.dat", "alias/same.dat"},
        {"same.dat", "alias/sub/../same.dat"},
        {"link.dat", "same.dat"}, // the source through a link, the target its real name
        {m_folder + "/same.dat", "same.dat"},
    };
    const auto before = Snapshot(m_folder);
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(c.source + " onto " + c.target + (force ? " forced" : ""));
            const ProcessResult run = Run({c.source, c.target}, force);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "parcelock-encrypt: SOURCE " + c.source + " and TARGET " + c.target +
                                   " are the same file; the plain file would be lost\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(Snapshot(m_folder), before);
        }
    }
}

// Replacing a link to the source, or a second hard link, leaves the plain
// file under its own name.
TEST_F(SameFile, ALinkToTheSourceMayBeReplaced)
{
    for (const char* target : {"link.dat", "hard.dat"}) {
        SCOPED_TRACE(target);
        const ProcessResult run = Run({"same.dat", target}, true);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile(m_folder + "/same.dat"), kPlain);
        EXPECT_FALSE(fs::is_symlink(m_folder + "/" + target));
        ExpectDecryptsTo(m_folder + "/" + target, kPlain, s_recipient);
    }
}

TEST_F(SameFile, ABatchOutputThatIsOneOfItsSourcesIsRefusedBeforeAnyWork)
{
    fs::create_directory(m_folder + "/out");
    WriteFile(m_folder + "/a", "first plain file");
    WriteFile(m_folder + "/a.encrypt", "a source that looks like an output");
    WriteFile(m_folder + "/b", "second plain file");
    fs::create_hard_link(m_folder + "/b", m_folder + "/out/a.encrypt");

    struct Case {
        std::vector<std::string> arguments;
        const char* message; // after "parcelock-encrypt: "
    };
    const Case cases[] = {
        // The same path, as given or spelled otherwise.
        {{"--output-dir", ".", "a", "a.encrypt"},
         "SOURCE a would write ./a.encrypt, which is SOURCE a.encrypt"},
        {{"--output-dir", "sub/..", "./a", "sub//../a.encrypt", "b"},
         "SOURCE ./a would write sub/../a.encrypt, which is SOURCE sub//../a.encrypt"},
        // The same file under another name: a hard link of a source.
        {{"--output-dir", "out", "b", "sub/../a"},
         "SOURCE sub/../a would write out/a.encrypt, which is SOURCE b"},
    };
    const auto before = Snapshot(m_folder);
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(c.message + std::string(force ? " forced" : ""));
            const ProcessResult run = Run(c.arguments, force);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, std::string("parcelock-encrypt: ") + c.message + "\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(Snapshot(m_folder), before);
        }
    }
}

} // namespace
} // namespace parcelock
