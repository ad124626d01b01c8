// Opening, scanning and walking archives; return code texts.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Opens bytes written to a temporary archive; the handle is closed at the end.
struct Opened {
    TempDir dir;
    vma_archive *a = nullptr;
    int rc;
    explicit Opened(const std::string &bytes, unsigned flags = 0) {
        WriteFile(dir.file("t.vmarc"), bytes);
        rc = vma_open_flags(dir.file("t.vmarc").c_str(), flags, nullptr, nullptr, &a);
    }
    ~Opened() { vma_close(a); }
    std::vector<subfile *> records() {
        std::vector<subfile *> v;
        subfile *r;
        for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r))
            v.push_back(r);
        return v;
    }
};

std::string Text(const std::string &fn, const std::string &ft = "EXEC") { return TextSubfile(fn, ft, {"X"}); }

}  // namespace

TEST(ReturnCodes, TextsAndOutOfRange) {
    EXPECT_STREQ(vma_strerror(0), "No error");
    EXPECT_STREQ(vma_strerror(3), "Internal error - output buffer overflow");
    EXPECT_STREQ(vma_strerror(10), "caller error - bad argument passed to library function");
    EXPECT_STREQ(vma_strerror(18), "record length too large for z/OS and kin");
    EXPECT_STREQ(vma_strerror(36), "rename failed...manual rename required");
    EXPECT_STREQ(vma_strerror(37), "");
    EXPECT_STREQ(vma_strerror(VMA_ECANCEL), "cancelled");
    EXPECT_STREQ(vma_strerror(VMA_ENOTARCHIVE), "not a VMARC archive");
    EXPECT_STREQ(vma_strerror(VMA_ENOSPACE), "not enough free space");
    EXPECT_STREQ(vma_strerror(VMA_ELONGLINE + 1), "Invalid error code passed to vma_strerror()");
    EXPECT_STREQ(vma_strerror(-1), "Invalid error code passed to vma_strerror()");
}

