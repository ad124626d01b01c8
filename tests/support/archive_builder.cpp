/*
 * Builds archive subfiles byte by byte for tests, along with the file, folder and generated-data
 * helpers the tests share. Header text fields are translated through the byte tables and padded,
 * and records are framed as ASIS data; Subfile joins a header with its data and pads the result,
 * while TextSubfile and BinarySubfile fill a default Header and follow the same path. File access
 * goes through the vmi_ platform calls, and a TempDir owns a folder that RemoveTree empties when
 * it is destroyed. Each generator draws from an mt19937 seeded by its caller, so the same seed
 * always gives the same bytes.
 */
#include "archive_builder.h"

#include "platform.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// Two 256-entry byte tables, one for each direction, indexed by the byte being translated.
extern const unsigned char vmi_e2a_tab[256];
extern const unsigned char vmi_a2e_tab[256];

namespace testsupport {

std::string Ebcdic(const std::string &ascii) {
    std::string r(ascii);
    // The cast to unsigned char makes bytes from 0x80 upward index 128..255 rather than a negative
    // slot; the output has the same length as the input.
    for (auto &c : r)
        c = static_cast<char>(vmi_a2e_tab[static_cast<unsigned char>(c)]);
    return r;
}

std::string Ascii(const std::string &ebcdic) {
    std::string r(ebcdic);
    for (auto &c : r)
        c = static_cast<char>(vmi_e2a_tab[static_cast<unsigned char>(c)]);
    return r;
}

// Writes the two low decimal digits of v as two nibbles, so 21 becomes 0x21 and 99 becomes 0x99;
// any hundreds digit is dropped, so 123 gives 0x23.
static char Bcd(int v) { return static_cast<char>(((v / 10) % 10) * 16 + v % 10); }

static std::string Padded(const std::string &s, size_t n) {
    // Truncates before translating, then pads to exactly n with 0x40 bytes; "PROFILE" with n 8
    // gives 7 translated bytes plus one pad byte.
    std::string r = Ebcdic(s.substr(0, n));
    r.resize(n, '\x40');
    return r;
}

std::string HeaderBytes(const Header &h) {
    std::string b = "\x7a\xc3\xc6\xc6\x40\x40\x40\x40";
    b.push_back(static_cast<char>(h.version));
    b.push_back(static_cast<char>(h.release));
    b += Padded(h.fn, 8);
    b += Padded(h.ft, 8);
    b += Padded(h.fm, 2);
    // Only the low 16 bits of lrecl go here, high byte first, so 80 gives 0x00 0x50; the extension
    // repeats the full 32 bits.
    b.push_back(static_cast<char>((h.lrecl >> 8) & 0xFF));
    b.push_back(static_cast<char>(h.lrecl & 0xFF));
    uint8_t flags = h.flags;
    if (h.year >= 2000)
        flags |= 0x20;
    if (h.extension)
        flags |= 0x01;
    // 2021 is stored as 0x21 with flag 0x20 set; 1999 is stored as 0x99 without it.
    b.push_back(Bcd(h.year >= 2000 ? h.year - 2000 : h.year - 1900));
    b.push_back(Bcd(h.month));
    b.push_back(Bcd(h.day));
    b.push_back(Bcd(h.hour));
    b.push_back(Bcd(h.minute));
    b.push_back(Bcd(h.second));
    // Any recfm other than 'F' is written as the second byte.
    b.push_back(h.recfm == 'F' ? '\xc6' : '\xe5');
    b.push_back(static_cast<char>(flags));
    if (h.extension) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<char>((h.lrecl >> shift) & 0xFF));
        b.append(8, '\0');
    }
    return b;
}

std::string AsisData(const std::vector<std::string> &records) {
    std::string d;
    for (const auto &r : records) {
        d.push_back(static_cast<char>((r.size() >> 8) & 0xFF));
        d.push_back(static_cast<char>(r.size() & 0xFF));
        d += r;
    }
    // The two zero bytes end the record list, so an empty list yields just these two bytes.
    d.append(2, '\0');
    return d;
}

