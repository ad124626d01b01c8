// Extraction: text and binary output, record formats, content type
// detection, host file times, failures.
#include "archive_builder.h"
#include "in_child.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// One archive on disk; extract(i, mode) writes subfile i and returns its code.
struct Fixture {
    TempDir dir;
    vma_archive *a = nullptr;
    std::vector<subfile *> recs;
    explicit Fixture(const std::string &bytes) {
        WriteFile(dir.file("t.vmarc"), bytes);
        EXPECT_EQ(vma_open(dir.file("t.vmarc").c_str(), &a), VMA_OK);
        subfile *r;
        for (int c = vma_first(a, &r); a && c == VMA_OK; c = vma_next(a, &r))
            recs.push_back(r);
    }
    ~Fixture() { vma_close(a); }
    int extract(size_t i, unsigned mode, const std::string &name = "out") {
        vma_setmode(a, mode);
        vma_setactive(a, recs.at(i));
        return vma_extract(a, dir.file(name).c_str());
    }
    std::string out(const std::string &name = "out") { return ReadFile(dir.file(name)); }
};

Header Asis(char recfm, uint32_t lrecl) {
    Header h;
    h.recfm = recfm;
    h.lrecl = lrecl;
    return h;
}

}  // namespace

TEST(Extract, RecordFormatsInTextAndBinary) {
    struct Case {
        char recfm;
        uint32_t lrecl;
        std::vector<std::string> records;  // ASCII, stored as EBCDIC
        unsigned mode;
        std::string expected;  // ASCII; "E:" prefix means EBCDIC of the rest
        int64_t uncompressed;  // the records' bytes, the same after any extraction
    };
    const Case cases[] = {
        {'V', 80, {"ABC", "DE"}, VMA_MODE_TEXT, "ABC\nDE\n", 5},
        {'V', 80, {"ABC", "DE"}, VMA_MODE_BINARY, "E:ABCDE", 5},
        {'F', 4, {"ABCDEFGH"}, VMA_MODE_TEXT, "ABCD\nEFGH", 8},
        {'F', 4, {"ABC", "DEFGH"}, VMA_MODE_TEXT, "ABCD\nEFGH", 8},  // ASIS boundaries carry no meaning in F
        {'F', 4, {"ABCDEFGH"}, VMA_MODE_BINARY, "E:ABCDEFGH", 8},
        {'F', 4, {"ABCDEFGH"}, 3, "E:ABCDEFGH", 8},  // mode 3 extracts as binary
        {'V', 80, {}, VMA_MODE_TEXT, "\n", 0},        // no records: one empty line
        {'V', 3, {"ABCDEFG"}, VMA_MODE_TEXT, "ABCDEFG\n", 7},  // lrecl + 4 still fits
    };
    for (const auto &c : cases) {
        std::vector<std::string> recs;
        for (const auto &r : c.records)
            recs.push_back(Ebcdic(r));
        Fixture f(Subfile(Asis(c.recfm, c.lrecl), AsisData(recs)));
        // The size is known from the open, before anything is decoded again.
        uint64_t size = 0;
        ASSERT_EQ(vma_setmode(f.a, c.mode), VMA_OK);
        ASSERT_EQ(vma_setactive(f.a, f.recs[0]), VMA_OK);
        ASSERT_EQ(vma_extractsize(f.a, &size), VMA_OK);
        ASSERT_EQ(f.extract(0, c.mode), VMA_OK) << c.expected;
        std::string want = c.expected.rfind("E:", 0) == 0 ? Ebcdic(c.expected.substr(2)) : c.expected;
        EXPECT_EQ(f.out(), want);
        EXPECT_EQ(size, want.size()) << c.expected;
        EXPECT_EQ(f.recs[0]->uncompressed, c.uncompressed) << c.expected;
    }
}

