// Runs the built plovik-cli for the CLI tests: arguments, folder and extra
// environment in, exit status, standard output and standard error out.
#ifndef PLOVIK_TEST_RUN_CLI_H
#define PLOVIK_TEST_RUN_CLI_H

#include "archive_builder.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Result {
    int status;
    std::string out, err;
};

// The program and its arguments for execv; the strings stay args's.
inline std::vector<char *> Argv(std::vector<std::string> &args) {
    std::vector<char *> argv{const_cast<char *>(PLOVIK_CLI)};
    for (auto &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// Runs plovik-cli with the arguments in the folder cwd (the test's own when
// empty), stdin from /dev/null, with the environment variables env added.
inline Result RunCli(std::vector<std::string> args, const std::string &cwd = "",
              const std::vector<std::pair<std::string, std::string>> &env = {}) {
    testsupport::TempDir io;
    const std::string out = io.file("out"), err = io.file("err");
    std::vector<char *> argv = Argv(args);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0))
            _exit(126);
        setenv("LC_ALL", "C.UTF-8", 1);  // names on the command line and in output are UTF-8
        for (const auto &kv : env)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(PLOVIK_CLI, argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), testsupport::ReadFile(out), testsupport::ReadFile(err)};
}

// Runs plovik-cli with standard error on a terminal (a pseudo-terminal read
// here) and standard output to a file; err gets what the terminal showed.
inline Result RunCliOnTerminal(std::vector<std::string> args,
                        const std::vector<std::pair<std::string, std::string>> &env = {}) {
    testsupport::TempDir io;
    const std::string out = io.file("out");
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {-1, "", "openpty failed"};
    std::vector<char *> argv = Argv(args);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0)
            _exit(126);
        setenv("LC_ALL", "C.UTF-8", 1);
        for (const auto &kv : env)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        dup2(in, 0);
        dup2(o, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        execv(PLOVIK_CLI, argv.data());
        _exit(127);
    }
    close(slave);
    // Read while it runs, so that it never waits on a full terminal.
    std::string shown;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            shown.append(buf, static_cast<size_t>(n));
        else if (!(n < 0 && errno == EINTR))
            break;  // EIO once the program has closed its end
    }
    close(master);
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), testsupport::ReadFile(out), shown};
}

}  // namespace

#endif
