// Two plovik-cli processes writing one archive at the same time: one writer
// at a time, and nothing one of them did is lost to the other.
#include "archive_builder.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Starts plovik-cli with args once the pipe go sees its end (so that two of
// them start together), output to files named after tag in d.
pid_t Spawn(std::vector<std::string> args, const int go[2], const TempDir &d, const std::string &tag) {
    std::vector<char *> argv = Argv(args);
    const std::string out = d.file(tag + ".out"), err = d.file(tag + ".err");
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0)
            _exit(126);
        close(go[1]);
        char c;
        while (read(go[0], &c, 1) > 0) {
        }
        setenv("LC_ALL", "C.UTF-8", 1);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(PLOVIK_CLI, argv.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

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
    int lost = 0, failed = 0;
    std::string errors;
    for (int round = 0; round < 50; ++round) {
        const std::string archive = d.file("a" + std::to_string(round) + ".vmarc");
        if (round % 2 == 0) {
            ASSERT_EQ(RunCli({"add", archive, base, "-q"}).status, 0);
        }
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t p1 = Spawn({"add", archive, one, "-q"}, go, d, "p1");
        const pid_t p2 = Spawn({"add", archive, two, "-q"}, go, d, "p2");
        close(go[0]);
        close(go[1]);  // both go
        const int s1 = Wait(p1), s2 = Wait(p2);
        if (s1 != 0 || s2 != 0) {
            ++failed;
            errors += ReadFile(d.file("p1.err")) + ReadFile(d.file("p2.err"));
        }
        const std::string listing = RunCli({"list", archive}).out;
        if (listing.find("ONE") == std::string::npos || listing.find("TWO") == std::string::npos)
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "rounds that lost a file";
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
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t adder = Spawn({"add", archive, big, "-q", "--wait", "60"}, go, d, "add");
    close(go[0]);
    close(go[1]);
    struct timespec pause = {0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const Result del = RunCli({"delete", archive, "small.txt", "--wait", "60"});
    EXPECT_EQ(Wait(adder), 0) << ReadFile(d.file("add.err"));
    EXPECT_EQ(del.status, 0) << del.err;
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
    // Held as a writer holds it.
    const int fd = open(archive.c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const std::string held = "plovik-cli: " + archive + ": is being changed by another program (process " +
                             std::to_string(getpid()) + ", cli_tests); nothing written (--wait SECONDS waits longer)\n";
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
    close(fd);
    EXPECT_EQ(RunCli({"add", archive, file, "--wait", "0", "-q"}).status, 0);
}

}  // namespace
