// parcelock-encrypt remembers the recipient per source: a first use goes
// through, a changed certificate stops the run before any output unless
// --accept-new-recipient takes it, and the administrator's pin refuses any
// other certificate without a question.

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "history/history_file.h"
#include "history/run_record.h"
#include "trust/known_recipients.h"
#include "trust/recipient_trust.h"
#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using test::ListFolder;
using test::ProcessResult;
using test::ReadFile;
using test::RunProgram;
using test::WriteFile;

// Gives the plain form, two hex digits per byte without separators, which is how the stored
// entries, the history and the JSON lines are compared below.
std::string FingerprintOf(const std::string& certificate)
{
    return LoadRecipient({certificate, ""}).recipient.fingerprintSha256();
}

std::size_t Count(const std::string& text, const std::string& word)
{
    std::size_t count = 0;
    // The search goes on one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

// Every line of text starts with the program's name.
void ExpectPrefixedLines(const std::string& text)
{
    std::size_t start = 0;
    // An empty text passes without a check, so a caller that expects a message has to look for its
    // words as well.
    while (start < text.size()) {
        // 19 is the length of the prefix with its colon and blank. If the prefix is changed, this
        // number must change with it.
        EXPECT_EQ(text.compare(start, 19, "parcelock-encrypt: "), 0) << text.substr(start);
        const std::size_t end = text.find('\n', start);
        // Fatal for a reason: npos + 1 wraps round to 0, and the loop would start again at the
        // first line without end.
        ASSERT_NE(end, std::string::npos) << "the last line has no line feed";
        start = end + 1;
    }
}

// Each test runs its own copy of the program in its own bin folder. The known recipients and the
// history are kept beside the program, so a test starts with none and leaves none to the next.
class KnownRecipientProgram : public EncryptProgram {
protected:
    // This hides the base class's function of the same name and GoogleTest calls only this one, so
    // the base must be called here. It has to come first, because s_shared is used right after it.
    static void SetUpTestSuite()
    {
        EncryptProgram::SetUpTestSuite();
        // The same subject and issuer name with a new key: what a renewal looks like.
        s_renewed = test::MakeCertificate(s_shared->path() / "keys", "renewed");
    }

    void SetUp() override { m_program = InstallProgram(m_work.path() / "bin"); }

    // The known recipients of this test's program.
    std::vector<KnownRecipient> Known() const
    {
        // A store that cannot be read is reported here. Without the check below it could pass for
        // an empty one, and tests that expect no entries would succeed for the wrong reason.
        std::string problem;
        const std::vector<KnownRecipient> entries =
            KnownRecipients((m_work.path() / "bin" / kKnownRecipientsFileName).string())
                .Entries(problem);
        EXPECT_EQ(problem, "");
        return entries;
    }

    // Set once for a suite and used by all its tests, so a test may copy its files but must not
    // change them.
    static inline test::TestCertificate s_renewed;
    std::string m_program;
};

// Named passes one file with --cert, Discovery passes no --cert and leaves the search to the
// program, and Batch passes --cert with several sources and an output folder.
enum class Form { Named, Discovery, Batch };

struct ChangeCase {
    const char* name;
    Form form;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChangedRecipient : public KnownRecipientProgram,
                         public testing::WithParamInterface<ChangeCase> {
protected:
    // Puts the recipient where the form takes it from.
    void Offer(const std::string& folder, const test::TestCertificate& certificate) const
    {
        // Discovery takes whatever single *.cer the folder holds: the new one
        // comes under another name, as a file dropped there would.
        fs::remove(folder + "/bank.cer");
        // Both names are cleared, so exactly one certificate lies in the folder afterwards.
        // Discovery depends on that, and copy_file() would fail on a name still in use. Removing a
        // file that is not there is no error, so the first call works in a fresh folder.
        fs::remove(folder + "/other.cer");
        // With --cert the name has to stay bank.cer, because the file's path is the remembered
        // source. With discovery the folder is the source, so the change must be noticed even
        // under a new file name.
        const std::string name =
            GetParam().form == Form::Discovery && certificate.der == s_renewed.der ? "/other.cer"
                                                                                   : "/bank.cer";
        fs::copy_file(certificate.der, folder + name);
    }

    ProcessResult Run(const std::string& folder, const std::string& output, bool accept) const
    {
        // Whatever the form, one.bin ends up as one.bin.encrypt in the output folder, so the test
        // can check the same path for each of them.
        std::vector<std::string> arguments;
        if (accept)
            arguments.push_back("--accept-new-recipient");
        if (GetParam().form != Form::Discovery)
            arguments.insert(arguments.end(), {"--cert", "bank.cer"});
        if (GetParam().form == Form::Batch)
            arguments.insert(arguments.end(),
                             {"--output-dir", output, "one.bin", "two.bin", "three.bin"});
        else
            arguments.insert(arguments.end(), {"one.bin", output + "/one.bin.encrypt"});
        return RunProgram(m_program, arguments, folder);
    }
};

TEST_P(ChangedRecipient, NeedsTheFlagAndIsThenRemembered)
{
    const std::string folder = Folder("run");
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        WriteFile(folder + "/" + name, std::string("plain ") + name);
    // Each step gets its own output folder. No run is then stopped by a target that already
    // exists, and an empty folder shows that this step wrote nothing.
    const std::string first = Folder("first");
    const std::string again = Folder("again");
    const std::string changed = Folder("changed");
    const std::string accepted = Folder("accepted");

    // First use: no question, and the certificate is remembered for the source.
    Offer(folder, s_recipient);
    ProcessResult run = Run(folder, first, false);
    // Fatal, because the later steps compare against what this run remembered.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // One entry even for the batch: it is kept per source of the certificate, not per encrypted
    // file.
    ASSERT_EQ(Known().size(), 1u);
    // Discovery is remembered under the folder, the other two forms under the path of the
    // certificate file.
    const std::string key = GetParam().form == Form::Discovery
                                ? DiscoverySourceKey(folder, "/")
                                : NamedSourceKey(folder + "/bank.cer", "/");
    EXPECT_EQ(Known()[0].sourceKey, key);
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(s_recipient.der));

    // The same certificate again.
    run = Run(folder, again, false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(ListFolder(again).empty());

    // A renewed certificate of the same name is still a change: one message
    // naming both, before any output, for the whole batch.
    Offer(folder, s_renewed);
    run = Run(folder, changed, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The folder existed and was empty before the run, so a single name in it means that a file
    // was begun before the recipient was checked.
    EXPECT_EQ(ListFolder(changed), Names{}) << "output created before the check";
    ExpectPrefixedLines(run.err);
    // Once, although the batch has three files: the question concerns the recipient, not each
    // source.
    EXPECT_EQ(Count(run.err, "has changed"), 1u) << run.err;
    // The two certificates share subject and issuer, so the before and now lines carry the same
    // names. Only the serial numbers and fingerprints checked below tell them apart.
    EXPECT_EQ(Count(run.err, "  before: Parcelock Test, issued by Parcelock Test"), 1u);
    EXPECT_EQ(Count(run.err, "  now:    Parcelock Test, issued by Parcelock Test"), 1u);
    for (const test::TestCertificate* both : {&s_recipient, &s_renewed}) {
        const std::string serial = LoadRecipient({both->der, ""}).recipient.serialHex();
        EXPECT_NE(run.err.find("serial " + serial), std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find(GroupedFingerprint(FingerprintOf(s_recipient.der))), std::string::npos);
    EXPECT_NE(run.err.find(GroupedFingerprint(FingerprintOf(s_renewed.der))), std::string::npos);
    EXPECT_NE(run.err.find("--accept-new-recipient"), std::string::npos);
    // The refused certificate must not have been stored; otherwise simply repeating the command
    // would let it through.
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(s_recipient.der));

    // Accepted: the run goes on for the new recipient and remembers it.
    run = Run(folder, accepted, true);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the renewed key opens the file if the run really encrypted for the new recipient, not
    // for the remembered one.
    ExpectDecryptsTo(accepted + "/one.bin.encrypt", "plain one.bin", s_renewed);
    // Still one entry: the new certificate takes the place of the old one instead of being added
    // beside it.
    ASSERT_EQ(Known().size(), 1u);
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(s_renewed.der));
    // The folder is emptied and made again so that the same output name is free. The run that
    // follows has no flag and must be silent, which shows that accepting once is enough.
    fs::remove_all(accepted);
    run = Run(folder, Folder("accepted"), false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

const ChangeCase kChangeCases[] = {
    {"NamedFile", Form::Named},
    {"StartFolder", Form::Discovery},
    {"Batch", Form::Batch},
};

INSTANTIATE_TEST_SUITE_P(Forms, ChangedRecipient, testing::ValuesIn(kChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// A refused recipient is a run like any other: each file gets its history
// line and, with --json, its JSON line, for the certificate that was refused.
TEST_F(KnownRecipientProgram, ARefusedRecipientIsRecordedForEachFile)
{
    const std::string folder = Folder("run");
    WriteFile(folder + "/one.bin", "plain one");
    WriteFile(folder + "/two.bin", "plain two");
    fs::copy_file(s_recipient.der, folder + "/bank.cer");
    // Makes bank.cer a known source with the first certificate, so that the replacement below is a
    // change and not a first use.
    const ProcessResult first =
        RunProgram(m_program, {"--cert", "bank.cer", "one.bin", Folder("first") + "/one"}, folder);
    ASSERT_EQ(first.status, 0) << first.err;
    // Overwritten in place: the path, and with it the remembered source, stays the same while the
    // certificate differs.
    fs::copy_file(s_renewed.der, folder + "/bank.cer", fs::copy_options::overwrite_existing);

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // How many sources the case names, and so how many JSON lines and new history lines it
        // must produce.
        std::size_t files;
    };
    const Case cases[] = {
        {"one file", {"--json", "--cert", "bank.cer", "one.bin", folder + "/one.enc"}, 1},
        {"batch",
         {"--json", "--cert", "bank.cer", "--output-dir", Folder("batch"), "one.bin", "two.bin"},
         2},
    };
    const std::string history = (m_work.path() / "bin").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier runs have left lines of their own, so the growth is what counts. The limit of
        // 100 must stay above the total, because a full list would no longer grow.
        const std::size_t before = ReadLatestHistoryLines(history, 100).size();
        const ProcessResult run = RunProgram(m_program, c.arguments, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Count(run.out, "\n"), c.files) << run.out;
        EXPECT_EQ(Count(run.out, "\"status\":\"failed\""), c.files) << run.out;
        // The fingerprint of the refused certificate, once for each file; the remembered one would
        // be wrong here.
        EXPECT_EQ(Count(run.out, FingerprintOf(s_renewed.der)), c.files) << run.out;
        const std::vector<std::string> lines = ReadLatestHistoryLines(history, 100);
        ASSERT_EQ(lines.size(), before + c.files);
        // The loop takes the newest lines to be at the front, so the first c.files entries are
        // those of the run just made.
        for (std::size_t i = 0; i < c.files; ++i) {
            const std::vector<std::string> fields = SplitHistoryLine(lines[i]);
            // Fatal, since the checks below index the fields by column and would read past the end
            // of a shorter line.
            ASSERT_EQ(fields.size(), std::size_t{history_column::kCount});
            // The history has its own word for a failed run, not the one used in the JSON output.
            EXPECT_EQ(fields[history_column::kResult], "feil");
            EXPECT_EQ(fields[history_column::kFingerprint], FingerprintOf(s_renewed.der));
            EXPECT_NE(fields[history_column::kMessage].find("has changed"), std::string::npos);
        }
    }
    // Neither refusal has touched the entry from the first run.
    ASSERT_EQ(Known().size(), 1u);
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(s_recipient.der));
}

TEST_F(KnownRecipientProgram, FailedRunRemembersNothing)
{
    const std::string folder = Folder("run");
    // The certificate is good and new; only the source is missing. The recipient must be stored
    // only after a run that succeeded, or a mistyped command would already settle who is trusted.
    const ProcessResult run =
        RunProgram(m_program, {"--cert", s_recipient.der, "missing.bin", "out.encrypt"}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Known().size(), 0u);
}

TEST_F(KnownRecipientProgram, CertificateThroughAPipeIsNeitherComparedNorRemembered)
{
    const std::string folder = Folder("run");
    WriteFile(folder + "/source.bin", "plain");
    // Both certificates arrive under the same name, /dev/stdin. If that name were remembered as a
    // source, the second round would be refused as a change.
    for (const test::TestCertificate* certificate : {&s_recipient, &s_renewed}) {
        // --force is there because both rounds write to out. A pipeline's status is that of its
        // last command, here the program, and 2>&1 brings its messages into the output that must
        // be empty.
        const test::CommandResult run = test::RunShell(
            "cd " + test::ShellQuote(folder) + " && cat " + test::ShellQuote(certificate->der) +
            " | " + test::ShellQuote(m_program) + " --force --cert /dev/stdin source.bin out 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
    }
    // The file left is from the second round, so it opens with the second key.
    ExpectDecryptsTo(folder + "/out", "plain", s_renewed);
    EXPECT_EQ(Known().size(), 0u);
}

// A known recipients file that is there but cannot be used stops the run
// before any output, quiet or not: the check must not go silently off.
struct UnusableCase {
    const char* name;
    // Gets the path where the program looks for its store and the run's folder, where a row may
    // put files that should not lie beside the program.
    std::function<void(const std::string& store, const std::string& folder)> make;
    // Stands in the expected message between the store's path and the line feed, so it must match
    // the program's words exactly.
    std::string reason;
};

void PrintTo(const UnusableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnusableStore : public KnownRecipientProgram,
                      public testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableStore, StopsTheRunAndSaysWhy)
{
    const UnusableCase& c = GetParam();
    const std::string folder = Folder("run");
    WriteFile(folder + "/source.bin", "plain");
    const std::string store = (m_work.path() / "bin" / kKnownRecipientsFileName).string();
    // Stops the test if a fatal check fails while the store is being made; a plain call would go
    // on with no store to refuse.
    ASSERT_NO_FATAL_FAILURE(c.make(store, folder));
    // Taken after make, so the unusable store is in the list, and before the first run, so the
    // history file is not.
    const auto before = ListFolder(m_work.path() / "bin");

    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        // The flag that accepts a new recipient is given on purpose: it settles a changed
        // certificate but must not get past a store that cannot be used.
        std::vector<std::string> arguments{"--cert", s_recipient.der, "--accept-new-recipient",
                                           "source.bin", "out"};
        if (quiet)
            arguments.insert(arguments.begin(), "--quiet");
        const ProcessResult run = RunProgram(m_program, arguments, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "parcelock-encrypt: the known recipients file " + store + ": " +
                               c.reason +
                               "\nparcelock-encrypt: Nothing was encrypted: the recipient cannot "
                               "be checked while this file cannot be used. Repair it or move it "
                               "away.\n");
        EXPECT_FALSE(fs::exists(folder + "/out"));
    }
    // The refusal is recorded in the history beside it; the store stays as it was.
    auto after = ListFolder(m_work.path() / "bin");
    // The refused runs add the history file to the folder. With it taken out, the names must be
    // the same as before, so a temporary or a renamed store would show.
    std::erase(after, std::string(kHistoryFileName));
    EXPECT_EQ(after, before) << "the store was changed";
}

const UnusableCase kUnusableCases[] = {
    {"Link",
     [](const std::string& store, const std::string& folder) {
         // The link leads to an existing regular file, so what is refused is the link itself and
         // not a missing or odd target.
         WriteFile(folder + "/elsewhere.tsv", "kept\n");
         fs::create_symlink(folder + "/elsewhere.tsv", store);
     },
     "is a symbolic link"},
    {"Pipe", [](const std::string& store, const std::string&) { ::mkfifo(store.c_str(), 0600); },
     "not a regular file"},
    {"Folder", [](const std::string& store, const std::string&) { fs::create_directory(store); },
     "not a regular file"},
    // Never rewritten either: the check would stay off for good.
    {"TooLarge",
     [](const std::string& store, const std::string&) {
         // One byte over the limit, the smallest size that has to be refused.
         WriteFile(store, std::string(kMaxKnownRecipientsBytes + 1, '#'));
     },
     "File too large"},
    {"WritableByOthers",
     [](const std::string& store, const std::string&) {
         // chmod() sets the mode exactly, whereas the mode given at creation is cut by the umask.
         // The message quotes 0666, so it has to be exact.
         WriteFile(store, "# kilde\n");
         ::chmod(store.c_str(), 0666);
     },
     "another user could change it: it is writable by others (mode 0666)"},
};

INSTANTIATE_TEST_SUITE_P(Files, UnusableStore, testing::ValuesIn(kUnusableCases),
                         [](const testing::TestParamInfo<UnusableCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// An entry for the source that cannot be read holds the run like a change,
// and --accept-new-recipient takes the certificate in its place; the rest of
// the file stays as it was.
TEST_F(KnownRecipientProgram, UnreadableEntryNeedsTheFlag)
{
    const std::string folder = Folder("run");
    WriteFile(folder + "/source.bin", "plain");
    fs::copy_file(s_recipient.der, folder + "/bank.cer");
    const std::string store = (m_work.path() / "bin" / kKnownRecipientsFileName).string();
    // The source key is the right one, but the fingerprint has 3 bytes where SHA-256 has 32. The
    // entry thus belongs to this certificate file and yet cannot be compared.
    const std::string broken = NamedSourceKey(folder + "/bank.cer", "/") + "\t3F:2A:91";
    const std::string notes = "# kilde\n# the bank's, read out on the phone 2024-05-06\n";
    WriteFile(store, notes + broken + "\n");

    for (const bool quiet : {false, true}) {
        std::vector<std::string> arguments{"--cert", "bank.cer", "source.bin", "out"};
        if (quiet)
            arguments.insert(arguments.begin(), "--quiet");
        const ProcessResult run = RunProgram(m_program, arguments, folder);
        EXPECT_EQ(run.status, 1);
        ExpectPrefixedLines(run.err);
        // The message uses the name as given on the command line, while the store holds the key
        // made from the full path.
        EXPECT_NE(run.err.find("the known recipients file " + store +
                               " has an entry for bank.cer"
                               " that cannot be read (line 3)"),
                  std::string::npos)
            << run.err;
        // The unreadable text itself is quoted, so the user can find it and judge what was meant.
        EXPECT_NE(run.err.find("3F:2A:91"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--accept-new-recipient"), std::string::npos);
        EXPECT_FALSE(fs::exists(folder + "/out"));
    }
    // Byte for byte the same after both refusals: only an accepted run may rewrite the store.
    EXPECT_EQ(ReadFile(store), notes + broken + "\n");

    const ProcessResult accepted = RunProgram(
        m_program, {"--accept-new-recipient", "--cert", "bank.cer", "source.bin", "out"}, folder);
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    ExpectDecryptsTo(folder + "/out", "plain", s_recipient);
    // One entry, and the broken text is gone further down: the new entry replaced it. Had the
    // broken line been kept, the next run would be held up again.
    ASSERT_EQ(Known().size(), 1u);
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(s_recipient.der));
    // Searched for as one block, so the two lines must still be complete and next to each other.
    EXPECT_NE(ReadFile(store).find(notes), std::string::npos) << "the notes were lost";
    EXPECT_EQ(ReadFile(store).find("3F:2A:91"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(store.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits along with set-user-ID,
    // set-group-ID and sticky. Whatever mode WriteFile gave the file, the rewritten store must be
    // readable and writable by its owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "the recipients are the user's business";
}

// An entry written by hand as openssl prints the fingerprint, with an unknown
// last valid day, protects the source like the program's own.
TEST_F(KnownRecipientProgram, HandWrittenEntryIsCompared)
{
    const std::string folder = Folder("run");
    WriteFile(folder + "/source.bin", "plain");
    fs::copy_file(s_recipient.der, folder + "/bank.cer");
    const std::string fingerprint = FingerprintOf(s_recipient.der);
    std::string colons;
    // A colon goes before each pair but the first: 64 digits become 32 pairs with 31 colons, 95
    // characters.
    for (std::size_t i = 0; i < fingerprint.size(); i += 2) {
        colons += (i == 0 ? "" : ":") + fingerprint.substr(i, 2);
    }
    // toupper() is only defined for values of unsigned char, hence the parameter's type. Colons
    // pass through unchanged.
    std::transform(colons.begin(), colons.end(), colons.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string store = (m_work.path() / "bin" / kKnownRecipientsFileName).string();
    // The names and the serial number here are not those of the certificate, and the run below
    // must still be silent: the fingerprint alone decides. The dash is the unknown last valid day,
    // and the final column is the day of first use that the refusal quotes later.
    WriteFile(store, NamedSourceKey(folder + "/bank.cer", "/") + "\t" + colons +
                         "\tBanken\tBanken CA\t01\t-\t2024-05-06\n");

    ProcessResult run = RunProgram(m_program, {"--cert", "bank.cer", "source.bin", "same"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    fs::copy_file(s_renewed.der, folder + "/bank.cer", fs::copy_options::overwrite_existing);
    run = RunProgram(m_program, {"--cert", "bank.cer", "source.bin", "changed"}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("has changed"), std::string::npos) << run.err;
    // The date comes from the entry written by hand, which shows that its other columns are read
    // and not just the fingerprint.
    EXPECT_NE(run.err.find("first used 2024-05-06"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder + "/changed"));
}

// Every spelling of one file is one source: a changed certificate is noticed
// whichever way the file was named.
TEST_F(KnownRecipientProgram, SpellingsOfOneFileAreOneSource)
{
    const std::string run = Folder("run");
    const std::string w = Folder("w");
    fs::create_directory_symlink(w, m_work.path() / "link-w");
    WriteFile(run + "/source.bin", "plain");
    fs::copy_file(s_recipient.der, w + "/bank.cer");
    // Remembered through a relative path, while the spellings tried later include an absolute one
    // and one through a linked folder.
    ProcessResult first =
        RunProgram(m_program, {"--cert", "../w/bank.cer", "source.bin", "first"}, run);
    ASSERT_EQ(first.status, 0) << first.err;

    fs::copy_file(s_renewed.der, w + "/bank.cer", fs::copy_options::overwrite_existing);
    // In turn: the absolute path, a folder that is a symbolic link, a doubled slash with a dot,
    // and a detour through another folder. Comparing the text of the paths would miss each of
    // them.
    const std::string spellings[] = {w + "/bank.cer", "../link-w/bank.cer", "..//w/./bank.cer",
                                     "../run/../w/bank.cer"};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        const ProcessResult again =
            RunProgram(m_program, {"--cert", spelling, "source.bin", "again"}, run);
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find("has changed"), std::string::npos) << again.err;
        // As no round creates its output, the same name can be used for the next spelling without
        // --force.
        EXPECT_FALSE(fs::exists(run + "/again"));
    }
    // Had one spelling been taken for a new source, its run would have gone through and added a
    // second entry.
    EXPECT_EQ(Known().size(), 1u);
}

// The administrator's pin: read from the defaults beside a program that its
// user may not write (an installed one), never from the user's own settings.
struct PinCase {
    const char* name;
    bool pinTheRecipient;  // else the renewed certificate is pinned
    const char* separator; // between the pin's bytes
    bool inUserFile;       // the user's own file tries to pin instead
    int status;
};

void PrintTo(const PinCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdministratorPin : public KnownRecipientProgram,
                         public testing::WithParamInterface<PinCase> {};

// fingerprint written as pairs of upper-case digits with separator between.
std::string Written(const std::string& fingerprint, const std::string& separator)
{
    // Takes the digits two at a time and so needs an even number of them. 3f2a becomes 3F:2A with
    // a colon and 3F2A with an empty separator.
    std::string out;
    for (std::size_t i = 0; i < fingerprint.size(); i += 2) {
        if (i != 0)
            out += separator;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(fingerprint[i])));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(fingerprint[i + 1])));
    }
    return out;
}

TEST_P(AdministratorPin, DecidesForEveryoneWithoutAQuestion)
{
    if (::geteuid() != 0) {
        GTEST_SKIP()
            << "a file of defaults counts only when it is root's; the test makes it as root";
    }
    const PinCase& c = GetParam();
    // Installed: a folder its user may not write, holding the defaults.
    const fs::path installed = m_work.path() / "installed";
    // A second copy apart from the one made by SetUp(), because here the folder's owner and
    // permissions matter and the defaults lie beside the program.
    const std::string program = InstallProgram(installed);
    const std::string home = Folder("home");
    const std::string folder = Folder("run");
    WriteFile(folder + "/source.bin", "plain");
    // The run below uses s_recipient in each case, so pinning the renewed certificate makes the
    // one on offer the wrong one.
    const std::string pinned = FingerprintOf(c.pinTheRecipient ? s_recipient.der : s_renewed.der);
    const std::string pinLine =
        "[System]\nRecipientFingerprint=" + Written(pinned, c.separator) + "\n";
    // This is where the settings are looked for when XDG_CONFIG_HOME is empty: .config under HOME,
    // which the command below sets to this folder.
    const std::string userSettings = home + "/.config/parcelock/Parcelock.INI";
    if (c.inUserFile) {
        fs::create_directories(home + "/.config/parcelock");
        WriteFile(userSettings, pinLine);
    } else {
        WriteFile((installed / "Parcelock.INI").string(), pinLine);
    }

    // As root, the run is nobody's, for whom the program's folder is not writable.
    const bool root = ::geteuid() == 0;
    // The run's user must be able to pass through these folders to reach the program and the
    // certificate; temporary folders are often closed to everyone but their owner.
    for (const std::string& path :
         {m_work.path().string(), s_shared->path().string(), (s_shared->path() / "keys").string()})
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    // The folder belongs to root, so 0755 already keeps the unprivileged user from writing to it,
    // and that is what makes its defaults count.
    ASSERT_EQ(::chmod(installed.c_str(), root ? 0755 : 0555), 0);
    if (root) {
        // The run has to create out in its folder and may keep its own files under its home, so
        // both are handed over with what they hold. This includes the settings file written above,
        // which must really be the user's own.
        ASSERT_EQ(test::RunShell("chown -R nobody: " + test::ShellQuote(home) + " " +
                                 test::ShellQuote(folder))
                      .status,
                  0);
    }
    // Clearing the groups matters: without it the process would keep root's supplementary groups,
    // and with them rights an ordinary user lacks.
    const std::string user = root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    // Emptying the XDG variables makes the program fall back to places under HOME, so settings
    // from the tester's own environment cannot influence the result.
    const test::CommandResult run = test::RunShell(
        "cd " + test::ShellQuote(folder) + " && " + user + "env HOME=" + test::ShellQuote(home) +
        " XDG_CONFIG_HOME= XDG_STATE_HOME= " + test::ShellQuote(program) + " --cert " +
        test::ShellQuote(s_recipient.der) + " source.bin out 2>&1");
    ::chmod(installed.c_str(), 0755);

    EXPECT_EQ(run.status, c.status) << run.output;
    // The output must be there exactly when success is expected; a refusal has to come before the
    // file is created.
    EXPECT_EQ(fs::exists(folder + "/out"), c.status == 0);
    if (c.status != 0) {
        ExpectPrefixedLines(run.output);
        // The message has to say who decided, which certificate is demanded and which file says
        // so, since the user cannot change that file and must know what to ask for.
        EXPECT_NE(run.output.find("administrator"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(GroupedFingerprint(pinned)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find((installed / "Parcelock.INI").string()), std::string::npos);
    } else {
        EXPECT_EQ(run.output, "");
    }
}

// The first two rows show that colons and blanks in a pin are ignored, the third that bare digits
// work too. In the last row the user's file pins the other certificate; had it been heeded, the
// run would have ended with 1 and not 0.
const PinCase kPinCases[] = {
    {"MatchesWithColons", true, ":", false, 0},
    {"MatchesWithBlanks", true, " ", false, 0},
    {"OtherCertificateRefused", false, "", false, 1},
    {"UsersOwnFileCannotPin", false, ":", true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, AdministratorPin, testing::ValuesIn(kPinCases),
                         [](const testing::TestParamInfo<PinCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock
