// Committing: the layout of the written archive, and that a commit which
// fails at any step leaves the old archive as it was and the handle usable.
#include "archive_builder.h"
#include "in_child.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include "platform.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

std::vector<subfile *> Records(vma_archive *a) {
    std::vector<subfile *> recs;
    subfile *r;
    for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r))
        recs.push_back(r);
    return recs;
}

std::string Extracted(vma_archive *a, subfile *r, const std::string &out, unsigned mode = VMA_MODE_TEXT) {
    EXPECT_EQ(vma_setactive(a, r), VMA_OK);
    EXPECT_EQ(vma_setmode(a, mode), VMA_OK);
    EXPECT_EQ(vma_extract(a, out.c_str()), VMA_OK);
    return ReadFile(out);
}

// An archive of two subfiles on disk, opened, with a subfile that has no
// data yet, one added from a host file, and the first renamed: a commit has
// both kinds of source to copy from.
struct Pending {
    TempDir dir;
    std::string path = dir.file("arc.vmarc");
    std::string original;
    vma_archive *a = nullptr;
    std::vector<subfile *> recs;
    subfile *nodata = nullptr;
    std::string added = std::string(3000, 'z') + "\nlast line\n";
    explicit Pending(size_t big = 0) {
        std::string bulk;
        for (size_t i = 0; i < big; ++i)
            bulk += (char)('A' + i * 7 % 26);
        original = TextSubfile("FIRST", "EXEC", {"one", "two"}) + TextSubfile("SECOND", "DATA", {"three"}) +
                   (big ? BinarySubfile("BULK", "BIN", bulk, 4000) : std::string());
        WriteFile(path, original);
        EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        WriteFile(dir.file("host"), added);
        EXPECT_EQ(vma_new(a, &nodata), VMA_OK);
        EXPECT_EQ(vma_setname(a, "NODATA", nullptr, nullptr), VMA_OK);
        EXPECT_EQ(vma_new(a, nullptr), VMA_OK);
        EXPECT_EQ(vma_setname(a, "ADDED", "TEXT", "A1"), VMA_OK);
        EXPECT_EQ(vma_setmethod(a, "LZW"), VMA_OK);
        EXPECT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
        recs = Records(a);
        EXPECT_EQ(vma_setactive(a, recs[0]), VMA_OK);
        EXPECT_EQ(vma_setname(a, "RENAMED", nullptr, nullptr), VMA_OK);
    }
    ~Pending() { vma_close(a); }

    // After a failed commit: the archive is byte for byte the old one, no
    // other file is left, the handle still has its changes and extracts
    // from both the archive and the temporary file.
    void ExpectUntouched() {
        EXPECT_EQ(ReadFile(path), original);
        std::vector<std::string> names = dir.list();
#ifdef _WIN32
        // The handle's temporary file, marked for removal, shows in the
        // folder until the handle closes it.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string &n) { return n.compare(0, 12, ".plovik-tmp-") == 0; }),
                    names.end());
#endif
        EXPECT_EQ(names, (std::vector<std::string>{"arc.vmarc", "host"}));
        int dirty = 0;
        EXPECT_EQ(vma_isdirty(a, &dirty), VMA_OK);
        EXPECT_EQ(dirty, 1);
        EXPECT_EQ(Extracted(a, recs[0], dir.file("o1")), "one\ntwo\n");
        EXPECT_EQ(Extracted(a, recs.back(), dir.file("o3")), added);
        // Nothing was marked as written by the failed attempt.
        EXPECT_EQ(vma_setactive(a, nodata), VMA_OK);
        EXPECT_EQ(vma_setrecfm(a, 'V'), VMA_OK);
    }
    // A commit that succeeds afterwards writes the changed archive.
    void ExpectCommitWorks() {
        ASSERT_EQ(vma_commit(a), VMA_OK);
        vma_close(a);
        a = nullptr;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"arc.vmarc", "host", "o1", "o3"}));
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        recs = Records(a);
        ASSERT_GE(recs.size(), 4u);
        EXPECT_STREQ(recs[0]->fn, "RENAMED");
        EXPECT_EQ(Extracted(a, recs[0], dir.file("o1")), "one\ntwo\n");
        EXPECT_STREQ(recs.back()->fn, "ADDED");
        EXPECT_EQ(Extracted(a, recs.back(), dir.file("o3")), added);
    }
};

}  // namespace

