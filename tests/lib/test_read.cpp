// Opening, scanning and walking archives; return code texts.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Opens bytes written to a temporary archive; the handle is closed at the end.
struct Opened {
    TempDir dir;
    vma_archive *a = nullptr;
    int rc;
    explicit Opened(const std::string &bytes) {
        WriteFile(dir.file("t.vmarc"), bytes);
        rc = vma_open(dir.file("t.vmarc").c_str(), &a);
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
    EXPECT_STREQ(vma_strerror(VMA_ECANCEL + 1), "Invalid error code passed to vma_strerror()");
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
    TempDir dir;
    vma_archive *a = reinterpret_cast<vma_archive *>(1);
    EXPECT_EQ(vma_open(dir.path().c_str(), &a), VMA_EOPENIN);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(vma_open(dir.file("fifo").c_str(), &a), VMA_EOPENIN);  // and does not block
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

TEST(Scan, EndsOfFile) {
    // A header cut short, an empty file and a file without a marker open
    // as archives with fewer (or no) subfiles.
    std::string two = Text("A") + HeaderBytes(Header()).substr(0, 20);
    Opened cut(two);
    ASSERT_EQ(cut.rc, VMA_OK);
    EXPECT_EQ(cut.records().size(), 1u);
    Opened none(std::string(1000, 'x'));
    ASSERT_EQ(none.rc, VMA_OK);
    EXPECT_TRUE(none.records().empty());
}

TEST(Scan, AsciiTranslatedArchiveIsRefused) {
    std::string good = Text("A");
    std::string ascii = Ascii(good);
    Opened o(good + ascii);
    EXPECT_EQ(o.rc, VMA_EASCII);
    EXPECT_EQ(o.a, nullptr);
}

TEST(Scan, CorruptDataFailsTheWholeOpen) {
    Header h;
    h.flags = 0;  // LZW
    Opened lzw(Text("A") + Subfile(h, PackCodes({300, 0, 0})));
    EXPECT_EQ(lzw.rc, VMA_EBADDATA);
    EXPECT_EQ(lzw.a, nullptr);
    Opened asis(HeaderBytes(Header()) + std::string("\x00\x05\xc1", 3));
    EXPECT_EQ(asis.rc, VMA_ESHORT);
}