std::string PackCodes(const std::vector<int> &codes) {
    std::string d;
    // Each pair of 12-bit codes becomes three bytes: 0x123 and 0x456 give 0x12 0x34 0x56, while a
    // lone last code 0xABC gives 0xAB 0xC0.
    for (size_t i = 0; i < codes.size(); i += 2) {
        int a = codes[i];
        d.push_back(static_cast<char>((a >> 4) & 0xFF));
        if (i + 1 < codes.size()) {
            int b = codes[i + 1];
            d.push_back(static_cast<char>(((a & 0x0F) << 4) | ((b >> 8) & 0x0F)));
            d.push_back(static_cast<char>(b & 0xFF));
        } else {
            d.push_back(static_cast<char>((a & 0x0F) << 4));
        }
    }
    return d;
}

std::string Subfile(const Header &h, const std::string &data, bool pad) {
    std::string s = HeaderBytes(h) + data;
    // A default 38-byte header with 20 data bytes makes 58 bytes, so 22 zeros bring it to 80; a
    // size that is already a multiple of 80 gets no padding.
    if (pad && s.size() % 80)
        s.append(80 - s.size() % 80, '\0');
    return s;
}

std::string TextSubfile(const std::string &fn, const std::string &ft, const std::vector<std::string> &lines,
                        char recfm, uint32_t lrecl) {
    // Every field not set here keeps its Header default, including the 2021-03-04 05:06:07 date
    // and the method flags.
    Header h;
    h.fn = fn;
    h.ft = ft;
    h.recfm = recfm;
    h.lrecl = lrecl;
    std::vector<std::string> recs;
    for (const auto &l : lines)
        recs.push_back(Ebcdic(l));
    return Subfile(h, AsisData(recs));
}

std::string BinarySubfile(const std::string &fn, const std::string &ft, const std::string &bytes, uint32_t lrecl) {
    Header h;
    h.fn = fn;
    h.ft = ft;
    h.lrecl = lrecl;
    std::vector<std::string> recs;
    // The last record is shorter when the byte count is not a multiple of lrecl, and empty input
    // gives no records; recfm stays at the default 'V'.
    for (size_t i = 0; i < bytes.size(); i += lrecl)
        recs.push_back(bytes.substr(i, lrecl));
    return Subfile(h, AsisData(recs));
}

// Files through the platform layer: UTF-8 names on every system.
void WriteFile(const std::string &path, const std::string &bytes) {
    FILE *f = vmi_fopen(path.c_str(), "wb");
    // ok is computed before fclose so that an open file is closed even after a short write, and a
    // failed open, write or close all raise the same error.
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string &path) {
    FILE *f = vmi_fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::string s;
    char buf[65536];
    // Reads in 64 KiB chunks until fread returns zero.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

bool Exists(const std::string &path) {
    vmi_fileinfo st;
    return vmi_stat(path.c_str(), &st, false) == 0;
}

std::vector<std::string> FolderNames(const std::string &dir) {
    std::vector<std::string> names;
    vmi_folder_names(
        dir.c_str(),
        [](void *ctx, const char *name) {
            // The callback returns 0 for every name, and the names are sorted afterwards so tests
            // can compare lists in a fixed order.
            static_cast<std::vector<std::string> *>(ctx)->push_back(name);
            return 0;
        },
        &names);
    std::sort(names.begin(), names.end());
    return names;
}

static void RemoveTree(const std::string &path) {
    vmi_fileinfo st;
    // A path that does not exist is ignored, and failures to remove are not reported.
    if (vmi_stat(path.c_str(), &st, false) != 0)
        return;
    if (st.kind == VMI_FILE_FOLDER) {
#ifndef _WIN32
        // Restores owner permissions first, so a folder a test left unreadable or unwritable can
        // still be listed and emptied before vmi_rmdir.
        chmod(path.c_str(), 0700);
#endif
        for (const std::string &n : FolderNames(path))
            RemoveTree(path + "/" + n);
        vmi_rmdir(path.c_str());
    } else {
        vmi_unlink(path.c_str());
    }
}

TempDir::TempDir(bool native) : native_(native) {
#ifdef _WIN32
    // A fresh name in the temporary folder, made a folder.
    char *name = vmi_temporary_file();
    // The name is freed with std::free, so the caller owns it; the unlink must succeed before a
    // folder can take the same name.
    if (!name || vmi_unlink(name) != 0 || vmi_mkdir(name) != 0)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = name;
    std::free(name);
#else
    const char *base = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and not empty; mkdtemp replaces the XXXXXX in place, which is
    // why the string's own buffer is passed.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/plovik-test-XXXXXX";
    if (!mkdtemp(&tmpl[0]))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
}

TempDir::~TempDir() { RemoveTree(path_); }

std::vector<std::string> TempDir::list() const { return FolderNames(path_); }

std::string UnnamedFileIn(const std::string &dir) {
#ifdef _WIN32
    (void)dir;
    return "";  // Windows has no unnamed files
#else
    // An open file made without a name shows in /proc as "FOLDER/#INODE
    // (deleted)"; it has no links while it still has no name.
    const std::string prefix = dir + "/#";
    std::string found;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d)) {
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            char target[4096];
            // readlink does not add a terminating NUL, so only the n bytes it returns are used.
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            std::string t(target, (size_t)n);
            struct stat st;
            // stat on the /proc link follows it to the open file itself, whose link count is zero
            // while it still has no name; when several match, the last one read is returned.
            if (t.compare(0, prefix.size(), prefix) == 0 && stat(link.c_str(), &st) == 0 && st.st_nlink == 0)
                found = link;  // (one named later keeps its old name here)
        }
        closedir(d);
    }
    return found;