TEST(Commit, HeaderLayout) {
    // PROFILE EXEC A1, lrecl 80, V, LZW, 10:20:30; never given data, so it
    // is written as an empty LZW V subfile.
    const struct {
        int year, month, day;
        std::string date_and_flags;  // offsets 30..35 and 37
    } cases[] = {
        {2005, 3, 7, std::string("\x05\x03\x07\x10\x20\x30\x20", 7)},
        {1998, 12, 31, std::string("\x98\x12\x31\x10\x20\x30\x00", 7)},
        {1955, 6, 1, std::string("\x55\x06\x01\x10\x20\x30\x00", 7)},
        {2099, 1, 2, std::string("\x99\x01\x02\x10\x20\x30\x20", 7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.year);
        TempDir dir;
        std::string path = dir.file("p.vmarc");
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
        ASSERT_EQ(vma_setname(a, "PROFILE", "EXEC", "A1"), VMA_OK);
        ASSERT_EQ(vma_setlrecl(a, 80), VMA_OK);
        ASSERT_EQ(vma_setdate(a, c.year, c.month, c.day), VMA_OK);
        ASSERT_EQ(vma_settime(a, 10, 20, 30), VMA_OK);
        ASSERT_EQ(vma_setmethod(a, "LZW"), VMA_OK);
        ASSERT_EQ(vma_commit(a), VMA_OK);
        vma_close(a);

        std::string want = std::string("\x7A\xC3\xC6\xC6\x40\x40\x40\x40\x01\x00", 10) +
                           "\xD7\xD9\xD6\xC6\xC9\xD3\xC5\x40" "\xC5\xE7\xC5\xC3\x40\x40\x40\x40" "\xC1\xF1" +
                           std::string("\x00\x50", 2) + c.date_and_flags.substr(0, 6) + "\xE5" +
                           c.date_and_flags.substr(6) + std::string("\x00\x00\x00", 3);
        want.resize(80, '\0');
        EXPECT_EQ(ReadFile(path), want);

        // The year reads back as written: two digits below 1960 are 20xx.
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        subfile *r;
        ASSERT_EQ(vma_first(a, &r), VMA_OK);
        EXPECT_EQ(r->year, c.year < 1960 ? c.year + 100 : c.year);
        EXPECT_EQ(r->compressed, 3);
        vma_close(a);
    }
}

TEST(Commit, ListLayoutAfterDelete) {
    TempDir dir;
    std::string path = dir.file("t.vmarc");
    Header h1, h2, h3;
    h1.fn = "ONE";
    h2.fn = "TWO";
    h3.fn = "THREE";
    h3.extension = true;  // the short header suffices for lrecl 80
    // The first subfile's header and data fill exactly 80 bytes: no padding.
    std::string d1 = AsisData({Ebcdic(std::string(38, 'x'))});
    std::string d2 = AsisData({Ebcdic("two")});
    std::string d3 = AsisData({Ebcdic("three")});
    WriteFile(path, Subfile(h1, d1, false) + std::string(7, '\x40') + Subfile(h2, d2, false) + Subfile(h3, d3, false));

    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    std::vector<subfile *> recs = Records(a);
    ASSERT_EQ(recs.size(), 3u);
    ASSERT_EQ(vma_setactive(a, recs[1]), VMA_OK);
    ASSERT_EQ(vma_delete(a), VMA_OK);
    ASSERT_EQ(vma_commit(a), VMA_OK);
    h3.extension = false;
    std::string want = Subfile(h1, d1) + Subfile(h3, d3);
    EXPECT_EQ(ReadFile(path).size(), 160u);
    EXPECT_EQ(ReadFile(path), want);
    // The handle reads the new file: its records stay valid.
    EXPECT_EQ(Extracted(a, recs[2], dir.file("o")), "three\n");

    // A commit with nothing changed touches nothing, odd padding and all.
    const std::string odd = Subfile(h1, d1, false) + std::string(5, '\x40') + Subfile(h2, d2, false);
    WriteFile(path, odd);
    vma_close(a);
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    ASSERT_EQ(vma_commit(a), VMA_OK);
    EXPECT_EQ(ReadFile(path), odd);

    // Deleting everything leaves an empty file.
    for (subfile *r : Records(a)) {
        ASSERT_EQ(vma_setactive(a, r), VMA_OK);
        ASSERT_EQ(vma_delete(a), VMA_OK);
    }
    ASSERT_EQ(vma_commit(a), VMA_OK);
    EXPECT_EQ(ReadFile(path), "");
    vma_close(a);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"o", "t.vmarc"}));
}