TEST(Extract, CrLfLineEnds) {
    // A CR before every LF of text, in files and through callbacks alike,
    // and counted by the size; binary is untouched.
    const struct {
        char recfm;
        uint32_t lrecl;
        unsigned mode;
        std::string expected;  // "E:" prefix means EBCDIC of the rest
    } cases[] = {
        {'V', 80, VMA_MODE_TEXT, "ABC\r\nDEFGH\r\n"},
        {'F', 4, VMA_MODE_TEXT, "ABCD\r\nEFGH"},
        {'V', 80, VMA_MODE_BINARY, "E:ABCDEFGH"},
    };
    for (const auto &c : cases) {
        const std::vector<std::string> recs =
            c.recfm == 'V' ? std::vector<std::string>{Ebcdic("ABC"), Ebcdic("DEFGH")} : std::vector<std::string>{Ebcdic("ABCDEFGH")};
        Fixture f(Subfile(Asis(c.recfm, c.lrecl), AsisData(recs)));
        ASSERT_EQ(vma_setlineends(f.a, VMA_LINES_CRLF), VMA_OK);
        ASSERT_EQ(f.extract(0, c.mode), VMA_OK);
        const std::string want = c.expected.rfind("E:", 0) == 0 ? Ebcdic(c.expected.substr(2)) : c.expected;
        EXPECT_EQ(f.out(), want);
        uint64_t size = 0;
        ASSERT_EQ(vma_extractsize(f.a, &size), VMA_OK);
        EXPECT_EQ(size, want.size());
        std::string got;
        auto take = [](void *ctx, const void *data, size_t len) {
            static_cast<std::string *>(ctx)->append(static_cast<const char *>(data), len);
            return 0;
        };
        ASSERT_EQ(vma_extract_to(f.a, take, &got), VMA_OK);
        EXPECT_EQ(got, want);
    }
    Fixture f(Subfile(Asis('V', 80), AsisData({Ebcdic("x")})));
    EXPECT_EQ(vma_setlineends(f.a, 2), VMA_EBADARG);
    EXPECT_EQ(vma_setlineends(nullptr, VMA_LINES_LF), VMA_EBADARG);
    ASSERT_EQ(vma_setlineends(f.a, VMA_LINES_LF), VMA_OK);
    ASSERT_EQ(f.extract(0, VMA_MODE_TEXT), VMA_OK);
    EXPECT_EQ(f.out(), "x\n");
}

TEST(Extract, RecordTooLongForItsLengthOverflows) {
    Fixture v(Subfile(Asis('V', 3), AsisData({Ebcdic("ABCDEFGH")})));  // lrecl + 5
    EXPECT_EQ(v.extract(0, VMA_MODE_TEXT), VMA_EOVERFLOW);
    Fixture f(Subfile(Asis('F', 0), AsisData({Ebcdic("AB")})));
    EXPECT_EQ(f.extract(0, VMA_MODE_BINARY), VMA_EOVERFLOW);
    EXPECT_EQ(f.extract(0, VMA_MODE_TEXT), VMA_EOVERFLOW);
}

TEST(Extract, TranslationUsesCodePage1047) {
    // EBCDIC 15 (NL) becomes 85 and EBCDIC 25 (LF) a line feed.
    Fixture f(Subfile(Asis('V', 80), AsisData({std::string("\xc1\x15\x25\xad\xbd", 5)})));
    ASSERT_EQ(f.extract(0, VMA_MODE_TEXT), VMA_OK);
    EXPECT_EQ(f.out(), std::string("A\x85\n[]\n"));
}

TEST(Extract, AutomaticModeFollowsTheFirst1024Bytes) {
    // A stored control byte among the first 1024 delivered bytes makes the
    // subfile binary; one byte later it does not count.
    std::string at1024 = std::string(1023, '\x40') + '\x01';
    std::string at1025 = std::string(1024, '\x40') + '\x01';
    Fixture f(Subfile(Asis('V', 2000), AsisData({at1024})) + Subfile(Asis('V', 2000), AsisData({at1025})));
    ASSERT_EQ(f.recs.size(), 2u);
    EXPECT_EQ(f.recs[0]->type, VMA_TYPE_BINARY);
    EXPECT_EQ(f.recs[1]->type, VMA_TYPE_TEXT);
    ASSERT_EQ(f.extract(0, VMA_MODE_AUTO, "bin"), VMA_OK);
    EXPECT_EQ(f.out("bin"), at1024);
    ASSERT_EQ(f.extract(1, VMA_MODE_AUTO, "txt"), VMA_OK);
    EXPECT_EQ(f.out("txt"), std::string(1024, ' ') + "\x01\n");
}

