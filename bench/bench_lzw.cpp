// Plovik's LZW path against ncompress (compress, uncompress), whole process
// against whole process on the same bytes, in pairs: A B A B ..., each row's
// ratio taken pair by pair, so that a machine whose speed drifts during the
// run still gives a fair ratio.
//
//   bench_lzw PLOVIK_CLI [MB [PAIRS [WORKDIR]]]     default 64 MB, 5 pairs
//
// Inputs: MB of real text (the plain-text files below /usr/include and
// /usr/share/doc, in name order) and MB of executables (ELF files below
// /usr/bin and /usr/lib), generated data where the system has too few.
// Rows:
//   LZW encode      plovik-cli add --mode text|binary  vs  compress -b12 -c,
//                   and again vs compress -c (16-bit codes, the default)
//   open            plovik-cli list (decodes every subfile)  vs  uncompress -c
//   open + extract  plovik-cli extract (decodes twice)  vs  uncompress -c
//   crafted stream  plovik-cli list of a 1 MB LZW stream that keeps every
//                   entry but one a prefix (each allocation the worst case)
//                   vs a real archive of about the same size
//   peak memory     plovik-cli list and cat of an archive of about 1 GB
// Each row prints the medians of CPU time (user + system) and wall time,
// MB/s of host bytes, the peak resident size, and the median ratios A/B.
#include <dirent.h>
#include <fcntl.h>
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
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Run {
    double wall = 0, cpu = 0;
    long peak_kb = 0;
    bool ok = false;
};

// One command, its standard input and output redirected to files.
Run Exec(const std::vector<std::string> &argv, const std::string &in, const std::string &out) {
    Run r;
    fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0)
            _exit(127);
        std::vector<char *> args;
        for (const auto &s : argv)
            args.push_back(const_cast<char *>(s.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0)
        return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    r.peak_kb = ru.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

struct Cmd {
    Cmd(std::vector<std::string> a, std::string i = "/dev/null", std::string o = "/dev/null", std::string b = "")
        : argv(std::move(a)), in(std::move(i)), out(std::move(o)), before(std::move(b)) {}
    std::vector<std::string> argv;
    std::string in, out;
    std::string before;  // a file removed before each run
};

Run Do(const Cmd &c) {
    if (!c.before.empty())
        unlink(c.before.c_str());
    return Exec(c.argv, c.in, c.out);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int g_pairs = 5;

// A against B in pairs after one warm-up each; mb is the host data both
// handle (for MB/s).
void Row(const char *what, const Cmd &a, const Cmd &b, double mb) {
    Do(a);
    Do(b);
    std::vector<double> aw, ac, bw, bc, rw, rc;
    long apeak = 0, bpeak = 0;
    bool ok = true;
    for (int i = 0; i < g_pairs; ++i) {
        Run x = Do(a), y = Do(b);
        ok = ok && x.ok && y.ok;
        aw.push_back(x.wall), ac.push_back(x.cpu), bw.push_back(y.wall), bc.push_back(y.cpu);
        rw.push_back(x.wall / y.wall), rc.push_back(y.cpu > 0 ? x.cpu / y.cpu : 0);
        apeak = std::max(apeak, x.peak_kb), bpeak = std::max(bpeak, y.peak_kb);
    }
    if (!ok) {
        printf("%-34s FAILED\n", what);
        return;
    }
    double mac = Median(ac), mbc = Median(bc);
    printf("%-34s A %6.3f s cpu %6.1f MB/s %5.1f MiB | B %6.3f s cpu %6.1f MB/s %5.1f MiB | A/B cpu %.2f wall %.2f"
           " -> %.2fx\n",
           what, mac, mb / mac, apeak / 1024.0, mbc, mb / mbc, bpeak / 1024.0, Median(rc), Median(rw),
           1 / Median(rc));
}

// Peak memory of one command (the largest of a few runs).
void Peak(const char *what, const Cmd &c, double mb) {
    long peak = 0;
    double cpu = 1e9;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        Run r = Do(c);
        ok = ok && r.ok;
        peak = std::max(peak, r.peak_kb);
        cpu = std::min(cpu, r.cpu);
    }
    if (!ok)
        printf("%-34s FAILED\n", what);
    else
        printf("%-34s %6.3f s cpu %7.1f MB/s  peak %.1f MiB\n", what, cpu, mb / cpu, peak / 1024.0);
}

bool PlainText(const std::vector<char> &b) {
    if (b.empty())
        return false;
    for (size_t i = 0; i < b.size() && i < 4096; ++i) {
        unsigned char c = (unsigned char)b[i];
        if (!(c == 9 || c == 10 || c == 13 || (c >= 32 && c < 127)))
            return false;
    }
    return true;
}

bool Elf(const std::vector<char> &b) { return b.size() > 4 && memcmp(b.data(), "\177ELF", 4) == 0; }

// Files below the roots, depth first in name order, whose first bytes pass
// keep, concatenated up to bytes; generated data fills what is missing.
void Gather(const std::vector<std::string> &roots, bool (*keep)(const std::vector<char> &), size_t bytes,
            const std::string &out, bool text) {
    FILE *o = fopen(out.c_str(), "wb");
    size_t n = 0;
    std::vector<std::string> stack(roots.rbegin(), roots.rend());
    while (!stack.empty() && n < bytes) {
        std::string p = stack.back();
        stack.pop_back();
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            std::vector<std::string> names;
            if (DIR *d = opendir(p.c_str())) {
                while (dirent *e = readdir(d))
                    if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                        names.push_back(p + "/" + e->d_name);
                closedir(d);
            }
            std::sort(names.rbegin(), names.rend());
            stack.insert(stack.end(), names.begin(), names.end());
            continue;
        }
        if (!S_ISREG(st.st_mode) || st.st_size == 0 || st.st_size > (64 << 20) ||
            (p.size() > 3 && p.compare(p.size() - 3, 3, ".gz") == 0))
            continue;
        FILE *f = fopen(p.c_str(), "rb");
        if (!f)
            continue;
        std::vector<char> b((size_t)st.st_size);
        b.resize(fread(b.data(), 1, b.size(), f));
        fclose(f);
        if (!keep(b))
            continue;
        size_t k = std::min(b.size(), bytes - n);
        fwrite(b.data(), 1, k, o);
        n += k;
    }
    std::mt19937 rng(1047);
    std::string fill;
    while (n < bytes) {
        fill.clear();
        for (int i = 0; i < 4096; ++i)
            fill += text ? (i % 60 == 59 ? '\n' : (char)('a' + rng() % 26)) : (char)(rng() % 16 ? rng() % 8 : rng());
        size_t k = std::min(fill.size(), bytes - n);
        fwrite(fill.data(), 1, k, o);
        n += k;
    }
    fclose(o);
}