TEST(Commit, LongRecordsUseTheHeaderExtension) {
    TempDir dir;
    std::string path = dir.file("t.vmarc");
    std::string host(70000, '\0');
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = (char)(i * 131 % 251);
    WriteFile(dir.file("host"), host);
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
    ASSERT_EQ(vma_setmethod(a, "LZW"), VMA_OK);
    ASSERT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
    ASSERT_EQ(vma_commit(a), VMA_OK);
    vma_close(a);

    std::string f = ReadFile(path);
    ASSERT_GT(f.size(), 50u);
    EXPECT_EQ((unsigned char)f[37], 0x01);  // LZW, 1900, extension
    EXPECT_EQ(f.substr(28, 2), std::string("\x11\x70", 2));  // the low 16 bits
    EXPECT_EQ(f.substr(38, 12), std::string("\x00\x01\x11\x70\0\0\0\0\0\0\0\0", 12));

    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    EXPECT_EQ(r->lrecl, 70000u);
    ASSERT_EQ(vma_setmode(a, VMA_MODE_BINARY), VMA_OK);
    ASSERT_EQ(vma_extract(a, dir.file("out").c_str()), VMA_OK);
    EXPECT_EQ(ReadFile(dir.file("out")), host);
    vma_close(a);
}

TEST(Commit, SubfilesWithoutCompleteDataAreWrittenEmpty) {
    TempDir dir;
    std::string path = dir.file("t.vmarc");
    WriteFile(dir.file("long"), "fits\n" + std::string(100, 'x') + "\n");
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    // Never added: ASIS V, LZW F, S2 V.  Added but failed part-way: ASIS V.
    const struct {
        const char *method;
        char recfm;
        std::string data;
    } cases[] = {
        {"ASIS", 'V', std::string("\0\0", 2)},
        {"LZW", 'F', std::string("\0\0", 2)},
        {"S2", 'V', std::string("\0\0\0", 3)},
        {"ASIS", 'V', std::string("\0\0", 2)},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
        ASSERT_EQ(vma_setmethod(a, c.method), VMA_OK);
        ASSERT_EQ(vma_setrecfm(a, c.recfm), VMA_OK);
        ASSERT_EQ(vma_setlrecl(a, 80), VMA_OK);
    }
    ASSERT_EQ(vma_add(a, dir.file("long").c_str()), VMA_ELRECLZOS);
    ASSERT_EQ(vma_setname(a, "EMPTY", nullptr, nullptr), VMA_OK);
    ASSERT_EQ(vma_commit(a), VMA_OK);
    std::vector<subfile *> recs = Records(a);
    for (subfile *r : recs) {
        EXPECT_EQ(r->uncompressed, 0);
        EXPECT_EQ(Extracted(a, r, dir.file("out"), VMA_MODE_BINARY), "");
    }
    vma_close(a);

    std::string f = ReadFile(path);
    ASSERT_EQ(f.size(), 4 * 80u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::string want = cases[i].data;
        want.resize(42, '\0');
        EXPECT_EQ(f.substr(80 * i + 38, 42), want);
    }
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    recs = Records(a);
    ASSERT_EQ(recs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(recs[i]->compressed, (int64_t)cases[i].data.size());
    vma_close(a);
}

TEST(Commit, NewArchiveGetsDefaultPermissionsAndLosesItsTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits and umask";
#else
    TempDir dir;
    std::string path = dir.file("new.vmarc");
    WriteFile(dir.file("h1"), "one\n");
    WriteFile(dir.file("h2"), std::string("\x00\x01\x02", 3));
    mode_t old = umask(022);
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    for (const char *h : {"h1", "h2"}) {
        ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
        ASSERT_EQ(vma_add(a, dir.file(h).c_str()), VMA_OK);
    }
    ASSERT_EQ(vma_commit(a), VMA_OK);
    umask(old);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"h1", "h2", "new.vmarc"}));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // An existing archive keeps its own bits.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    vma_close(a);
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    ASSERT_EQ(vma_setdate(a, 2020, 1, 1), VMA_OK);
    ASSERT_EQ(vma_commit(a), VMA_OK);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    vma_close(a);