TEST(Extract, StoredTabsAreText) {
    // EBCDIC 05 is the tab of C sources and HTML kept on CMS: text, which
    // automatic mode extracts with ASCII tabs.  Other control codes stay
    // binary.
    const struct {
        std::string stored;
        int type;
    } cases[] = {
        {Ebcdic("int main()") + "\x05" + Ebcdic("{"), VMA_TYPE_TEXT},
        {Ebcdic("a") + "\x0d\x25" + Ebcdic("b"), VMA_TYPE_TEXT},  // CR, LF
        {Ebcdic("a") + "\x07" + Ebcdic("b"), VMA_TYPE_BINARY},     // EBCDIC DEL
        {Ebcdic("a") + std::string(1, '\0'), VMA_TYPE_BINARY},
    };
    for (const auto &c : cases) {
        Fixture f(Subfile(Asis('V', 80), AsisData({c.stored})));
        ASSERT_EQ(f.recs.size(), 1u);
        EXPECT_EQ(f.recs[0]->type, c.type) << Ascii(c.stored);
    }
    Fixture f(Subfile(Asis('V', 80), AsisData({cases[0].stored})));
    ASSERT_EQ(f.extract(0, VMA_MODE_AUTO), VMA_OK);
    EXPECT_EQ(f.out(), "int main()\t{\n");
}

TEST(Extract, HostFileGetsTheSubfileTimeAsLocalTime) {
    Header h = Asis('V', 80);
    h.year = 2021, h.month = 3, h.day = 4, h.hour = 5, h.minute = 6, h.second = 7;
    Fixture f(Subfile(h, AsisData({Ebcdic("x")})));
    ASSERT_EQ(f.extract(0, VMA_MODE_TEXT), VMA_OK);
    struct stat st;
    ASSERT_EQ(stat(f.dir.file("out").c_str(), &st), 0);
    struct tm tm {};
    tm.tm_year = 121, tm.tm_mon = 2, tm.tm_mday = 4, tm.tm_hour = 5, tm.tm_min = 6, tm.tm_sec = 7, tm.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, mktime(&tm));
}

TEST(Extract, Failures) {
    Fixture f(Subfile(Asis('V', 80), AsisData({Ebcdic("x")})));
    vma_setmode(f.a, VMA_MODE_TEXT);
    subfile *r;
    EXPECT_EQ(vma_first(f.a, &r), VMA_OK);
    EXPECT_EQ(vma_next(f.a, &r), VMA_ENOMORE);
    EXPECT_EQ(vma_extract(f.a, f.dir.file("x").c_str()), VMA_ENOACTIVE);
    EXPECT_EQ(f.extract(0, VMA_MODE_TEXT, "missing/dir/out"), VMA_EOPENOUT);
    // A subfile that never received data has nothing to extract.
    ASSERT_EQ(vma_new(f.a, nullptr), VMA_OK);
    EXPECT_EQ(vma_extract(f.a, f.dir.file("new").c_str()), VMA_EBADARG);
    EXPECT_FALSE(Exists(f.dir.file("new")));
    // The system's reason comes with a folder that is not there.
    errno = 0;
    EXPECT_EQ(f.extract(0, VMA_MODE_TEXT, "missing/out"), VMA_EOPENOUT);
    EXPECT_EQ(errno, ENOENT);

}

TEST(Extract, WriteErrorLeavesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and a file size limit (setrlimit)";
#else
    // A file size limit stands in for a full disk.
    Fixture f(Subfile(Asis('V', 80), AsisData(std::vector<std::string>(200, Ebcdic(std::string(79, 'x'))))));
    InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = {4096, 4096};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        WriteFile(f.dir.file("out"), "old");
        EXPECT_EQ(f.extract(0, VMA_MODE_TEXT), VMA_EWRITE);
        EXPECT_EQ(f.out(), "old");
        EXPECT_EQ(f.dir.list(), (std::vector<std::string>{"out", "t.vmarc"}));
    });
#endif
}

