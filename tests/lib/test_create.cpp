// Creating subfiles: the stored forms of the ASIS writer and the LZW encoder,
// text detection, the temporary file, and the failures of vma_add.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const std::string kHex = "0123456789ABCDEF";

std::string Hex(const std::string &b) {
    std::string s;
    for (unsigned char c : b) {
        if (!s.empty())
            s += ' ';
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

// A new archive in a temporary folder with one subfile made by vma_new.
struct NewArchive {
    TempDir dir;
    std::string path = dir.file("new.vmarc");
    vma_archive *a = nullptr;
    subfile *rec = nullptr;
    NewArchive() {
        EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        EXPECT_EQ(vma_new(a, &rec), VMA_OK);
    }
    ~NewArchive() { vma_close(a); }
    int add(const std::string &host, const std::string &name = "host") {
        WriteFile(dir.file(name), host);
        return vma_add(a, dir.file(name).c_str());
    }
    // The stored data of the first subfile, read back from the committed
    // archive (after its 38-byte header, without the padding).
    std::string stored() {
        EXPECT_EQ(vma_commit(a), VMA_OK);
        std::string f = ReadFile(path);
        EXPECT_GE(f.size(), 38u + rec->compressed);
        return f.substr(38, (size_t)rec->compressed);
    }
};

}  // namespace

TEST(Create, StoredForms) {
    struct Case {
        const char *what;
        std::string host;
        const char *method;
        char recfm;
        unsigned lrecl;
        unsigned mode;
        std::string stored;
        uint32_t lrecl_after;
        int type;          // how the file was stored
        int64_t records;   // bytes of the records' data
        int read;          // what reading in mode 0 takes the stored data for
    };
    const std::string ab_c = "AB\n\nC";
    const Case cases[] = {
        {"ASIS V text, empty line", ab_c, "ASIS", 'V', 80, VMA_MODE_AUTO,
         std::string("\x00\x02\xC1\xC2\x00\x01\x40\x00\x01\xC3\x00\x00", 12), 2, VMA_TYPE_TEXT, 4, VMA_TYPE_TEXT},
        {"ASIS V text, CR LF", "AB\r\n\r\nC", "ASIS", 'V', 80, VMA_MODE_AUTO,
         std::string("\x00\x02\xC1\xC2\x00\x01\x40\x00\x01\xC3\x00\x00", 12), 2, VMA_TYPE_TEXT, 4, VMA_TYPE_TEXT},
        {"ASIS V empty", "", "ASIS", 'V', 80, VMA_MODE_AUTO, std::string("\x00\x00", 2), 0, VMA_TYPE_TEXT, 0, VMA_TYPE_TEXT},
        {"ASIS V binary in lrecl pieces", "abcde", "ASIS", 'V', 2, VMA_MODE_BINARY,
         std::string("\x00\x02" "ab" "\x00\x02" "cd" "\x00\x01" "e" "\x00\x00", 13), 2, VMA_TYPE_BINARY, 5, VMA_TYPE_TEXT},
        // F text: one record per line, filled with blanks (EBCDIC 40).
        {"ASIS F text fills each line", "AB\r\nCD", "ASIS", 'F', 3, VMA_MODE_TEXT,
         std::string("\x00\x03\xC1\xC2\x40\x00\x03\xC3\xC4\x40\x00\x00", 12), 3, VMA_TYPE_TEXT, 6, VMA_TYPE_TEXT},
        {"ASIS F text, empty line", "A\n\nB\n", "ASIS", 'F', 2, VMA_MODE_TEXT,
         std::string("\x00\x02\xC1\x40\x00\x02\x40\x40\x00\x02\xC2\x40\x00\x00", 14), 2, VMA_TYPE_TEXT, 6, VMA_TYPE_TEXT},
        {"LZW V text, empty line", ab_c, "LZW", 'V', 80, VMA_MODE_AUTO,
         std::string("\x0C\x20\xC3\x00\x00\x41\x00\x00\xC4\x00\x00\x00", 12), 2, VMA_TYPE_TEXT, 4, VMA_TYPE_TEXT},
        {"LZW V text, repeated lines", "AB\nAB\nAB\n", "LZW", 'V', 80, VMA_MODE_AUTO,
         std::string("\x0C\x20\xC3\x00\x01\x01\x10\x31\x02\x00\x00", 11), 2, VMA_TYPE_TEXT, 6, VMA_TYPE_TEXT},
        {"LZW V empty", "", "LZW", 'V', 80, VMA_MODE_AUTO, std::string("\x00\x00\x00", 3), 0, VMA_TYPE_TEXT, 0, VMA_TYPE_TEXT},
        {"LZW F empty", "", "LZW", 'F', 80, VMA_MODE_AUTO, std::string("\x00\x00", 2), 80, VMA_TYPE_TEXT, 0, VMA_TYPE_TEXT},
        {"LZW F binary", "abc", "LZW", 'F', 80, VMA_MODE_BINARY, std::string("\x06\x20\x63\x06\x40\x00", 6), 80,
         VMA_TYPE_BINARY, 3, VMA_TYPE_TEXT},
        // F text: each line filled with blanks to the record length, and one
        // record end at the very end.
        {"LZW F text", "AB\nCD", "LZW", 'F', 3, VMA_MODE_TEXT, PackCodes({0xC2, 0xC3, 0x41, 0xC4, 0xC5, 0x41, 0}), 3,
         VMA_TYPE_TEXT, 6, VMA_TYPE_TEXT},
        // V binary: one record as long as the file.
        {"LZW V binary", "ab", "LZW", 'V', 80, VMA_MODE_BINARY, PackCodes({0x62, 0x63, 0, 0}), 2, VMA_TYPE_BINARY, 2, VMA_TYPE_TEXT},
        // Mode 3 adds as binary: no record ends, no translation.
        {"mode 3 is binary", "AB\n", "LZW", 'V', 80, 3, PackCodes({0x42, 0x43, 0x0B, 0, 0}), 3, VMA_TYPE_BINARY, 3, VMA_TYPE_TEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewArchive n;
        ASSERT_EQ(vma_setmethod(n.a, c.method), VMA_OK);
        ASSERT_EQ(vma_setrecfm(n.a, c.recfm), VMA_OK);
        ASSERT_EQ(vma_setlrecl(n.a, c.lrecl), VMA_OK);
        ASSERT_EQ(vma_setmode(n.a, c.mode), VMA_OK);
        ASSERT_EQ(n.add(c.host), VMA_OK);
        EXPECT_EQ(n.rec->compressed, (int64_t)c.stored.size());
        EXPECT_EQ(n.rec->uncompressed, c.records);
        EXPECT_EQ(n.rec->lrecl, c.lrecl_after);
        vma_addreport report;
        ASSERT_EQ(vma_lastadd(n.a, &report), VMA_OK);
        EXPECT_EQ(report.stored, c.type);
        EXPECT_EQ(report.read, c.read);
        EXPECT_EQ(n.rec->type, c.read);
        EXPECT_EQ(Hex(n.stored()), Hex(c.stored));
    }
}

TEST(Create, TheTypeAnAddReportsIsTheOneReadingFinds) {
    // Binary data stored as is whose only control code lies near the end of
    // the bytes that tell text from binary: the add's report and the record
    // must say what reading the committed archive again says, whatever the
    // method and wherever the byte falls.
    for (const char *method : {"ASIS", "LZW"}) {
        for (size_t at : {1019u, 1021u, 1022u, 1023u, 1024u}) {
            SCOPED_TRACE(std::string(method) + " control code at " + std::to_string(at));
            std::string host(1100, 'a');
            host[at] = '\0';
            NewArchive n;
            ASSERT_EQ(vma_setmethod(n.a, method), VMA_OK);
            ASSERT_EQ(vma_setmode(n.a, VMA_MODE_BINARY), VMA_OK);
            ASSERT_EQ(n.add(host), VMA_OK);
            vma_addreport report;
            ASSERT_EQ(vma_lastadd(n.a, &report), VMA_OK);
            EXPECT_EQ(n.rec->type, report.read);
            ASSERT_EQ(vma_commit(n.a), VMA_OK);
            vma_archive *again = nullptr;
            subfile *r = nullptr;
            ASSERT_EQ(vma_open(n.path.c_str(), &again), VMA_OK);
            ASSERT_EQ(vma_first(again, &r), VMA_OK);
            EXPECT_EQ(r->type, report.read);
            EXPECT_EQ(report.read, at < 1024 ? VMA_TYPE_BINARY : VMA_TYPE_TEXT);
            vma_close(again);
        }
    }
}

// The LZW encoder's output over inputs long enough to recycle the dictionary
// many times, in each record format and kind, pinned by its size and an
// FNV-1a digest: the decoder reading it back cannot notice a change that
// encoder and decoder make together, this does.
TEST(Create, LzwOutputIsPinned) {
    std::mt19937 rng(14);
    std::string mixed(200000, '\0');  // record ends after empty lines, NUL and FF bytes
    for (char &c : mixed)
        c = "\0\n\r AB\xff"[rng() % 7];
    const std::string inputs[] = {TextLines(400000, 11), RandomBytes(300000, 12), RepetitiveBytes(1 << 20, 13), mixed,
                                  std::string(100000, 'A') + "\n" + std::string(5000, '\0')};
    const struct {
        char recfm;
        unsigned lrecl, mode;
    } modes[] = {{'V', 65535, VMA_MODE_TEXT}, {'F', 150, VMA_MODE_TEXT}, {'V', 65535, VMA_MODE_BINARY}, {'F', 4096, VMA_MODE_BINARY}};
    const struct {
        int64_t size;
        uint64_t digest;
    } expected[] = {
        {457391, 0xf6751f3bdeed2b94ull}, {463808, 0xdebaaf7088cf1e71ull}, {457392, 0x9f41c24c26310ffeull},
        {457391, 0x7616784fae4dffebull}, {425034, 0x1555aa55b45dd64dull}, {-1, 0},
        {426842, 0xfaef5146ca367da7ull}, {426840, 0xdb0e0e23a9433cb5ull}, {389328, 0x458c023aa949077eull},
        {-1, 0},                         {390867, 0xedfa1384a7aace1bull}, {390866, 0x22a72db41b8f242aull},
        {62327, 0x489ea5b62b4157eeull},  {97494, 0x1be3f3676ccb8278ull},  {79620, 0xa9cd7c60db1b023bull},
        {79619, 0x705f3be6a4d469e2ull},  {825, 0xdb1dbdf760db6f40ull},    {-1, 0},
        {825, 0x42cb1f91310e542eull},    {824, 0x40eb33cc73b30e64ull},
    };
    // Every encoding uses one set of tables, as the encoding before left
    // them: the codes must not depend on it.
    NewArchive tables;
    EXPECT_EQ(vma_sharetables(nullptr, tables.a), VMA_EBADARG);
    EXPECT_EQ(vma_sharetables(tables.a, tables.a), VMA_EBADARG);
    size_t k = 0;
    for (size_t i = 0; i < sizeof inputs / sizeof *inputs; ++i) {
        for (const auto &m : modes) {
            SCOPED_TRACE("input " + std::to_string(i) + ", " + m.recfm + ", mode " + std::to_string(m.mode));
            NewArchive n;
            ASSERT_EQ(vma_sharetables(n.a, tables.a), VMA_OK);
            ASSERT_EQ(vma_setmethod(n.a, "LZW"), VMA_OK);
            ASSERT_EQ(vma_setrecfm(n.a, m.recfm), VMA_OK);
            ASSERT_EQ(vma_setlrecl(n.a, m.lrecl), VMA_OK);
            ASSERT_EQ(vma_setmode(n.a, m.mode), VMA_OK);
            // Size -1: an F text line is longer than the record.
            const int rc = n.add(inputs[i]);
            if (expected[k].size < 0) {
                EXPECT_EQ(rc, VMA_ELONGLINE);
                ++k;
                continue;
            }
            ASSERT_EQ(rc, VMA_OK);
            std::string stored = n.stored();
            EXPECT_EQ((int64_t)stored.size(), expected[k].size);
            EXPECT_EQ(testsupport::Fnv1a(stored), expected[k].digest);
            ++k;
        }
    }
}

TEST(Create, S2IsStoredAsLzw) {
    NewArchive lzw, s2;
    ASSERT_EQ(vma_setmethod(lzw.a, "LZW"), VMA_OK);
    ASSERT_EQ(vma_setmethod(s2.a, "S2"), VMA_OK);
    ASSERT_EQ(lzw.add("AB\nAB\nAB\n"), VMA_OK);
    ASSERT_EQ(s2.add("AB\nAB\nAB\n"), VMA_OK);
    EXPECT_STREQ(s2.rec->method, "LZW");
    EXPECT_EQ(s2.stored(), lzw.stored());
    // The header's method bits say LZW: neither ASIS (0x40) nor S2 (0x80).
    EXPECT_EQ((unsigned char)ReadFile(s2.path)[37] & 0xC0, 0);
}

TEST(Create, AutomaticModeLooksAtTheFirst1024Bytes) {
    const std::string line = std::string(1023, 'x') + "\n";
    const struct {
        std::string host;
        int type;
        unsigned encoding = VMA_HOST_LATIN1;
    } cases[] = {
        {"plain text\twith tabs\r\n", VMA_TYPE_TEXT},
        {"", VMA_TYPE_TEXT},
        {"form\ffeed", VMA_TYPE_BINARY},
        {"escape \x1b", VMA_TYPE_BINARY},
        {"caf\xe9 \xa0\xff", VMA_TYPE_TEXT},  // ISO 8859-1 letters and signs
        {"next line \x85", VMA_TYPE_BINARY},  // 80..9F are control codes
        {"caf\xc3\xa9", VMA_TYPE_TEXT},  // UTF-8 bytes are 80.. too
        {line + "\x01", VMA_TYPE_TEXT},  // a control byte after the first 1024
        // UTF-8 host text: valid sequences are text, control codes are not.
        {"caf\xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80\n", VMA_TYPE_TEXT, VMA_HOST_UTF8},
        {"caf\xe9\n", VMA_TYPE_BINARY, VMA_HOST_UTF8},
        {std::string("\x02\x00\x01", 3), VMA_TYPE_BINARY, VMA_HOST_UTF8},
        {"escape \x1b", VMA_TYPE_BINARY, VMA_HOST_UTF8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Hex(c.host.substr(0, 12)));
        NewArchive n;
        ASSERT_EQ(vma_setencoding(n.a, c.encoding), VMA_OK);
        ASSERT_EQ(n.add(c.host), VMA_OK);
        vma_addreport report;
        ASSERT_EQ(vma_lastadd(n.a, &report), VMA_OK);
        EXPECT_EQ(report.stored, c.type);
    }
}

TEST(Create, AsisTextLineLongerThanLreclFails) {
    NewArchive n;
    ASSERT_EQ(vma_setlrecl(n.a, 80), VMA_OK);
    ASSERT_EQ(n.add(std::string(80, 'a') + "\n", "ok"), VMA_OK);
    EXPECT_EQ(n.rec->lrecl, 80u);

    subfile *r2;
    ASSERT_EQ(vma_new(n.a, &r2), VMA_OK);
    ASSERT_EQ(vma_setlrecl(n.a, 80), VMA_OK);
    EXPECT_EQ(n.add("short\n" + std::string(81, 'a') + "\n", "long"), VMA_ELRECLZOS);
    // The record before the long line was written; the entry has data now
    // and cannot be added to again.
    EXPECT_EQ(r2->compressed, 7);
    EXPECT_EQ(vma_add(n.a, n.dir.file("ok").c_str()), VMA_EBADARG);
}

// An F text line longer than the record length is refused, never cut, in
// either method; a line of exactly the record length fits.
TEST(Create, FixedTextLineLongerThanTheRecordIsRefused) {
    for (const char *method : {"ASIS", "LZW"}) {
        SCOPED_TRACE(method);
        NewArchive n;
        ASSERT_EQ(vma_setmethod(n.a, method), VMA_OK);
        ASSERT_EQ(vma_setrecfm(n.a, 'F'), VMA_OK);
        ASSERT_EQ(vma_setlrecl(n.a, 80), VMA_OK);
        ASSERT_EQ(vma_setmode(n.a, VMA_MODE_TEXT), VMA_OK);
        ASSERT_EQ(n.add(std::string(80, 'a') + "\r\n" + std::string(80, 'b'), "fits"), VMA_OK);
        EXPECT_EQ(n.rec->lrecl, 80u);

        for (const std::string &host : {"short\n" + std::string(81, 'a') + "\n", std::string(81, 'a')}) {
            subfile *r;
            ASSERT_EQ(vma_new(n.a, &r), VMA_OK);
            ASSERT_EQ(vma_setmethod(n.a, method), VMA_OK);
            ASSERT_EQ(vma_setrecfm(n.a, 'F'), VMA_OK);
            ASSERT_EQ(vma_setlrecl(n.a, 80), VMA_OK);
            EXPECT_EQ(n.add(host, "long"), VMA_ELONGLINE);
        }
    }
    EXPECT_STREQ(vma_strerror(VMA_ELONGLINE), "text line longer than the fixed record length");
}

TEST(Create, AddFailures) {
#ifdef _WIN32
    GTEST_SKIP() << "makes a FIFO";
#else
    EXPECT_EQ(vma_new(nullptr, nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_add(nullptr, "x"), VMA_EBADARG);

    NewArchive n;
    WriteFile(n.dir.file("host"), "data\n");
    EXPECT_EQ(vma_add(n.a, nullptr), VMA_ENONAME);
    errno = 0;
    EXPECT_EQ(vma_add(n.a, n.dir.file("missing").c_str()), VMA_EOPENIN);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(vma_add(n.a, n.dir.path().c_str()), VMA_ENOTREG);  // a directory
    // A FIFO is refused at once rather than waited on.
    ASSERT_EQ(mkfifo(n.dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(vma_add(n.a, n.dir.file("fifo").c_str()), VMA_ENOTREG);
    // None of that gave the subfile data, nor made a temporary file.
    EXPECT_EQ(n.dir.list(), (std::vector<std::string>{"fifo", "host"}));
    int dirty = -1;
    EXPECT_EQ(vma_isdirty(n.a, &dirty), VMA_OK);
    EXPECT_EQ(dirty, 0);

    EXPECT_EQ(vma_add(n.a, n.dir.file("host").c_str()), VMA_OK);
    EXPECT_EQ(vma_add(n.a, n.dir.file("host").c_str()), VMA_EBADARG);  // already has data
    EXPECT_EQ(vma_isdirty(n.a, &dirty), VMA_OK);
    EXPECT_EQ(dirty, 1);

    // No active subfile.
    EXPECT_EQ(vma_delete(n.a), VMA_OK);
    EXPECT_EQ(vma_add(n.a, n.dir.file("host").c_str()), VMA_ENOACTIVE);
#endif
}

TEST(Create, BinaryRecordBeyondThe32BitLengthIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a sparse file of 4 GiB";
#else
    NewArchive n;
    // A sparse file just over 4 GiB: as LZW V binary its one record would be
    // as long as the file, which the header cannot describe.
    std::string big = n.dir.file("big");
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)0x100000001LL), 0);
    close(fd);
    ASSERT_EQ(vma_setmethod(n.a, "LZW"), VMA_OK);
    ASSERT_EQ(vma_setmode(n.a, VMA_MODE_BINARY), VMA_OK);
    EXPECT_EQ(vma_add(n.a, big.c_str()), VMA_ELRECLZOS);
    // Refused before anything was written: the subfile can still change.
    EXPECT_EQ(vma_setrecfm(n.a, 'F'), VMA_OK);
    EXPECT_EQ(n.dir.list(), std::vector<std::string>{"big"});
#endif
}

TEST(Create, TemporaryFileBesideTheArchiveWithoutAName) {
#ifdef _WIN32
    GTEST_SKIP() << "finds the unnamed temporary file through /proc";
#else
    TempDir dir;
    std::string path = dir.file("arc.vmarc");
    WriteFile(path, "");
    WriteFile(dir.file("h1"), "first\n");
    WriteFile(dir.file("h2"), "second\n");
    WriteFile(dir.file("h3"), "third\n");
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    subfile *r[3];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(vma_new(a, &r[i]), VMA_OK);
        ASSERT_EQ(vma_add(a, dir.file("h" + std::to_string(i + 1)).c_str()), VMA_OK);
    }

    // The added data waits in the archive's folder, in a file without a
    // name: nothing is left behind, whatever happens to the process.
    const std::vector<std::string> names = {"arc.vmarc", "h1", "h2", "h3"};
    EXPECT_EQ(dir.list(), names);
    const std::string tmp = UnnamedFileIn(dir.path());
    ASSERT_NE(tmp, "");

    // Extracting in between does not disturb later additions: the third
    // subfile's data follows the second's (laid out as in an archive: after
    // the header's room, the first two fitting in 80 bytes each), and all of
    // them extract.
    ASSERT_EQ(vma_setactive(a, r[0]), VMA_OK);
    ASSERT_EQ(vma_extract(a, dir.file("o1").c_str()), VMA_OK);
    ASSERT_EQ(vma_new(a, &r[2]), VMA_OK);
    ASSERT_EQ(vma_add(a, dir.file("h3").c_str()), VMA_OK);
    EXPECT_EQ(ReadFile(tmp).size(), (size_t)(2 * 80 + 38 + r[2]->compressed));
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        ASSERT_EQ(vma_setactive(a, r[i]), VMA_OK);
        ASSERT_EQ(vma_extract(a, dir.file("o" + n).c_str()), VMA_OK);
        EXPECT_EQ(ReadFile(dir.file("o" + n)), ReadFile(dir.file("h" + n)));
    }

    vma_close(a);
    EXPECT_EQ(UnnamedFileIn(dir.path()), "");
#endif
}