#endif
}

TEST(Commit, NewArchiveIsItsTemporaryFileWithTheHeadersWrittenIn) {
#ifdef _WIN32
    GTEST_SKIP() << "finds the unnamed temporary file through /proc";
#else
    // A new archive of added subfiles becomes the file their data was added
    // to, without a copy, and is byte for byte what a copy writes (here when
    // an empty file is replaced).  When a subfile between them was deleted,
    // the new archive is written by copying, alike.  The text's header is 38 bytes, the binary's 50
    // (its record is the whole file).
    const std::string text = TextLines(5000, 1), binary = RandomBytes(70000, 2), small = RandomBytes(300, 3);
    const struct {
        const char *name;
        int delete_at;       // index of the subfile deleted before the commit, or -1
        bool in_place;
    } cases[] = {
        {"all kept", -1, true},
        {"last deleted", 2, true},
        {"middle deleted", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string written[2];
        for (int replace = 0; replace < 2; ++replace) {
            TempDir dir;
            const std::string path = dir.file("new.vmarc");
            if (replace)
                WriteFile(path, "");
            WriteFile(dir.file("t"), text);
            WriteFile(dir.file("b"), binary);
            WriteFile(dir.file("s"), small);
            vma_archive *a = nullptr;
            ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
            const struct {
                const char *host, *method;
                char recfm;
                unsigned mode;
            } adds[] = {{"t", "LZW", 'V', VMA_MODE_TEXT}, {"b", "LZW", 'V', VMA_MODE_BINARY},
                        {"s", "ASIS", 'F', VMA_MODE_BINARY}};
            std::vector<subfile *> recs;
            for (const auto &add : adds) {
                subfile *r;
                ASSERT_EQ(vma_new(a, &r), VMA_OK);
                ASSERT_EQ(vma_setname(a, add.host, "DATA", "A1"), VMA_OK);
                ASSERT_EQ(vma_setmethod(a, add.method), VMA_OK);
                ASSERT_EQ(vma_setrecfm(a, add.recfm), VMA_OK);
                ASSERT_EQ(vma_setmode(a, add.mode), VMA_OK);
                ASSERT_EQ(vma_setdate(a, 2024, 5, 6), VMA_OK);
                ASSERT_EQ(vma_add(a, dir.file(add.host).c_str()), VMA_OK);
                recs.push_back(r);
            }
            if (c.delete_at >= 0) {
                ASSERT_EQ(vma_setactive(a, recs[c.delete_at]), VMA_OK);
                ASSERT_EQ(vma_delete(a), VMA_OK);
            }
            struct stat temp, archive;
            ASSERT_EQ(stat(UnnamedFileIn(dir.path()).c_str(), &temp), 0);
            ASSERT_EQ(vma_commit(a), VMA_OK);
            ASSERT_EQ(stat(path.c_str(), &archive), 0);
            EXPECT_EQ(archive.st_ino == temp.st_ino, c.in_place && !replace);
            EXPECT_EQ(dir.list(), (std::vector<std::string>{"b", "new.vmarc", "s", "t"}));
            written[replace] = ReadFile(path);

            // The handle goes on with the archive it wrote.
            if (c.delete_at != 0) {
                EXPECT_EQ(Extracted(a, recs[0], dir.file("o")), text);
            }
            ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
            ASSERT_EQ(vma_setmode(a, VMA_MODE_BINARY), VMA_OK);
            ASSERT_EQ(vma_add(a, dir.file("s").c_str()), VMA_OK);
            ASSERT_EQ(vma_commit(a), VMA_OK);
            vma_close(a);
            ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
            EXPECT_EQ(Records(a).size(), c.delete_at >= 0 ? 3u : 4u);
            EXPECT_EQ(Extracted(a, Records(a).back(), dir.file("o"), VMA_MODE_BINARY), small);
            vma_close(a);
        }
        EXPECT_EQ(written[0], written[1]);
    }
#endif
}

TEST(Commit, FullDiskLeavesTheArchiveAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and a file size limit (setrlimit)";
#else
    Pending p(200000);
    InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit old, small;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        small = old;
        small.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_EQ(vma_commit(p.a), VMA_EWRITE);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        p.ExpectUntouched();
        p.ExpectCommitWorks();
    });