TEST(Extract, NeverThroughWhatIsAtTheOutputName) {
#ifdef _WIN32
    GTEST_SKIP() << "makes symbolic links, hard links and a FIFO (Windows: the Platform tests)";
#else
    // Links at the output name are replaced, never followed; a file with a
    // second hard link keeps its content there; without the replace flag
    // nothing is touched; a FIFO, a folder and the archive itself are
    // refused.
    Fixture f(Subfile(Asis('V', 80), AsisData({Ebcdic("new")})));
    TempDir outside;
    WriteFile(outside.file("target"), "outside");
    WriteFile(f.dir.file("shared"), "shared");
    ASSERT_EQ(link(f.dir.file("shared").c_str(), outside.file("hard").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("target").c_str(), f.dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("absent").c_str(), f.dir.file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(f.dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(f.dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(link(f.dir.file("t.vmarc").c_str(), f.dir.file("same").c_str()), 0);
    vma_setmode(f.a, VMA_MODE_TEXT);
    ASSERT_EQ(vma_setactive(f.a, f.recs[0]), VMA_OK);
    const std::string archive = ReadFile(f.dir.file("t.vmarc"));

    for (const char *name : {"link", "dangling", "shared"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vma_extract_file(f.a, f.dir.file(name).c_str(), 0), VMA_EEXIST);
        ASSERT_EQ(vma_extract_file(f.a, f.dir.file(name).c_str(), VMA_EXTRACT_REPLACE), VMA_OK);
        struct stat st;
        ASSERT_EQ(lstat(f.dir.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(f.out(name), "new\n");
    }
    EXPECT_EQ(ReadFile(outside.file("target")), "outside");
    EXPECT_FALSE(Exists(outside.file("absent")));
    EXPECT_EQ(ReadFile(outside.file("hard")), "shared");

    const struct {
        const char *name;
        int rc;
    } refused[] = {{"fifo", VMA_ENOTREG}, {"folder", VMA_EOPENOUT}, {"same", VMA_ESELF}, {"t.vmarc", VMA_ESELF}};
    for (const auto &r : refused)
        EXPECT_EQ(vma_extract(f.a, f.dir.file(r.name).c_str()), r.rc) << r.name;
    EXPECT_EQ(ReadFile(f.dir.file("t.vmarc")), archive);

    // A new name is created either way.
    EXPECT_EQ(vma_extract_file(f.a, f.dir.file("fresh").c_str(), 0), VMA_OK);
    EXPECT_EQ(f.out("fresh"), "new\n");
#endif
}

// A host file maker (for bytes decoded elsewhere) keeps vma_extract_file's
// rules after its handle is gone: the date, nothing at the name until it
// is complete, nothing left when dropped or when writing fails, nothing
// replaced unasked, never the archive or a folder.
TEST(Extract, HostFileMakerKeepsTheRulesApartFromTheHandle) {
    Header h = Asis('V', 80);
    h.year = 2021, h.month = 3, h.day = 4, h.hour = 5, h.minute = 6, h.second = 7;
    Fixture f(Subfile(h, AsisData({Ebcdic("x")})));
    vma_hostfile *m = nullptr;
    ASSERT_EQ(vma_hostfile_new(f.a, &m), VMA_OK);
    const subfile rec = *f.recs[0];
    vma_close(f.a);
    f.a = nullptr;

    EXPECT_EQ(vma_hostfile_write(m, "x", 1), VMA_EBADARG);  // nothing begun
    EXPECT_EQ(vma_hostfile_end(m, &rec), VMA_EBADARG);
    const std::string out = f.dir.file("out");
    ASSERT_EQ(vma_hostfile_begin(m, out.c_str(), 0), VMA_OK);
    EXPECT_EQ(vma_hostfile_begin(m, out.c_str(), 0), VMA_EBADARG);  // one at a time
    ASSERT_EQ(vma_hostfile_write(m, "made ", 5), VMA_OK);
    ASSERT_EQ(vma_hostfile_write(m, "apart\n", 6), VMA_OK);
    EXPECT_FALSE(Exists(out));
    ASSERT_EQ(vma_hostfile_end(m, &rec), VMA_OK);
    EXPECT_EQ(ReadFile(out), "made apart\n");
    EXPECT_EQ(Mtime(out), LocalTime(2021, 3, 4, 5, 6, 7));

    // Dropped: nothing left, what was there untouched.
    ASSERT_EQ(vma_hostfile_begin(m, f.dir.file("dropped").c_str(), 0), VMA_OK);
    ASSERT_EQ(vma_hostfile_write(m, "half", 4), VMA_OK);
    EXPECT_EQ(vma_hostfile_end(m, nullptr), VMA_OK);
    EXPECT_EQ(vma_hostfile_begin(m, out.c_str(), VMA_EXTRACT_REPLACE), VMA_OK);
    vma_hostfile_end(m, nullptr);
    EXPECT_EQ(ReadFile(out), "made apart\n");
    EXPECT_EQ(f.dir.list(), (std::vector<std::string>{"out", "t.vmarc"}));

    const struct {
        const char *name;
        unsigned flags;
        int rc;
    } refused[] = {{"out", 0, VMA_EEXIST}, {"t.vmarc", VMA_EXTRACT_REPLACE, VMA_ESELF}, {"", 0, VMA_EOPENOUT}};
    for (const auto &r : refused)
        EXPECT_EQ(vma_hostfile_begin(m, f.dir.file(r.name).c_str(), r.flags), r.rc) << r.name;
    // Something put at the name meanwhile is kept.
    ASSERT_EQ(vma_hostfile_begin(m, f.dir.file("late").c_str(), 0), VMA_OK);
    WriteFile(f.dir.file("late"), "theirs");
    EXPECT_EQ(vma_hostfile_end(m, &rec), VMA_EEXIST);
    EXPECT_EQ(ReadFile(f.dir.file("late")), "theirs");
#ifndef _WIN32
    InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = {4096, 4096};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        ASSERT_EQ(vma_hostfile_begin(m, f.dir.file("big").c_str(), 0), VMA_OK);
        const std::string bytes(8192, 'x');
        EXPECT_EQ(vma_hostfile_write(m, bytes.data(), bytes.size()), VMA_EWRITE);
        vma_hostfile_end(m, nullptr);
        EXPECT_FALSE(Exists(f.dir.file("big")));
    });
#endif
    vma_hostfile_free(m);
    vma_hostfile_free(nullptr);
}

TEST(Extract, CancelledExtractionLeavesTheOldFile) {
    Fixture f(Subfile(Asis('V', 80), AsisData(std::vector<std::string>(4000, Ebcdic(std::string(79, 'x'))))));
    WriteFile(f.dir.file("out"), "old");
    vma_setprogress(f.a, [](void *, uint64_t, uint64_t) { return 1; }, nullptr);
    EXPECT_EQ(f.extract(0, VMA_MODE_TEXT), VMA_ECANCEL);
    EXPECT_EQ(f.out(), "old");
    EXPECT_EQ(f.dir.list(), (std::vector<std::string>{"out", "t.vmarc"}));
}

TEST(Extract, RefusedWhenTheFileSystemHasNoRoom) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and a memory file system mounted in a namespace";
#else
    // A subfile of 1 MiB against a file system of 256 KiB: a memory file
    // system mounted in a namespace of a child process of its own.
    Fixture f(Subfile(Asis('V', 1024), AsisData(std::vector<std::string>(1024, Ebcdic(std::string(1023, 'x'))))));
    vma_setmode(f.a, VMA_MODE_TEXT);
    ASSERT_EQ(vma_setactive(f.a, f.recs[0]), VMA_OK);
    uint64_t size = 0;
    ASSERT_EQ(vma_extractsize(f.a, &size), VMA_OK);
    EXPECT_EQ(size, 1u << 20);
    TempDir small;
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!SmallFileSystem(small.path(), "size=256k"))
            _exit(77);
        int rc = vma_extract(f.a, (small.path() + "/out").c_str());
        _exit(rc == VMA_ENOSPACE && !Exists(small.path() + "/out") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no memory file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

namespace {

struct Each {
    TempDir *dir;
    std::vector<std::string> names;
    std::vector<int64_t> sizes_seen;  // compressed size when handed over (not yet known)
    int stop_at = -1;
};

int ExtractEach(void *ctx, vma_archive *a, subfile *rec) {
    Each &e = *static_cast<Each *>(ctx);
    e.sizes_seen.push_back(rec->compressed);
    const std::string name = std::string(rec->fn) + "." + rec->ft;
    if ((int)e.names.size() == e.stop_at)
        return 1;
    e.names.push_back(name);
    vma_setencoding(a, VMA_HOST_UTF8);
    vma_extract(a, e.dir->file(name).c_str());  // a damaged one fails and writes nothing
    return 0;
}

}  // namespace

// Extracting while the scan finds each subfile (one decoding for both) gives
// what opening first and extracting afterwards gives, records and files
// alike; a damaged subfile writes nothing and is not kept.
TEST(Extract, WhileOpening) {
    TempDir d;
    const std::string path = d.file("t.vmarc");
    {
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        struct Host {
            const char *fn, *method;
            char recfm;
            std::string bytes;
        } hosts[] = {{"TEXT", "LZW", 'V', TextLines(200000, 1)},
                     {"BIN", "LZW", 'V', RepetitiveBytes(100000, 2)},
                     {"FIXED", "ASIS", 'F', TextLines(3000, 3)},
                     {"EMPTY", "LZW", 'V', ""}};
        for (const Host &h : hosts) {
            WriteFile(d.file("host"), h.bytes);
            ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
            ASSERT_EQ(vma_setname(a, h.fn, "X", nullptr), VMA_OK);
            ASSERT_EQ(vma_setmethod(a, h.method), VMA_OK);
            ASSERT_EQ(vma_setrecfm(a, h.recfm), VMA_OK);
            ASSERT_EQ(vma_setlrecl(a, 200), VMA_OK);
            ASSERT_EQ(vma_add(a, d.file("host").c_str()), VMA_OK);
        }
        ASSERT_EQ(vma_commit(a), VMA_OK);
        vma_close(a);
    }
    const std::string whole = ReadFile(path);
    TempDir before, during;
    std::vector<subfile> expected;
    {
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        vma_setencoding(a, VMA_HOST_UTF8);
        subfile *r;
        for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r)) {
            expected.push_back(*r);
            ASSERT_EQ(vma_extract(a, before.file(std::string(r->fn) + "." + r->ft).c_str()), VMA_OK);
        }
        vma_close(a);
    }
    ASSERT_EQ(expected.size(), 4u);

    Each each{&during, {}, {}};
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open_each(path.c_str(), 0, nullptr, nullptr, ExtractEach, &each, &a), VMA_OK);
    EXPECT_EQ(each.sizes_seen, std::vector<int64_t>(4, 0));
    EXPECT_EQ(FolderNames(during.path()), FolderNames(before.path()));
    subfile *r;
    size_t i = 0;
    for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r), ++i) {
        ASSERT_LT(i, expected.size());
        SCOPED_TRACE(r->fn);
        EXPECT_EQ(r->compressed, expected[i].compressed);
        EXPECT_EQ(r->uncompressed, expected[i].uncompressed);
        EXPECT_EQ(r->type, expected[i].type);
        const std::string name = std::string(r->fn) + "." + r->ft;
        EXPECT_EQ(ReadFile(during.file(name)), ReadFile(before.file(name)));
        // Extracting again afterwards reads the same.
        ASSERT_EQ(vma_extract(a, during.file("again").c_str()), VMA_OK);
        EXPECT_EQ(ReadFile(during.file("again")), ReadFile(before.file(name)));
    }
    EXPECT_EQ(i, expected.size());
    vma_close(a);

    // Damaged in the second subfile's data: the first is written, the
    // second neither written nor kept.
    TempDir cut;
    const std::string damaged = whole.substr(0, (size_t)(expected[1].compressed / 2 + expected[0].compressed + 100));
    WriteFile(d.file("cut.vmarc"), damaged);
    Each partial{&cut, {}, {}};
    EXPECT_EQ(vma_open_each(d.file("cut.vmarc").c_str(), 0, nullptr, nullptr, ExtractEach, &partial, &a),
              VMA_EBADDATA);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(vma_open_each(d.file("cut.vmarc").c_str(), VMA_OPEN_DAMAGED, nullptr, nullptr, ExtractEach, &partial, &a),
              VMA_OK);
    EXPECT_EQ(FolderNames(cut.path()), std::vector<std::string>{"TEXT.X"});
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    EXPECT_EQ(vma_next(a, &r), VMA_ENOMORE);
    vma_close(a);

    // The callback stops the open.
    Each stop{&cut, {}, {}, 1};
    EXPECT_EQ(vma_open_each(path.c_str(), 0, nullptr, nullptr, ExtractEach, &stop, &a), VMA_ECANCEL);
    EXPECT_EQ(a, nullptr);
}
