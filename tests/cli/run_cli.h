// Runs the built plovik-cli for the CLI tests: arguments, folder and extra
// environment in, exit status, standard output and standard error out.
#ifndef PLOVIK_TEST_RUN_CLI_H
#define PLOVIK_TEST_RUN_CLI_H

#include "archive_builder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Result {
    int status;
    std::string out, err;
};

// Text written with "\n" as extracting writes it by default: lines ending
// in CR LF on Windows, in LF elsewhere.
inline std::string NativeLines(const std::string &lf) {
#ifdef _WIN32
    std::string s;
    for (char c : lf) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
#else
    return lf;
#endif
}

// A path as a JSON string holds it, between the quotes: Windows paths have
// backslashes, which JSON doubles (as it does quotes).
inline std::string Json(const std::string &text) {
    std::string s;
    for (char c : text) {
        if (c == '\\' || c == '"')
            s += '\\';
        s += c;
    }
    return s;
}

// The system's reason when a path leads through a file as if it were a
// folder: POSIX says so; Windows finds no such path.
inline std::string ThroughAFile() {
#ifdef _WIN32
    return "No such file or directory";
#else
    return "Not a directory";
#endif
}

// The environment under which plovik-cli takes host text as ISO 8859-1 by
// default: a locale of that code set.  Empty on Windows, where host text is
// UTF-8 whatever the locale.
inline std::vector<std::pair<std::string, std::string>> Latin1Locale() {
#ifdef _WIN32
    return {};
#else
    return {{"LC_ALL", "en_US.ISO-8859-1"}};
#endif
}

#ifdef _WIN32
inline std::wstring Wide(const std::string &s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
inline std::wstring Quoted(const std::wstring &arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring q = L"\"";
    for (size_t i = 0;; ++i) {
        size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++slashes;
        }
        if (i == arg.size()) {
            q.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            q.append(slashes * 2 + 1, L'\\');
        else
            q.append(slashes, L'\\');
        q += arg[i];
    }
    return q + L"\"";
}

// The built plovik-cli.exe, found from this program's own place in the
// build folder (tests/cli beside src/cli): the path CMake knows is the
// build machine's, which under Wine is not a Windows path.
inline std::wstring CliProgram() {
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring dir(self, n);
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + L"..\\..\\src\\cli\\plovik-cli.exe";
}

// Starts plovik-cli with the arguments in the folder cwd (the test's own
// when empty), standard input from NUL, standard output and error into the
// files out and err, with the environment variables env added and with the
// process creation flags given: CreateProcess, the Windows way of starting
// a program.  False when it did not start.
inline bool StartCli(const std::vector<std::string> &args, const std::string &cwd,
                     const std::vector<std::pair<std::string, std::string>> &env, const std::string &out,
                     const std::string &err, DWORD flags, PROCESS_INFORMATION &pi) {
    const std::wstring program = CliProgram();
    std::wstring cmd = Quoted(program);
    for (const std::string &a : args)
        cmd += L" " + Quoted(Wide(a));
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, share, &sa, OPEN_EXISTING, 0, nullptr);
    HANDLE o = CreateFileW(Wide(out).c_str(), GENERIC_WRITE, share, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE e = CreateFileW(Wide(err).c_str(), GENERIC_WRITE, share, &sa, CREATE_ALWAYS, 0, nullptr);
    // The environment: this process's, with env's variables set.
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    if (wchar_t *block = GetEnvironmentStringsW()) {
        for (const wchar_t *p = block; *p; p += wcslen(p) + 1) {
            const std::wstring entry = p;
            const size_t eq = entry.find(L'=', 1);
            vars.emplace_back(entry.substr(0, eq), eq == std::wstring::npos ? L"" : entry.substr(eq + 1));
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto &kv : env) {
        const std::wstring name = Wide(kv.first);
        bool set = false;
        for (auto &v : vars)
            if (_wcsicmp(v.first.c_str(), name.c_str()) == 0) {
                v.second = Wide(kv.second);
                set = true;
            }
        if (!set)
            vars.emplace_back(name, Wide(kv.second));
    }
    std::wstring block;
    for (const auto &v : vars)
        block += v.first + L"=" + v.second + L'\0';
    block += L'\0';
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = o;
    si.hStdError = e;
    const std::wstring dir = Wide(cwd);
    const BOOL started = CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | flags, &block[0],
                                        cwd.empty() ? nullptr : dir.c_str(), &si, &pi);
    CloseHandle(in);
    CloseHandle(o);
    CloseHandle(e);
    return started;
}

// The exit status of a process started, once it has ended.
inline int WaitCli(PROCESS_INFORMATION &pi) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    pi = {};
    return int(code);
}