#endif
}

TEST(Commit, UnwritableFolderLeavesTheArchiveAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork, seteuid and POSIX permissions";
#else
    Pending p;
    InChild([&] {
        // root writes anywhere: take another user id for the attempt, one that
        // may write the archive file itself.
        bool root = geteuid() == 0;
        ASSERT_EQ(chmod(p.path.c_str(), 0666), 0);
        if (root)
            ASSERT_EQ(seteuid(65534), 0);
        else
            ASSERT_EQ(chmod(p.dir.path().c_str(), 0500), 0);
        EXPECT_EQ(vma_commit(p.a), VMA_EOPENTMP);
        if (root)
            ASSERT_EQ(seteuid(0), 0);
        else
            ASSERT_EQ(chmod(p.dir.path().c_str(), 0700), 0);
        p.ExpectUntouched();
        p.ExpectCommitWorks();
    });
#endif
}

TEST(Commit, SourceEndingEarlyLeavesTheArchiveAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "finds the unnamed temporary file through /proc";
#else
    Pending p;
    // The temporary file loses its tail behind the library's back.
    std::string tmp = UnnamedFileIn(p.dir.path());
    ASSERT_NE(tmp, "");
    std::string content = ReadFile(tmp);
    ASSERT_EQ(truncate(tmp.c_str(), (off_t)content.size() / 2), 0);
    EXPECT_EQ(vma_commit(p.a), VMA_EREAD);
    EXPECT_EQ(ReadFile(p.path), p.original);
    EXPECT_EQ(p.dir.list(), (std::vector<std::string>{"arc.vmarc", "host"}));
    WriteFile(tmp, content);
    p.ExpectUntouched();
    p.ExpectCommitWorks();
#endif
}

TEST(Commit, FailedRenameKeepsBothFiles) {
    Pending p;
    // The archive path becomes a folder that is not empty: rename must fail.
    std::string moved = p.dir.file("moved.vmarc");
    ASSERT_EQ(rename(p.path.c_str(), moved.c_str()), 0);
    ASSERT_EQ(vmi_mkdir(p.path.c_str()), 0);
    WriteFile(p.path + "/inside", "x");

    // The path no longer names the archive read: writing there takes the
    // caller's word.
    EXPECT_EQ(vma_commit(p.a), VMA_ECHANGED);
    EXPECT_EQ(vma_commit_flags(p.a, VMA_COMMIT_CHANGED), VMA_ERENAME);
    EXPECT_EQ(ReadFile(moved), p.original);
    EXPECT_EQ(ReadFile(p.path + "/inside"), "x");
    std::string merged;
    for (const std::string &n : p.dir.list())
        if (n.compare(0, 12, ".plovik-tmp-") == 0)
            merged = n;
    ASSERT_EQ(merged.size(), 12u + 6);
    EXPECT_EQ(UnnamedFileIn(p.dir.path()), "");  // the added data now lives in the new file

    // The handle goes on with the merged file: it extracts from there, and
    // a later commit replaces it.
    int dirty = 1;
    EXPECT_EQ(vma_isdirty(p.a, &dirty), VMA_OK);
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(Extracted(p.a, p.recs.back(), p.dir.file("o3")), p.added);
    ASSERT_EQ(vma_setactive(p.a, p.recs[1]), VMA_OK);
    ASSERT_EQ(vma_delete(p.a), VMA_OK);
    ASSERT_EQ(vma_commit(p.a), VMA_OK);
    vma_close(p.a);
    p.a = nullptr;
    ASSERT_EQ(vma_open(p.dir.file(merged).c_str(), &p.a), VMA_OK);
    std::vector<subfile *> recs = Records(p.a);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_STREQ(recs[0]->fn, "RENAMED");
    EXPECT_STREQ(recs[1]->fn, "NODATA");
    EXPECT_EQ(Extracted(p.a, recs[2], p.dir.file("o3")), p.added);
}

