// Two plovik-cli processes writing one archive at the same time: one writer
// at a time, and nothing one of them did is lost to the other.
#include "archive_builder.h"
#include "platform.h"
#include "run_cli.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string Random(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen());
    return s;
}

// Two adds of different files started together: both succeed and both files
// are in the archive afterwards, round after round, on an archive that
// exists and on one that both create.  Without the lock one of the two was
// lost in 21 of 50 rounds.
TEST(CliWriters, TwoAddsStartedTogetherBothLand) {
    TempDir d;
    const std::string one = d.file("one.bin"), two = d.file("two.bin"), base = d.file("base.txt");
    // Big enough that adding takes a while, so that the two overlap.
    WriteFile(one, Random(150000, 1));
    WriteFile(two, Random(150000, 2));
    WriteFile(base, "base\n");
    int lost = 0, failed = 0, told = 0;
    std::string errors;
    for (int round = 0; round < 50; ++round) {
        const std::string archive = d.file("a" + std::to_string(round) + ".vmarc");
        if (round % 2 == 0) {
            ASSERT_EQ(RunCli({"add", archive, base, "-q"}).status, 0);
        }
        CliGroup both;
        const size_t p1 = both.Start({"add", archive, one, "-q"}, d.file("p1.out"), d.file("p1.err"));
        const size_t p2 = both.Start({"add", archive, two, "-q"}, d.file("p2.out"), d.file("p2.err"));
        both.Go();
        const int s1 = both.Wait(p1), s2 = both.Wait(p2);
        const std::string listing = RunCli({"list", archive}).out;
        // A command that succeeded has its file in the archive.
        lost += (s1 == 0 && listing.find("ONE") == std::string::npos) +
                (s2 == 0 && listing.find("TWO") == std::string::npos);
        for (const std::string &err : {s1 ? ReadFile(d.file("p1.err")) : "", s2 ? ReadFile(d.file("p2.err")) : ""}) {
            if (err.empty())
                continue;
            ++failed;
            errors += err;
            // What Windows may say instead (README): a file another program
            // holds open cannot be replaced there, and two that start the
            // same new archive are told apart only by the check at commit.
            told += err.find(": commit failed: rc 36, rename failed...manual rename required") != std::string::npos ||
                    err.find(": changed on disk since it was opened; nothing written") != std::string::npos;
        }
    }
    EXPECT_EQ(lost, 0) << "commands that succeeded without their file landing";
#ifdef _WIN32
    if (failed && told == failed)
        GTEST_SKIP() << "this system cannot replace a file another process holds open, nor lock a folder (" << failed
                     << " commands failed safely, saying so)";
#endif
    EXPECT_EQ(failed, 0) << errors;
    // No temporary file is left in the folder.
    for (const std::string &name : d.list())
        EXPECT_NE(name[0], '.') << name;
}

// A delete made while a long add runs stays deleted after the add commits.
TEST(CliWriters, DeleteDuringALongAddStaysDeleted) {
    TempDir d;
    const std::string big = d.file("big.bin"), small = d.file("small.txt"), archive = d.file("a.vmarc");
    WriteFile(big, Random(8000000, 3));
    WriteFile(small, "small\n");
    ASSERT_EQ(RunCli({"add", archive, small, "-q"}).status, 0);
    CliGroup adding;
    const size_t adder = adding.Start({"add", archive, big, "-q", "--wait", "60"}, d.file("add.out"), d.file("add.err"));
    adding.Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Result del = RunCli({"delete", archive, "small.txt", "--wait", "60"});
    const int added = adding.Wait(adder);
    const std::string add_err = ReadFile(d.file("add.err"));
    EXPECT_EQ(del.status, 0) << del.err;
#ifdef _WIN32
    if (added != 0 && add_err.find(": commit failed: rc 36, rename failed...manual rename required") != std::string::npos)
        GTEST_SKIP() << "this system cannot replace a file another process holds open (the add failed safely, saying so)";
#endif
    EXPECT_EQ(added, 0) << add_err;
    const std::string listing = RunCli({"list", archive}).out;
    EXPECT_NE(listing.find("BIG"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("SMALL"), std::string::npos) << listing;
}

// Another writer that does not let go: the command fails after --wait,
// naming the archive and the program that holds it, and writes nothing;
// once it lets go, the command goes ahead.
TEST(CliWriters, AHeldArchiveIsNamedWithItsHolder) {
    TempDir d;
    const std::string archive = d.file("a.vmarc"), file = d.file("new.txt");
    WriteFile(file, "new\n");
    ASSERT_EQ(RunCli({"add", archive, file, "--name", "OLD.TXT", "-q"}).status, 0);
    const std::string before = ReadFile(archive);
    // Held as a writer holds it; the holder is named where the system
    // tells it (a second try here says what it tells).
    const int fd = vmi_open_read(archive.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(vmi_lock(fd, 0, nullptr), VMA_OK);
    const int again = vmi_open_read(archive.c_str());
    int64_t holder = -1;
    ASSERT_EQ(vmi_lock(again, 0, &holder), VMA_ELOCKED);
    vmi_close(again);
    const std::string who = holder ? " (process " + std::to_string(holder) + ", cli_tests)" : "";
    const std::string held = "plovik-cli: " + archive + ": is being changed by another program" + who +
                             "; nothing written (--wait SECONDS waits longer)\n";
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"add", archive, file, "--wait", "0"},
                                               {"delete", archive, "old.txt", "--wait", "0.2"},
                                               {"set", archive, "old.txt", "--time", "01:02:03", "--wait", "0"}}) {
        const Result r = RunCli(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, held) << args[0];
        EXPECT_EQ(ReadFile(archive), before) << args[0];
    }
    // Reading does not wait.
    EXPECT_EQ(RunCli({"list", archive}).status, 0);
    vmi_close(fd);
    EXPECT_EQ(RunCli({"add", archive, file, "--wait", "0", "-q"}).status, 0);
}

}  // namespace