TEST(Handle, NullArgumentsGiveBadArg) {
    subfile *r = nullptr;
    EXPECT_EQ(vma_open(nullptr, nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_first(nullptr, &r), VMA_EBADARG);
    EXPECT_EQ(vma_next(nullptr, &r), VMA_EBADARG);
    EXPECT_EQ(vma_getactive(nullptr, &r), VMA_EBADARG);
    EXPECT_EQ(vma_setactive(nullptr, r), VMA_EBADARG);
    EXPECT_EQ(vma_setmode(nullptr, 0), VMA_EBADARG);
    EXPECT_EQ(vma_extract(nullptr, "x"), VMA_EBADARG);
    EXPECT_EQ(vma_setconv(nullptr, nullptr, nullptr), VMA_EBADARG);
    vma_close(nullptr);

    Opened o(Text("A"));
    ASSERT_EQ(o.rc, VMA_OK);
    EXPECT_EQ(vma_first(o.a, nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_setactive(o.a, nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_extract(o.a, nullptr), VMA_EBADARG);
}

TEST(Handle, IterationEndsWithNoMoreThenNoActive) {
    Opened empty("");
    ASSERT_EQ(empty.rc, VMA_OK);
    subfile *r;
    EXPECT_EQ(vma_first(empty.a, &r), VMA_ENOMORE);
    EXPECT_EQ(vma_getactive(empty.a, &r), VMA_ENOACTIVE);
    EXPECT_EQ(vma_next(empty.a, &r), VMA_ENOACTIVE);

    Opened o(Text("A") + Text("B") + Text("C"));
    ASSERT_EQ(o.rc, VMA_OK);
    auto recs = o.records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_STREQ(recs[2]->fn, "C");
    EXPECT_EQ(vma_next(o.a, &r), VMA_ENOACTIVE);  // the walk already ran past the end

    // A pointer that is not one of the records leaves the active one alone.
    ASSERT_EQ(vma_setactive(o.a, recs[1]), VMA_OK);
    subfile stranger = *recs[0];
    EXPECT_EQ(vma_setactive(o.a, &stranger), VMA_ENOTFOUND);
    ASSERT_EQ(vma_getactive(o.a, &r), VMA_OK);
    EXPECT_EQ(r, recs[1]);
}

// Records are found by address however many subfiles come and go: the
// index grows past its first size and carries the marks of deleted ones.
TEST(Handle, RecordsStayFoundThroughManyAdditionsAndDeletions) {
    Opened o("");
    ASSERT_EQ(o.rc, VMA_OK);
    std::vector<subfile *> kept;
    for (int round = 0; round < 3; ++round) {
        std::vector<subfile *> made(400);
        for (subfile *&r : made)
            ASSERT_EQ(vma_new(o.a, &r), VMA_OK);
        for (size_t i = 0; i < made.size(); ++i) {
            if (i % 2 == 0) {
                kept.push_back(made[i]);
                continue;
            }
            ASSERT_EQ(vma_setactive(o.a, made[i]), VMA_OK);
            ASSERT_EQ(vma_delete(o.a), VMA_OK);
        }
    }
    // Archive order is the order of creation, without the deleted ones.
    EXPECT_EQ(o.records(), kept);
    for (subfile *r : kept) {
        ASSERT_EQ(vma_setactive(o.a, r), VMA_OK);
        subfile *active = nullptr;
        ASSERT_EQ(vma_getactive(o.a, &active), VMA_OK);
        ASSERT_EQ(active, r);
    }
    // Deleting from both ends keeps the walk whole.
    ASSERT_EQ(vma_setactive(o.a, kept.front()), VMA_OK);
    ASSERT_EQ(vma_delete(o.a), VMA_OK);
    ASSERT_EQ(vma_setactive(o.a, kept.back()), VMA_OK);
    ASSERT_EQ(vma_delete(o.a), VMA_OK);
    EXPECT_EQ(o.records(), std::vector<subfile *>(kept.begin() + 1, kept.end() - 1));

    Opened other(Text("A"));
    ASSERT_EQ(other.rc, VMA_OK);
    EXPECT_EQ(vma_setactive(o.a, other.records()[0]), VMA_ENOTFOUND);
}

TEST(Handle, ModeAcceptsZeroToThree) {
    Opened o(Text("A"));
    EXPECT_EQ(vma_setmode(o.a, 3), VMA_OK);
    EXPECT_EQ(vma_setmode(o.a, 4), VMA_EBADARG);
    EXPECT_EQ(vma_setmode(o.a, 0xFFFFFFFFu), VMA_EBADARG);
}

TEST(Open, MissingFileStartsAnEmptyArchive) {
    TempDir dir;
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(dir.file("new.vmarc").c_str(), &a), VMA_OK);
    subfile *r;
    EXPECT_EQ(vma_first(a, &r), VMA_ENOMORE);
    vma_close(a);
    EXPECT_FALSE(Exists(dir.file("new.vmarc")));
}

TEST(Open, SomethingThatIsNotAFileFailsToOpen) {
#ifdef _WIN32
    GTEST_SKIP() << "makes a FIFO";
#else
    TempDir dir;
    vma_archive *a = reinterpret_cast<vma_archive *>(1);
    EXPECT_EQ(vma_open(dir.path().c_str(), &a), VMA_ENOTREG);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(vma_open(dir.file("fifo").c_str(), &a), VMA_ENOTREG);  // and does not block
    // The system's reason comes with a file that cannot be opened.
    WriteFile(dir.file("file"), "");
    errno = 0;
    EXPECT_EQ(vma_open(dir.file("file/x").c_str(), &a), VMA_EOPENIN);
    EXPECT_EQ(errno, ENOTDIR);
#endif
}

TEST(Open, BytesWithoutASubfileAreNotAnArchive) {
    // A text file (the arguments of "add" swapped, say), zeros, a marker
    // without its header: nothing that could be committed over.  Only an
    // empty file is an empty archive.
    const std::string marker = HeaderBytes(Header()).substr(0, 8);
    const struct {
        std::string bytes;
        int rc;
    } cases[] = {
        {"My thesis\n\nChapter 1\n", VMA_ENOTARCHIVE},
        {std::string(1 << 20, '\0'), VMA_ENOTARCHIVE},
        {std::string(80, '\x40'), VMA_ENOTARCHIVE},
        {"noise " + marker + std::string(1, '\x02') + std::string(40, 'x'), VMA_ENOTARCHIVE},
        {"", VMA_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        Opened o(c.bytes);
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(o.a == nullptr, c.rc != VMA_OK);
        EXPECT_EQ(ReadFile(o.dir.file("t.vmarc")), c.bytes);
    }
}

TEST(Scan, FindsSubfilesBetweenPaddingAndNoise) {
    Header h;
    h.fn = "PROFILE";
    h.ft = "";  // eight blanks
    std::string s = std::string("garbage \x7a\xc3 noise", 16) + Text("FIRST") + std::string(37, '\x40') +
                    Subfile(h, AsisData({Ebcdic("x")}), false);
    Opened o(s);
    ASSERT_EQ(o.rc, VMA_OK);
    auto recs = o.records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_STREQ(recs[0]->fn, "FIRST");
    EXPECT_STREQ(recs[1]->fn, "PROFILE");
    EXPECT_STREQ(recs[1]->ft, "");
    EXPECT_STREQ(recs[1]->fm, "A1");
    // The noise in front is unrecognised; the blanks are padding.
    uint64_t stray = 0;
    int64_t first = -1;
    ASSERT_EQ(vma_stray(o.a, &stray, &first), VMA_OK);
    EXPECT_EQ(stray, 16u);
    EXPECT_EQ(first, 0);
}

TEST(Scan, HeaderFields) {
    struct Case {
        uint8_t flags;
        int year_byte;
        bool ext;
        uint32_t lrecl;
        int year;
        const char *method;
    };
    const Case cases[] = {
        {0x21, 0x05, true, 65536, 2005, "LZW"},
        {0x00, 0x59, false, 80, 2059, "LZW"},
        {0x00, 0x60, false, 80, 1960, "LZW"},
        {0x40, 0x98, false, 255, 1998, "ASIS"},
        {0x80, 0x21, false, 80, 2021, "S2"},
        {0xC0, 0x21, false, 80, 2021, "ASIS"},  // ASIS wins over S2
    };
    for (const auto &c : cases) {
        Header h;
        h.lrecl = c.lrecl;
        h.extension = c.ext;
        std::string hdr = HeaderBytes(h);
        hdr[30] = static_cast<char>(c.year_byte);
        hdr[37] = static_cast<char>(c.flags);
        std::string data = c.flags & 0x40 ? AsisData({}) : PackCodes({0, 0});
        Opened o(hdr + data);
        ASSERT_EQ(o.rc, VMA_OK) << c.method;
        auto recs = o.records();
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0]->year, c.year);
        EXPECT_EQ(recs[0]->lrecl, c.lrecl);
        EXPECT_STREQ(recs[0]->method, c.method);
        EXPECT_EQ(recs[0]->month, 3);
        EXPECT_EQ(recs[0]->second, 7);
        EXPECT_EQ(recs[0]->recfm, 'V');
        EXPECT_EQ(recs[0]->version, 1);
    }
}

TEST(Scan, RejectedCandidatesAreScannedAgain) {
    // A version byte of 2 is skipped.  A candidate that fails a check gives
    // back every byte after its version byte, so a real header starting
    // inside it is found: right after the version byte (the release check
    // fails on the marker), or in its file name field (the file type check
    // fails on the real header's version byte).  A bad month (0x13) rejects
    // a complete candidate.
    const std::string marker = HeaderBytes(Header()).substr(0, 8);
    std::string v2 = HeaderBytes(Header());
    v2[8] = 2;
    std::string m13 = HeaderBytes(Header());
    m13[31] = 0x13;
    Opened o(v2 + Text("ONE") + marker + '\x01' + Text("TWO") + marker + std::string("\x01\x00", 2) +
             Text("THREE") + m13 + Text("FOUR"));
    ASSERT_EQ(o.rc, VMA_OK);
    std::vector<std::string> names;
    for (auto *r : o.records())
        names.push_back(r->fn);
    EXPECT_EQ(names, (std::vector<std::string>{"ONE", "TWO", "THREE", "FOUR"}));
}

TEST(Scan, UnrecognisedBytesAreCounted) {
    // Zeros and EBCDIC blanks between subfiles are padding.  Anything else
    // outside the subfiles is counted: a subfile whose header the scan
    // rejects (a control character in its name), noise at the end.
    Header bad;
    bad.fn = "BAD\x01";
    const std::string one = Text("ONE"), rejected = Subfile(bad, AsisData({Ebcdic("lost")}));
    uint64_t rejected_bytes = 0;
    for (char ch : rejected)
        rejected_bytes += ch != '\0' && ch != '\x40';
    const struct {
        std::string bytes;
        uint64_t stray;
        int64_t first;
    } cases[] = {
        {one + std::string(7, '\x40') + Text("TWO"), 0, -1},
        {one + rejected + Text("TWO"), rejected_bytes, (int64_t)one.size()},
        {one + "trailing noise", 14, (int64_t)one.size()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        Opened o(c.bytes);
        ASSERT_EQ(o.rc, VMA_OK);
        uint64_t stray = 99;
        int64_t first = 99;
        ASSERT_EQ(vma_stray(o.a, &stray, &first), VMA_OK);
        EXPECT_EQ(stray, c.stray);
        EXPECT_EQ(first, c.first);
    }
    EXPECT_EQ(vma_stray(nullptr, nullptr, nullptr), VMA_EBADARG);
}

TEST(Scan, DamagedArchiveOpensReadOnlyWithTheSubfilesBefore) {
    Header lzw;
    lzw.fn = "BROKEN";
    lzw.flags = 0;
    const std::string good = Text("ONE") + Text("TWO");
    const std::string full = good + Subfile(lzw, PackCodes({0xC1 + 1, 0xC2 + 1, 257, 0, 0})) + Text("FOUR");
    const int64_t at = (int64_t)good.size();
    const struct {
        std::string bytes;
        int damage;
    } cases[] = {
        {good + Subfile(lzw, PackCodes({300, 0, 0})) + Text("FOUR"), VMA_EBADDATA},  // a code never made
        {full.substr(0, (size_t)at + 40), VMA_EBADDATA},                               // LZW data cut off
        {full.substr(0, (size_t)at + 20), VMA_ESHORT},                                 // inside the header
        {full.substr(0, (size_t)at + 8), VMA_ESHORT},                                  // just the marker
        {good + HeaderBytes(Header()) + std::string("\x00\x05\xc1", 3), VMA_ESHORT},  // ASIS record cut off
        // ... and one of many kilobytes, beyond the bytes the scan looks at
        {good + BinarySubfile("BIG", "BIN", RandomBytes(300000, 1), 65535).substr(0, 200000), VMA_ESHORT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // Opened whole or not at all, unless asked for.
        Opened plain(c.bytes);
        EXPECT_EQ(plain.rc, c.damage);
        EXPECT_EQ(plain.a, nullptr);
        Opened o(c.bytes, VMA_OPEN_DAMAGED);
        ASSERT_EQ(o.rc, VMA_OK);
        int damage = -1;
        int64_t offset = -2;
        ASSERT_EQ(vma_damage(o.a, &damage, &offset), VMA_OK);
        EXPECT_EQ(damage, c.damage);
        EXPECT_EQ(offset, at);
        auto recs = o.records();
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_STREQ(recs[1]->fn, "TWO");
        // What is there extracts; nothing changes the archive.
        ASSERT_EQ(vma_setactive(o.a, recs[1]), VMA_OK);
        EXPECT_EQ(vma_extract(o.a, o.dir.file("two").c_str()), VMA_OK);
        EXPECT_EQ(ReadFile(o.dir.file("two")), "X\n");
        EXPECT_EQ(vma_setname(o.a, "NEW", nullptr, nullptr), VMA_EDAMAGED);
        EXPECT_EQ(vma_setdate(o.a, 2020, 1, 1), VMA_EDAMAGED);
        EXPECT_EQ(vma_delete(o.a), VMA_EDAMAGED);
        EXPECT_EQ(vma_new(o.a, nullptr), VMA_EDAMAGED);
        EXPECT_EQ(vma_add(o.a, o.dir.file("two").c_str()), VMA_EDAMAGED);
        EXPECT_EQ(vma_commit(o.a), VMA_EDAMAGED);
        EXPECT_STREQ(recs[1]->fn, "TWO");
        EXPECT_EQ(ReadFile(o.dir.file("t.vmarc")), c.bytes);
    }

    // A whole archive says so.
    Opened whole(full, VMA_OPEN_DAMAGED);
    ASSERT_EQ(whole.rc, VMA_OK);
    int damage = -1;
    int64_t offset = 0;
    ASSERT_EQ(vma_damage(whole.a, &damage, &offset), VMA_OK);
    EXPECT_EQ(damage, VMA_OK);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(whole.records().size(), 4u);
}

TEST(Scan, AsciiTranslatedArchiveIsRefused) {
    std::string good = Text("A");
    std::string ascii = Ascii(good);
    Opened o(good + ascii);
    EXPECT_EQ(o.rc, VMA_EASCII);
    EXPECT_EQ(o.a, nullptr);
}