#endif
}

std::string TestDataDir() {
    const char *env = std::getenv("PLOVIK_TESTDATA");
    // Falls back to the built-in default when the variable is unset or empty, and returns ""
    // unless the path is a folder.
    std::string dir = env && *env ? env : PLOVIK_TESTDATA_DEFAULT;
    vmi_fileinfo st;
    return vmi_stat(dir.c_str(), &st, true) == 0 && st.kind == VMI_FILE_FOLDER ? dir : std::string();
}

// Lines of printable ASCII, each ended by a line feed: text that extracts
// exactly as it was added.
std::string TextLines(size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < bytes) {
        // Lines hold 1 to 150 characters from 0x20 to 0x7E, and the loop stops only once the total
        // reaches bytes, so the result can run past bytes by up to 151.
        size_t len = 1 + rng() % 150;
        for (size_t i = 0; i < len; ++i)
            s += (char)(0x20 + rng() % 0x5F);
        s += '\n';
    }
    return s;
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto &c : s)
        c = (char)(rng() & 0xFF);
    return s;
}

uint64_t Fnv1a(const std::string &bytes) {
    // These are the standard 64-bit FNV-1a offset basis and prime: each byte is XORed in first and
    // then multiplied.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Binary with long repeats: strings grow deep before they are recycled.
std::string RepetitiveBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        // A unit of 1 to 40 bytes, seeded from the same generator, is repeated 0 to 49 times; a
        // count of zero skips it, and the final resize trims any overshoot down to n.
        std::string unit = RandomBytes(1 + rng() % 40, rng());
        for (unsigned k = rng() % 50; k > 0 && s.size() < n; --k)
            s += unit;
    }
    s.resize(n);
    return s;
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 leaves the choice of daylight saving to mktime, which returns -1 when the time cannot be
    // represented.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

time_t Mtime(const std::string &path) {
    // Zero-initialised, so a path that cannot be read gives a time of 0.
    vmi_fileinfo st{};
    vmi_stat(path.c_str(), &st, true);
    return static_cast<time_t>(st.mtime);
}

void SetMtime(const std::string &path, time_t t) {
    // r+b requires an existing, writable file; when it cannot be opened, nothing happens and no
    // error is reported.
    if (FILE *f = vmi_fopen(path.c_str(), "r+b")) {
        vmi_set_mtime(fileno(f), t);
        std::fclose(f);
    }
}

}  // namespace testsupport
