// Throughput and peak memory of Plovik's LZW path, side by side with
// ncompress (the classic compress/uncompress) on the same bytes.
//
//   bench_lzw [MB] [WORKDIR]      default 64 MB in $TMPDIR or /tmp
//
// For a text and a binary input of MB megabytes each it measures, every step
// in a child process of its own so that its peak memory (maximum resident
// set) is its own:
//   vma_add      LZW encoding of the host file (MB/s of host bytes)
//   vma_commit   writing the archive, against `cp` of the archive
//   vma_open     opening, which decodes every subfile once
//   vma_extract  text (or binary) extraction to a host file
//   compress / uncompress on the same host bytes
// Each row gives wall-clock and CPU time (user + system) with their MB/s;
// on a busy machine the CPU figures are the steadier ones.
// Text is generated from a fixed seed; binary is the concatenation of the
// system's shared libraries (the same on every Debian 12 machine), or
// generated data where they are missing.
#include "vmarc.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Result {
    double seconds = 0;  // wall clock
    double cpu = 0;      // user + system time of the child
    long peak_kb = 0;
    bool ok = false;
};

// Runs fn in a child process; its time and peak memory.
Result Measure(const std::function<int()> &fn) {
    Result r;
    fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    struct rusage ru;
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peak_kb = ru.ru_maxrss;
    r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Runs a command line with stdin/stdout redirected to files.
Result Command(const std::vector<std::string> &argv, const std::string &in, const std::string &out) {
    return Measure([&]() -> int {
        if (!freopen(in.c_str(), "rb", stdin) || !freopen(out.c_str(), "wb", stdout))
            return 127;
        std::vector<char *> args;
        for (const auto &s : argv)
            args.push_back(const_cast<char *>(s.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        return 127;
    });
}

// Whole lines, at least bytes of them; returns the size.
size_t MakeText(const std::string &path, size_t bytes) {
    static const char *const words[] = {
        "address", "command", "parse", "upper", "arg", "say", "if", "then", "do", "end", "else", "call",
        "return", "exit", "queue", "pull", "signal", "on", "error", "rc", "'LISTFILE'", "'EXECIO'",
        "'STATE'", "disk", "file", "record", "/*", "*/", "=", "+", "1", "0", "trace", "off", "line",
        "select", "when", "otherwise", "interpret", "drop", "words", "word", "substr", "strip", "left"};
    std::mt19937 rng(20226);
    std::string buf;
    FILE *f = fopen(path.c_str(), "wb");
    size_t written = 0;
    while (written < bytes) {
        buf.clear();
        for (int line = 0; line < 1000; ++line) {
            buf.append(rng() % 4 * 2, ' ');
            int n = 2 + rng() % 10;
            for (int w = 0; w < n; ++w) {
                buf += words[rng() % (sizeof words / sizeof *words)];
                buf += ' ';
            }
            buf.back() = '\n';
        }
        fwrite(buf.data(), 1, buf.size(), f);
        written += buf.size();
    }
    fclose(f);
    return written;
}

void MakeBinary(const std::string &path, size_t bytes) {
    FILE *out = fopen(path.c_str(), "wb");
    size_t written = 0;
    std::vector<std::string> libs;
    const char *dir = "/usr/lib/x86_64-linux-gnu";
    if (DIR *d = opendir(dir)) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.find(".so") != std::string::npos)
                libs.push_back(std::string(dir) + "/" + n);
        }
        closedir(d);
    }
    std::sort(libs.begin(), libs.end());
    std::vector<char> buf(1 << 16);
    for (const auto &lib : libs) {
        struct stat st;
        if (written >= bytes || stat(lib.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        FILE *in = fopen(lib.c_str(), "rb");
        if (!in)
            continue;
        size_t n;
        while (written < bytes && (n = fread(buf.data(), 1, std::min(buf.size(), bytes - written), in)) > 0) {
            fwrite(buf.data(), 1, n, out);
            written += n;
        }
        fclose(in);
    }
    std::mt19937 rng(1047);
    while (written < bytes) {  // not enough libraries: structured random data
        for (auto &c : buf)
            c = static_cast<char>(rng() % 16 == 0 ? rng() : rng() % 8);
        size_t n = std::min(buf.size(), bytes - written);
        fwrite(buf.data(), 1, n, out);
        written += n;
    }
    fclose(out);
}

long FileSize(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

void Row(const char *what, const Result &r, double mb) {
    if (!r.ok)
        printf("  %-28s FAILED\n", what);
    else
        printf("  %-28s %7.2f s %8.1f MB/s   cpu %6.2f s %8.1f MB/s %7.1f MB peak\n", what, r.seconds,
               mb / r.seconds, r.cpu, r.cpu > 0 ? mb / r.cpu : 0.0, r.peak_kb / 1024.0);
}

void Run(const std::string &work, const char *kind, bool text, size_t bytes) {
    std::string host = work + "/host." + kind, arc = work + "/bench." + kind + ".vmarc";
    std::string out = work + "/out." + kind, z = work + "/host." + kind + ".Z";
    if (text)
        bytes = MakeText(host, bytes);
    else
        MakeBinary(host, bytes);
    remove(arc.c_str());
    double mb = bytes / 1e6;
    printf("%s input: %.1f MB\n", kind, mb);

    // Encoding and commit in one child, timed separately inside it; the
    // commit is measured again alone below.
    Result add = Measure([&] {
        vma_archive *a;
        if (vma_open(arc.c_str(), &a) != VMA_OK)
            return 1;
        vma_new(a, nullptr);
        vma_setmethod(a, "LZW");
        vma_setmode(a, text ? VMA_MODE_TEXT : VMA_MODE_BINARY);
        int rc = vma_add(a, host.c_str());
        if (rc == VMA_OK)
            rc = vma_commit(a);
        vma_close(a);
        return rc;
    });
    Row("vma_add + vma_commit", add, mb);
    Result add_only = Measure([&] {
        std::string tmp = arc + ".addonly";
        vma_archive *a;
        if (vma_open(tmp.c_str(), &a) != VMA_OK)
            return 1;
        vma_new(a, nullptr);
        vma_setmethod(a, "LZW");
        vma_setmode(a, text ? VMA_MODE_TEXT : VMA_MODE_BINARY);
        int rc = vma_add(a, host.c_str());
        vma_close(a);  // discards the temporary file
        return rc;
    });
    Row("vma_add (LZW encode)", add_only, mb);
    Result comp = Command({"compress", "-c"}, host, z);
    Row("compress", comp, mb);
    long asize = FileSize(arc), zsize = FileSize(z);
    printf("  sizes: archive %.1f MB (%.1f%%), .Z %.1f MB (%.1f%%)\n", asize / 1e6, 100.0 * asize / bytes,
           zsize / 1e6, 100.0 * zsize / bytes);

    Result open = Measure([&] {
        vma_archive *a;
        int rc = vma_open(arc.c_str(), &a);
        vma_close(a);
        return rc;
    });
    Row("vma_open (full decode)", open, mb);
    // Opens the archive with its one subfile active, for a step on it.
    auto step = [&](const std::function<int(vma_archive *)> &fn) {
        return Measure([&] {
            vma_archive *a;
            int rc = vma_open(arc.c_str(), &a);
            if (rc != VMA_OK)
                return rc;
            subfile *r;
            vma_first(a, &r);
            rc = fn(a);
            vma_close(a);
            return rc;
        });
    };
    Result extract = step([&](vma_archive *a) {
        vma_setmode(a, text ? VMA_MODE_TEXT : VMA_MODE_BINARY);
        return vma_extract(a, out.c_str());
    });
    Row(text ? "open + vma_extract (text)" : "open + vma_extract (binary)", extract, mb);
    Result alone = extract;
    alone.seconds -= open.seconds;
    alone.cpu -= open.cpu;
    Row("  vma_extract alone (derived)", alone, mb);
    if (FileSize(out) != (long)bytes)
        printf("  !! extracted %ld bytes, expected %zu\n", FileSize(out), bytes);
    Result unc = Command({"uncompress", "-c"}, z, out + ".u");
    Row("uncompress", unc, mb);

    // Commit throughput: rename a name so the archive is dirty, then commit,
    // which copies all stored data; against cp of the same archive.
    Result commit = step([&](vma_archive *a) {
        vma_setname(a, "RENAMED", nullptr, nullptr);
        return vma_commit(a);
    });
    double amb = asize / 1e6;
    printf("  (commit figures in MB/s of archive bytes; they include the open that decodes it)\n");
    Row("open + vma_commit", commit, amb);
    Row("cp of the archive", Command({"cp", arc, out + ".cp"}, "/dev/null", "/dev/null"), amb);
    for (const std::string &p : {host, arc, out, z, out + ".u", out + ".cp"})
        remove(p.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    size_t mb = argc > 1 ? strtoul(argv[1], nullptr, 10) : 64;
    const char *tmp = getenv("TMPDIR");
    std::string work = argc > 2 ? argv[2] : std::string(tmp && *tmp ? tmp : "/tmp");
    work += "/plovik-bench-XXXXXX";
    if (!mkdtemp(&work[0])) {
        perror("mkdtemp");
        return 1;
    }
    Run(work, "text", true, mb << 20);
    Run(work, "binary", false, mb << 20);
    rmdir(work.c_str());
    return 0;
}