// Runs plovik-cli with the arguments in the folder cwd (the test's own when
// empty), standard input from NUL, with the environment variables env
// added.
inline Result RunCli(std::vector<std::string> args, const std::string &cwd = "",
                     const std::vector<std::pair<std::string, std::string>> &env = {}) {
    testsupport::TempDir io;
    const std::string out = io.file("out"), err = io.file("err");
    PROCESS_INFORMATION pi = {};
    if (!StartCli(args, cwd, env, out, err, 0, pi))
        return {127, "", "CreateProcess failed"};
    const int status = WaitCli(pi);
    return {status, testsupport::ReadFile(out), testsupport::ReadFile(err)};
}

// plovik-cli processes started held and let go together by Go(), so that
// they run at the same moment: each is made suspended and then resumed.
class CliGroup {
public:
    CliGroup() = default;
    CliGroup(const CliGroup &) = delete;
    CliGroup &operator=(const CliGroup &) = delete;
    ~CliGroup() {
        Go();
        for (size_t i = 0; i < procs_.size(); ++i)
            Wait(i);
    }
    // Starts one with standard output and error into the files out and
    // err; its number for Wait.
    size_t Start(const std::vector<std::string> &args, const std::string &out, const std::string &err) {
        PROCESS_INFORMATION pi = {};
        if (!StartCli(args, "", {}, out, err, CREATE_SUSPENDED, pi))
            pi = {};
        procs_.push_back(pi);
        return procs_.size() - 1;
    }
    void Go() {
        for (auto &pi : procs_)
            if (pi.hThread)
                ResumeThread(pi.hThread);  // (one running already stays so)
    }
    // Its exit status (127 when it did not start); the group is let go
    // first.
    int Wait(size_t i) {
        Go();
        return procs_[i].hProcess ? WaitCli(procs_[i]) : 127;
    }

private:
    std::vector<PROCESS_INFORMATION> procs_;
};
#else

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

// plovik-cli processes started held and let go together by Go(), so that
// they run at the same moment: each waits for the end of a pipe that Go
// closes.
class CliGroup {
public:
    CliGroup() {
        if (pipe(go_) != 0)
            go_[0] = go_[1] = -1;
        for (int fd : go_)
            if (fd >= 0)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    CliGroup(const CliGroup &) = delete;
    CliGroup &operator=(const CliGroup &) = delete;
    ~CliGroup() {
        for (size_t i = 0; i < pids_.size(); ++i)
            Wait(i);
    }
    // Starts one with standard output and error into the files out and
    // err; its number for Wait.
    size_t Start(std::vector<std::string> args, const std::string &out, const std::string &err) {
        std::vector<char *> argv = Argv(args);
        const pid_t pid = go_[0] < 0 ? -1 : fork();
        if (pid == 0) {
            int in = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || o < 0 || e < 0)
                _exit(126);
            close(go_[1]);
            for (char c;;) {
                const ssize_t n = read(go_[0], &c, 1);
                if (n == 0 || (n < 0 && errno != EINTR))
                    break;
            }
            setenv("LC_ALL", "C.UTF-8", 1);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            execv(PLOVIK_CLI, argv.data());
            _exit(127);
        }
        pids_.push_back(pid);
        return pids_.size() - 1;
    }
    void Go() {
        for (int &fd : go_)
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
    }
    // Its exit status (127 when it did not start); the group is let go
    // first.
    int Wait(size_t i) {
        Go();
        if (pids_[i] <= 0)
            return 127;
        int st = 0;
        waitpid(pids_[i], &st, 0);
        pids_[i] = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

private:
    int go_[2] = {-1, -1};
    std::vector<pid_t> pids_;
};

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
#endif

}  // namespace

#endif