TEST(Commit, SymbolicLinksAreWrittenThrough) {
#ifdef _WIN32
    GTEST_SKIP() << "makes symbolic links (an administrator's right on Windows)";
#else
    // The archive is reached through a relative link to an absolute link;
    // the commit replaces the file at the end of the chain and leaves both
    // links as they were.  A dangling link gets its target created.
    TempDir dir, elsewhere;
    const std::string real = elsewhere.file("real.vmarc");
    WriteFile(real, TextSubfile("ONE", "EXEC", {"one"}));
    WriteFile(dir.file("host"), "added\n");
    ASSERT_EQ(symlink(real.c_str(), dir.file("abs.vmarc").c_str()), 0);
    ASSERT_EQ(symlink("abs.vmarc", dir.file("rel.vmarc").c_str()), 0);
    const std::string relative = "../" + elsewhere.path().substr(elsewhere.path().rfind('/') + 1) + "/new.vmarc";
    ASSERT_EQ(symlink(relative.c_str(), dir.file("dangling.vmarc").c_str()), 0);
    for (const char *name : {"rel.vmarc", "dangling.vmarc"}) {
        SCOPED_TRACE(name);
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open(dir.file(name).c_str(), &a), VMA_OK);
        ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
        ASSERT_EQ(vma_setname(a, "ADDED", "DATA", "A1"), VMA_OK);
        ASSERT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
        ASSERT_EQ(vma_commit(a), VMA_OK);
        vma_close(a);
        struct stat st;
        ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(vma_open(dir.file(name).c_str(), &a), VMA_OK);
        std::vector<subfile *> recs = Records(a);
        ASSERT_FALSE(recs.empty());
        EXPECT_STREQ(recs.back()->fn, "ADDED");
        vma_close(a);
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"abs.vmarc", "dangling.vmarc", "host", "rel.vmarc"}));
    EXPECT_EQ(elsewhere.list(), (std::vector<std::string>{"new.vmarc", "real.vmarc"}));
#endif
}

TEST(Commit, ReadOnlyArchiveIsRefused) {
    // Write permission for nobody: refused for root too.
    Pending p;
    ASSERT_EQ(chmod(p.path.c_str(), 0444), 0);
    EXPECT_EQ(vma_commit(p.a), VMA_EREADONLY);
    ASSERT_EQ(chmod(p.path.c_str(), 0644), 0);
    p.ExpectUntouched();
    p.ExpectCommitWorks();
}