void Write(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

long Size(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// A subfile header (LZW, record format V, record length 65535) and a code
// stream of about bytes: the codes X, 257, ..., 4095 make every entry above
// 256 the prefix of the next, then 4094 over and over recycles 4095, the one
// childless entry, which every allocation must find after passing all the
// others; two record ends close it.
std::string Crafted(size_t bytes) {
    static const unsigned char hdr[38] = {
        0x7A, 0xC3, 0xC6, 0xC6, 0x40, 0x40, 0x40, 0x40, 1,    0,    0xC3, 0xD9, 0xC1, 0xC6, 0xE3, 0xC5,
        0xC4, 0x40, 0xE2, 0xE3, 0xD9, 0xC5, 0xC1, 0xD4, 0x40, 0x40, 0xC1, 0xF1, 0xFF, 0xFF, 0x21, 0x01,
        0x01, 0x00, 0x00, 0x00, 0xE5, 0x00};
    std::vector<unsigned> codes = {0xE7 + 1};
    for (unsigned c = 257; c < 4096; ++c)
        codes.push_back(c);
    while (codes.size() * 3 / 2 < bytes)
        codes.push_back(4094);
    codes.push_back(0);
    codes.push_back(0);
    std::string s(reinterpret_cast<const char *>(hdr), sizeof hdr);
    for (size_t i = 0; i < codes.size(); i += 2) {
        unsigned a = codes[i], b = i + 1 < codes.size() ? codes[i + 1] : 0;
        s += (char)(a >> 4);
        s += (char)((a & 15) << 4 | b >> 8);
        if (i + 1 < codes.size())
            s += (char)(b & 0xFF);
    }
    s.resize((s.size() + 79) / 80 * 80, '\0');
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bench_lzw PLOVIK_CLI [MB [PAIRS [WORKDIR]]]\n");
        return 2;
    }
    const std::string cli = argv[1];
    size_t mb = argc > 2 ? strtoul(argv[2], nullptr, 10) : 64;
    g_pairs = argc > 3 ? atoi(argv[3]) : 5;
    const char *tmp = getenv("TMPDIR");
    std::string w = argc > 4 ? argv[4] : std::string(tmp && *tmp ? tmp : "/tmp");
    w += "/plovik-bench-XXXXXX";
    if (!mkdtemp(&w[0])) {
        perror("mkdtemp");
        return 1;
    }
    const std::string text = w + "/text", bin = w + "/binary";
    Gather({"/usr/include", "/usr/share/doc"}, PlainText, mb << 20, text, true);
    Gather({"/usr/bin", "/usr/lib"}, Elf, mb << 20, bin, false);
    const double m = (double)(mb << 20) / 1e6;
    printf("inputs: %.1f MB of text, %.1f MB of executables; %d pairs per row, medians; A is Plovik\n", m, m,
           g_pairs);

    struct Kind {
        const char *name, *mode;
        std::string host, arc, z;
    } kinds[] = {{"text", "text", text, w + "/t.vmarc", w + "/t.Z"}, {"binary", "binary", bin, w + "/b.vmarc", w + "/b.Z"}};
    const std::string scratch = w + "/scratch.vmarc", out = w + "/out";
    mkdir((w + "/x").c_str(), 0755);
    for (auto &k : kinds) {
        Cmd add{{cli, "add", "--mode", k.mode, scratch, k.host}, "/dev/null", "/dev/null", scratch};
        Row((std::string("LZW encode ") + k.name + " vs compress -b12").c_str(), add,
            Cmd{{"compress", "-b12", "-c"}, k.host, out}, m);
        Row((std::string("LZW encode ") + k.name + " vs compress -b16").c_str(), add,
            Cmd{{"compress", "-c"}, k.host, out}, m);
        Do(Cmd{{cli, "add", "--mode", k.mode, k.arc, k.host}, "/dev/null", "/dev/null", k.arc});
        Do(Cmd{{"compress", "-c"}, k.host, k.z});
        printf("  sizes: archive %.1f MB, .Z (16-bit) %.1f MB\n", Size(k.arc) / 1e6, Size(k.z) / 1e6);
    }
    for (auto &k : kinds) {
        Cmd unc{{"uncompress", "-c"}, k.z, out};
        Row((std::string("open (list) ") + k.name + " vs uncompress").c_str(), Cmd{{cli, "list", k.arc}}, unc, m);
        Row((std::string("open + extract ") + k.name + " vs uncompress").c_str(),
            Cmd{{cli, "extract", "-q", "--overwrite", "--mode", k.mode, "-C", w + "/x", k.arc}}, unc, m);
    }

    // The crafted stream against a real archive of about its size.
    const std::string crafted = w + "/crafted.vmarc", real = w + "/real.vmarc", part = w + "/part";
    Write(crafted, Crafted(1 << 20));
    {
        FILE *f = fopen(text.c_str(), "rb"), *o = fopen(part.c_str(), "wb");
        std::vector<char> b(3 << 20);
        fwrite(b.data(), 1, fread(b.data(), 1, b.size(), f), o);
        fclose(f);
        fclose(o);
    }
    Do(Cmd{{cli, "add", "--mode", "text", real, part}, "/dev/null", "/dev/null", real});
    double cm = Size(crafted) / 1e6, rm = Size(real) / 1e6;
    printf("crafted stream %.2f MB, real archive %.2f MB (MB/s below in archive bytes)\n", cm, rm);
    Row("list crafted vs list real", Cmd{{cli, "list", crafted}}, Cmd{{cli, "list", real}}, cm);
    printf("  (A/B per MB: multiply the ratio by %.2f)\n", rm / cm);

    // Peak memory on about a gigabyte: the binary archive again and again.
    const std::string big = w + "/big.vmarc";
    {
        FILE *o = fopen(big.c_str(), "wb"), *f = fopen(kinds[1].arc.c_str(), "rb");
        std::vector<char> b((size_t)Size(kinds[1].arc));
        b.resize(fread(b.data(), 1, b.size(), f));
        fclose(f);
        size_t n = 0;
        while (n < (1000u << 20) && !b.empty()) {
            fwrite(b.data(), 1, b.size(), o);
            n += b.size();
        }
        fclose(o);
    }
    double gm = Size(big) / 1e6;
    printf("peak memory on a %.0f MB archive (MB/s of archive bytes):\n", gm);
    Peak("  plovik-cli list", Cmd{{cli, "list", big}}, gm);
    Peak("  plovik-cli cat (every subfile)", Cmd{{cli, "cat", "--mode", "binary", big, "*.*"}}, gm);

    for (const std::string &p : {text, bin, kinds[0].arc, kinds[1].arc, kinds[0].z, kinds[1].z, scratch, out, crafted,
                                 real, part, big})
        unlink(p.c_str());
    if (DIR *d = opendir((w + "/x").c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                unlink((w + "/x/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir((w + "/x").c_str());
    rmdir(w.c_str());
    return 0;
}