TEST(Commit, OwnerGroupAndModeAreKept) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX owner, group and mode";
#else
    Pending p;
    // Only root can give the archive away; others check the mode.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(p.path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(p.path.c_str(), 02664), 0);
    struct stat before, after;
    ASSERT_EQ(stat(p.path.c_str(), &before), 0);
    mode_t old = umask(077);
    ASSERT_EQ(vma_commit(p.a), VMA_OK);
    umask(old);
    ASSERT_EQ(stat(p.path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took its place
    EXPECT_EQ(after.st_mode & 07777, 02664u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
#endif
}

TEST(Commit, LongArchiveNamesCanBeChanged) {
    // The longest name a folder entry can have; nothing longer is made
    // beside it.
    TempDir dir;
    const std::string path = dir.file(std::string(249, 'n') + ".vmarc");
    WriteFile(path, TextSubfile("ONE", "EXEC", {"one"}));
    WriteFile(dir.file("host"), "added\n");
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
    ASSERT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    ASSERT_EQ(vma_delete(a), VMA_OK);
    ASSERT_EQ(vma_commit(a), VMA_OK);
    vma_close(a);
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    EXPECT_EQ(Records(a).size(), 1u);
    vma_close(a);
}

TEST(Commit, KilledAddOrCommitLeavesNothingBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and SIGKILL";
#else
    // The process dies in the middle of adding a file and of committing:
    // the archive is the old one and no other file is in its folder.
    for (bool in_commit : {false, true}) {
        SCOPED_TRACE(in_commit ? "commit" : "add");
        TempDir dir;
        const std::string path = dir.file("arc.vmarc"), host = dir.file("host");
        const std::string original = TextSubfile("ONE", "EXEC", {"one"}) +
                                     BinarySubfile("BULK", "BIN", RandomBytes(600000, 1), 4000);
        WriteFile(path, original);
        WriteFile(host, RandomBytes(600000, 2));
        fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            vma_archive *a = nullptr;
            if (vma_open(path.c_str(), &a) != VMA_OK || vma_new(a, nullptr) != VMA_OK)
                _exit(1);
            auto die = [](void *, uint64_t done, uint64_t) {
                if (done >= 300000)
                    raise(SIGKILL);
                return 0;
            };
            if (!in_commit)
                vma_setprogress(a, die, nullptr);
            if (vma_add(a, host.c_str()) != VMA_OK)
                _exit(1);
            vma_setprogress(a, die, nullptr);
            vma_commit(a);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        EXPECT_TRUE(ReadFile(path) == original);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"arc.vmarc", "host"}));
    }
#endif
}

namespace {

// Save As: the whole archive, changes included, goes to the new path, the
// old file stays as it was, and the handle goes on there (a later commit
// writes the new file).  Also for an archive without changes.
TEST(Commit, CommitAsWritesANewFileAndGoesOnThere) {
    Pending p;
    const std::string copy = p.dir.file("copy.vmarc");
    ASSERT_EQ(vma_commit_as(p.a, copy.c_str()), VMA_OK);
    EXPECT_EQ(ReadFile(p.path), p.original);
    int dirty = 1;
    EXPECT_EQ(vma_isdirty(p.a, &dirty), VMA_OK);
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(Extracted(p.a, p.recs.back(), p.dir.file("o3")), p.added);

    ASSERT_EQ(vma_setactive(p.a, p.recs[1]), VMA_OK);
    ASSERT_EQ(vma_setname(p.a, "LATER", nullptr, nullptr), VMA_OK);
    ASSERT_EQ(vma_commit(p.a), VMA_OK);
    EXPECT_EQ(ReadFile(p.path), p.original);
    vma_archive *b = nullptr;
    ASSERT_EQ(vma_open(copy.c_str(), &b), VMA_OK);
    const std::vector<subfile *> recs = Records(b);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_STREQ(recs[0]->fn, "RENAMED");
    EXPECT_STREQ(recs[1]->fn, "LATER");
    EXPECT_EQ(Extracted(b, recs[3], p.dir.file("o4")), p.added);

    // Unchanged, it is still written; an existing file there is replaced.
    const std::string again = p.dir.file("again.vmarc");
    WriteFile(again, "old");
    ASSERT_EQ(vma_commit_as(b, again.c_str()), VMA_OK);
    vma_close(b);
    ASSERT_EQ(vma_open(again.c_str(), &b), VMA_OK);
    EXPECT_EQ(Records(b).size(), 4u);
    vma_close(b);

    EXPECT_EQ(vma_commit_as(p.a, ""), VMA_EBADARG);
    EXPECT_EQ(vma_commit_as(p.a, nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_commit_as(p.a, p.dir.file("no/such/folder.vmarc").c_str()), VMA_EOPENTMP);
}

TEST(Commit, GetconvGivesTheTextTable) {
    TempDir dir;
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(dir.file("none.vmarc").c_str(), &a), VMA_OK);
    unsigned char e2a[256];
    ASSERT_EQ(vma_getconv(a, e2a), VMA_OK);
    EXPECT_EQ(e2a[0xC1], 'A');
    EXPECT_EQ(e2a[0x81], 'a');
    EXPECT_EQ(e2a[0x40], ' ');
    EXPECT_EQ(e2a[0xF0], '0');
    EXPECT_EQ(vma_getconv(a, nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_getconv(nullptr, e2a), VMA_EBADARG);
    vma_close(a);
}

}  // namespace
