// Subfile attributes: the value rules of the setters, the fields that freeze
// once a subfile has data, deletion, retention and the dirty flag.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// An archive of three ASIS subfiles (A, B, C) on disk, opened.
struct Opened {
    // Declared before path, which is built from it, so it is constructed first.
    TempDir dir;
    std::string path = dir.file("t.vmarc");
    vma_archive *a = nullptr;
    // Record pointers in archive order as read at construction; the tests keep using them after
    // other records are deleted or the active subfile moves.
    std::vector<subfile *> recs;
    // Writes the three subfiles as one file, opens it, then walks the list once to fill recs.
    Opened() {
        WriteFile(path, TextSubfile("A", "EXEC", {"a"}) + TextSubfile("B", "EXEC", {"b"}) +
                            TextSubfile("C", "EXEC", {"c"}));
        EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        subfile *r;
        // vma_first and vma_next return VMA_OK while they yield a record, and the first other code
        // ends the walk.
        for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r))
            recs.push_back(r);
    }
    ~Opened() { vma_close(a); }
    // Returns the archive's dirty flag, or -1 if vma_isdirty did not set it.
    int dirty() {
        int d = -1;
        EXPECT_EQ(vma_isdirty(a, &d), VMA_OK);
        return d;
    }
    // Walks the list afresh so that deletions show; vma_first and vma_next make each subfile
    // active in turn, so a call to this moves the active subfile.
    std::vector<std::string> names() {
        std::vector<std::string> n;
        subfile *r;
        for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r))
            n.push_back(r->fn);
        return n;
    }
};

}  // namespace

TEST(Attributes, ValueRules) {
    using Call = std::function<int(vma_archive *)>;
    // Each row gives a setter call on a new subfile and the code it must return. The rows also fix
    // the order of checks (year before month, month before day, minute before second, name before
    // type before mode) and the ranges: names of 1 to 8 characters, years 1900 to 2099, days 1 to
    // 31 whatever the month, lrecl 1 to 65535. The hour given as unsigned -1 wraps to the largest
    // unsigned value, far above 23. LZW passes where lzw is refused.
    const struct {
        const char *what;
        Call call;
        int rc;
    } cases[] = {
        {"name of 8", [](vma_archive *a) { return vma_setname(a, "ABCDEFGH", nullptr, nullptr); }, VMA_OK},
        {"name of 9", [](vma_archive *a) { return vma_setname(a, "ABCDEFGHI", nullptr, nullptr); }, VMA_EFNLEN},
        {"empty name", [](vma_archive *a) { return vma_setname(a, "", nullptr, nullptr); }, VMA_EFNLEN},
        {"name with a dot", [](vma_archive *a) { return vma_setname(a, "A.B", nullptr, nullptr); }, VMA_EFNLEN},
        {"name with a blank", [](vma_archive *a) { return vma_setname(a, "A B", nullptr, nullptr); }, VMA_EFNLEN},
        {"name in Latin-1", [](vma_archive *a) { return vma_setname(a, "CAF\xC9", nullptr, nullptr); }, VMA_EFNLEN},
        {"small letters", [](vma_archive *a) { return vma_setname(a, "profile", "exec", nullptr); }, VMA_OK},
        {"type $DEFAULT", [](vma_archive *a) { return vma_setname(a, nullptr, "$DEFAULT", nullptr); }, VMA_OK},
        {"type of specials", [](vma_archive *a) { return vma_setname(a, nullptr, "#1:@_+-", nullptr); }, VMA_OK},
        {"type of 9", [](vma_archive *a) { return vma_setname(a, nullptr, "ABCDEFGHI", nullptr); }, VMA_EFTLEN},
        {"type with a slash", [](vma_archive *a) { return vma_setname(a, nullptr, "A/B", nullptr); }, VMA_EFTLEN},
        {"name checked first", [](vma_archive *a) { return vma_setname(a, "A.B", "A.B", "X1"); }, VMA_EFNLEN},
        {"type before mode", [](vma_archive *a) { return vma_setname(a, "A", "A.B", "X1"); }, VMA_EFTLEN},
        {"mode A1", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "A1"); }, VMA_OK},
        {"mode W9", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "W9"); }, VMA_OK},
        {"mode Y0", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "Y0"); }, VMA_OK},
        {"mode Z5", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "Z5"); }, VMA_OK},
        {"mode X1", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "X1"); }, VMA_EFMODE},
        {"mode a1", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "a1"); }, VMA_EFMODE},
        {"mode A", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "A"); }, VMA_EFMODE},
        {"mode A12", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "A12"); }, VMA_EFMODE},
        {"mode 1A", [](vma_archive *a) { return vma_setname(a, nullptr, nullptr, "1A"); }, VMA_EFMODE},
        {"year 1899, month 13", [](vma_archive *a) { return vma_setdate(a, 1899, 13, 1); }, VMA_EYEAR},
        {"year 1900", [](vma_archive *a) { return vma_setdate(a, 1900, 1, 1); }, VMA_OK},
        {"year 2099", [](vma_archive *a) { return vma_setdate(a, 2099, 12, 31); }, VMA_OK},
        {"year 2100", [](vma_archive *a) { return vma_setdate(a, 2100, 1, 1); }, VMA_EYEAR},
        {"month 0", [](vma_archive *a) { return vma_setdate(a, 2021, 0, 1); }, VMA_EMONTH},
        {"month 13, day 0", [](vma_archive *a) { return vma_setdate(a, 2021, 13, 0); }, VMA_EMONTH},
        {"day 0", [](vma_archive *a) { return vma_setdate(a, 2021, 1, 0); }, VMA_EDAY},
        {"day 32", [](vma_archive *a) { return vma_setdate(a, 2021, 1, 32); }, VMA_EDAY},
        {"31 February", [](vma_archive *a) { return vma_setdate(a, 2021, 2, 31); }, VMA_OK},
        {"23:59:59", [](vma_archive *a) { return vma_settime(a, 23, 59, 59); }, VMA_OK},
        {"hour 24", [](vma_archive *a) { return vma_settime(a, 24, 0, 0); }, VMA_EHOUR},
        {"minute and second 60", [](vma_archive *a) { return vma_settime(a, 12, 60, 60); }, VMA_EMINUTE},
        {"second 60", [](vma_archive *a) { return vma_settime(a, 12, 0, 60); }, VMA_ESECOND},
        {"hour -1 as unsigned", [](vma_archive *a) { return vma_settime(a, (unsigned)-1, 0, 0); }, VMA_EHOUR},
        {"recfm F", [](vma_archive *a) { return vma_setrecfm(a, 'F'); }, VMA_OK},
        {"recfm f", [](vma_archive *a) { return vma_setrecfm(a, 'f'); }, VMA_ERECFM},
        {"recfm V in the low byte", [](vma_archive *a) { return vma_setrecfm(a, 0x100 | 'V'); }, VMA_OK},
        {"lrecl 0", [](vma_archive *a) { return vma_setlrecl(a, 0); }, VMA_ELRECL},
        {"lrecl 65535", [](vma_archive *a) { return vma_setlrecl(a, 65535); }, VMA_OK},
        {"lrecl 65536", [](vma_archive *a) { return vma_setlrecl(a, 65536); }, VMA_ELRECL},
        {"method LZW", [](vma_archive *a) { return vma_setmethod(a, "LZW"); }, VMA_OK},
        {"method lzw", [](vma_archive *a) { return vma_setmethod(a, "lzw"); }, VMA_EBADARG},
        {"method ASIS2", [](vma_archive *a) { return vma_setmethod(a, "ASIS2"); }, VMA_EBADARG},
        {"method null", [](vma_archive *a) { return vma_setmethod(a, nullptr); }, VMA_EBADARG},
    };
    // Nothing is committed, so each case reopens the path to a fresh archive with one new subfile.
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vma_archive *a = nullptr;
        // ASSERT stops the whole test at the first failed open or new, because later steps would
        // use a bad handle.
        ASSERT_EQ(vma_open(dir.file("new").c_str(), &a), VMA_OK);
        subfile *r;
        ASSERT_EQ(vma_new(a, &r), VMA_OK);
        // A byte copy of the record, compared with memcmp below, so a refused call is seen to
        // leave every field untouched.
        const subfile before = *r;
        EXPECT_EQ(c.call(a), c.rc);
        int dirty = -1;
        EXPECT_EQ(vma_isdirty(a, &dirty), VMA_OK);
        // A refused value changes nothing; an accepted one marks the archive.
        EXPECT_EQ(dirty, c.rc == VMA_OK ? 1 : 0);
        // Only refused calls are compared, because an accepted one changes the field it set.
        if (c.rc != VMA_OK) {
            EXPECT_EQ(memcmp(&before, r, sizeof before), 0);
        }
        vma_close(a);
    }
}

// Each setter's value lands in its field of the subfile, read through the pointer that vma_new
// returned.
TEST(Attributes, SettersStoreTheirValues) {
    TempDir dir;
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(dir.file("new").c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_new(a, &r), VMA_OK);
    ASSERT_EQ(vma_setname(a, "PROFILE", "EXEC", "B2"), VMA_OK);
    ASSERT_EQ(vma_setname(a, r->fn, nullptr, nullptr), VMA_OK);  // its own field as the source
    ASSERT_EQ(vma_setdate(a, 2021, 2, 28), VMA_OK);
    ASSERT_EQ(vma_settime(a, 13, 14, 15), VMA_OK);
    ASSERT_EQ(vma_setrecfm(a, 'F'), VMA_OK);
    ASSERT_EQ(vma_setlrecl(a, 80), VMA_OK);
    EXPECT_STREQ(r->fn, "PROFILE");
    EXPECT_STREQ(r->ft, "EXEC");
    EXPECT_STREQ(r->fm, "B2");
    EXPECT_EQ(r->year, 2021);
    EXPECT_EQ(r->month, 2);
    EXPECT_EQ(r->day, 28);
    EXPECT_EQ(r->hour, 13);
    EXPECT_EQ(r->minute, 14);
    EXPECT_EQ(r->second, 15);
    EXPECT_EQ(r->recfm, 'F');
    EXPECT_EQ(r->lrecl, 80u);
    // Method and release go together.
    ASSERT_EQ(vma_setmethod(a, "ASIS"), VMA_OK);
    // ASIS sets release to 1, and LZW sets it back to 0.
    EXPECT_EQ(r->release, 1);
    ASSERT_EQ(vma_setmethod(a, "LZW"), VMA_OK);
    EXPECT_STREQ(r->method, "LZW");
    EXPECT_EQ(r->release, 0);
    vma_close(a);
}

TEST(Attributes, EncodingFieldsFreezeOnceThereIsData) {
    Opened o;
    // Read from the archive: value checked first, then the freeze.
    ASSERT_EQ(vma_setactive(o.a, o.recs[0]), VMA_OK);
    // Subfile A came from the file and so carries data: recfm, lrecl and method are frozen, and
    // each valid value gets VMA_EWRITTEN.
    EXPECT_EQ(vma_setrecfm(o.a, 'V'), VMA_EWRITTEN);
    EXPECT_EQ(vma_setrecfm(o.a, 'x'), VMA_ERECFM);
    EXPECT_EQ(vma_setlrecl(o.a, 80), VMA_EWRITTEN);
    EXPECT_EQ(vma_setmethod(o.a, "LZW"), VMA_EWRITTEN);
    // Name, date and time stay changeable.
    EXPECT_EQ(vma_setname(o.a, "NEW", "NAME", "B1"), VMA_OK);
    EXPECT_EQ(vma_setdate(o.a, 2020, 1, 2), VMA_OK);
    EXPECT_EQ(vma_settime(o.a, 1, 2, 3), VMA_OK);

    // Added but not committed: the data was encoded with these values.
    WriteFile(o.dir.file("host"), "x\n");
    // A null out-pointer still makes the new subfile active, so vma_add writes into it.
    ASSERT_EQ(vma_new(o.a, nullptr), VMA_OK);
    ASSERT_EQ(vma_add(o.a, o.dir.file("host").c_str()), VMA_OK);
    EXPECT_EQ(vma_setrecfm(o.a, 'F'), VMA_EWRITTEN);
    EXPECT_EQ(vma_setlrecl(o.a, 80), VMA_EWRITTEN);
    EXPECT_EQ(vma_setmethod(o.a, "ASIS"), VMA_EWRITTEN);
}

TEST(Attributes, NoActiveSubfile) {
    Opened o;
    subfile *r;
    // vma_first makes the first subfile active, which vma_delete needs.
    EXPECT_EQ(vma_first(o.a, &r), VMA_OK);
    EXPECT_EQ(vma_delete(o.a), VMA_OK);  // leaves no active subfile
    const std::function<int()> calls[] = {
        [&] { return vma_setname(o.a, "A", nullptr, nullptr); },
        [&] { return vma_setdate(o.a, 1899, 1, 1); },  // no active subfile beats a bad value
        [&] { return vma_settime(o.a, 0, 0, 0); },
        [&] { return vma_setrecfm(o.a, 'F'); },
        [&] { return vma_setlrecl(o.a, 1); },
        [&] { return vma_setmethod(o.a, "LZW"); },
        [&] { return vma_delete(o.a); },
        [&] { return vma_retain(o.a); },
        [&] { return vma_release(o.a, 1); },
    };
    for (const auto &call : calls)
        EXPECT_EQ(call(), VMA_ENOACTIVE);
}

// With a null handle each call returns VMA_EBADARG; vma_isdirty also refuses a null result pointer
// on a valid handle.
TEST(Attributes, NullHandle) {
    int d;
    EXPECT_EQ(vma_setname(nullptr, "A", nullptr, nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_setdate(nullptr, 2000, 1, 1), VMA_EBADARG);
    EXPECT_EQ(vma_settime(nullptr, 0, 0, 0), VMA_EBADARG);
    EXPECT_EQ(vma_setrecfm(nullptr, 'F'), VMA_EBADARG);
    EXPECT_EQ(vma_setlrecl(nullptr, 1), VMA_EBADARG);
    EXPECT_EQ(vma_setmethod(nullptr, "LZW"), VMA_EBADARG);
    EXPECT_EQ(vma_delete(nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_retain(nullptr), VMA_EBADARG);
    EXPECT_EQ(vma_release(nullptr, 0), VMA_EBADARG);
    EXPECT_EQ(vma_isdirty(nullptr, &d), VMA_EBADARG);
    EXPECT_EQ(vma_commit(nullptr), VMA_EBADARG);

    Opened o;
    EXPECT_EQ(vma_isdirty(o.a, nullptr), VMA_EBADARG);
}

// Each block builds its own three-subfile archive, so one deletion does not affect the next block.
TEST(Attributes, DeleteKeepsTheListLinked) {
    {
        Opened o;  // the middle one
        ASSERT_EQ(vma_setactive(o.a, o.recs[1]), VMA_OK);
        ASSERT_EQ(vma_delete(o.a), VMA_OK);
        EXPECT_EQ(o.dirty(), 1);
        // The first record can still be made active after its neighbour is gone.
        EXPECT_EQ(vma_setactive(o.a, o.recs[0]), VMA_OK);
        EXPECT_EQ(o.names(), (std::vector<std::string>{"A", "C"}));
    }
    {
        Opened o;  // the first one
        ASSERT_EQ(vma_setactive(o.a, o.recs[0]), VMA_OK);
        ASSERT_EQ(vma_delete(o.a), VMA_OK);
        EXPECT_EQ(o.names(), (std::vector<std::string>{"B", "C"}));
    }
    {
        Opened o;  // the last one, then a new subfile follows the new last
        ASSERT_EQ(vma_setactive(o.a, o.recs[2]), VMA_OK);
        ASSERT_EQ(vma_delete(o.a), VMA_OK);
        subfile *r;
        // After the last subfile is deleted nothing is active, and vma_new appends after B, the
        // new last.
        ASSERT_EQ(vma_getactive(o.a, &r), VMA_ENOACTIVE);
        ASSERT_EQ(vma_new(o.a, &r), VMA_OK);
        ASSERT_EQ(vma_setname(o.a, "D", nullptr, nullptr), VMA_OK);
        EXPECT_EQ(o.names(), (std::vector<std::string>{"A", "B", "D"}));
    }
    {
        // Deleting every subfile in turn leaves an empty list, after which vma_new still works.
        Opened o;  // all of them, then a new one is first and last
        for (subfile *r : o.recs) {
            ASSERT_EQ(vma_setactive(o.a, r), VMA_OK);
            ASSERT_EQ(vma_delete(o.a), VMA_OK);
        }
        EXPECT_TRUE(o.names().empty());
        ASSERT_EQ(vma_new(o.a, nullptr), VMA_OK);
        // A subfile made by vma_new without a name is called TEMPNAME.
        EXPECT_EQ(o.names(), std::vector<std::string>{"TEMPNAME"});
    }
}

// vma_retain snapshots the active subfile; vma_release with 1 restores it and with 0 keeps the
// changes, and either way the retention ends.
TEST(Attributes, Retention) {
    Opened o;
    subfile *r = o.recs[0];
    ASSERT_EQ(vma_setactive(o.a, r), VMA_OK);
    const subfile before = *r;

    // Restore: name, date and the dirty flag as before.
    ASSERT_EQ(vma_retain(o.a), VMA_OK);
    // A second vma_retain while one is in force is refused.
    EXPECT_EQ(vma_retain(o.a), VMA_ERETAINED);
    ASSERT_EQ(vma_setname(o.a, "OTHER", nullptr, nullptr), VMA_OK);
    ASSERT_EQ(vma_setdate(o.a, 2001, 2, 3), VMA_OK);
    ASSERT_EQ(vma_release(o.a, 1), VMA_OK);
    // The whole record compares equal, and the dirty flag is 0 again, as it was at vma_retain.
    EXPECT_EQ(memcmp(&before, r, sizeof before), 0);
    EXPECT_EQ(o.dirty(), 0);
    // A release with no retention in force gives VMA_ENOTRETAINED.
    EXPECT_EQ(vma_release(o.a, 1), VMA_ENOTRETAINED);

    // Keep: the new values stay.
    ASSERT_EQ(vma_retain(o.a), VMA_OK);
    ASSERT_EQ(vma_setname(o.a, "OTHER", nullptr, nullptr), VMA_OK);
    ASSERT_EQ(vma_release(o.a, 0), VMA_OK);
    EXPECT_STREQ(r->fn, "OTHER");
    // Kept changes leave the archive dirty.
    EXPECT_EQ(o.dirty(), 1);

    // A change of the active subfile ends the retention silently.
    ASSERT_EQ(vma_retain(o.a), VMA_OK);
    subfile *next;
    // vma_next moves the active subfile from A to B.
    ASSERT_EQ(vma_next(o.a, &next), VMA_OK);
    EXPECT_EQ(vma_release(o.a, 1), VMA_ENOTRETAINED);
    EXPECT_EQ(vma_retain(o.a), VMA_OK);  // no retention was left in force
}

TEST(Attributes, RestoringAfterAnAddKeepsTheNewData) {
    TempDir dir;
    std::string path = dir.file("t.vmarc");
    WriteFile(dir.file("host"), "line one\nline two\n");
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_new(a, &r), VMA_OK);
    // S2 is set before retention begins, yet after vma_add the method reads LZW and stays LZW once
    // the release restores the rest.
    ASSERT_EQ(vma_setmethod(a, "S2"), VMA_OK);
    ASSERT_EQ(vma_retain(a), VMA_OK);
    ASSERT_EQ(vma_setname(a, "KEEPME", nullptr, nullptr), VMA_OK);
    ASSERT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
    ASSERT_EQ(vma_release(a, 1), VMA_OK);
    // The name goes back; what describes the stored data does not, and the
    // archive still has the addition to commit.
    EXPECT_STREQ(r->fn, "TEMPNAME");
    EXPECT_STREQ(r->method, "LZW");
    // 8 is the length of the longer line: line one and line two both have 8 characters.
    EXPECT_EQ(r->lrecl, 8u);
    EXPECT_GT(r->compressed, 0);
    int dirty = -1;
    ASSERT_EQ(vma_isdirty(a, &dirty), VMA_OK);
    EXPECT_EQ(dirty, 1);
    // The commit stores the data added under retention, and reading it back in text mode gives the
    // host file unchanged.
    ASSERT_EQ(vma_commit(a), VMA_OK);
    vma_close(a);

    // Reopened, the record still reads LZW, the method the data was encoded with.
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    EXPECT_STREQ(r->method, "LZW");
    ASSERT_EQ(vma_setmode(a, VMA_MODE_TEXT), VMA_OK);
    ASSERT_EQ(vma_extract(a, dir.file("out").c_str()), VMA_OK);
    EXPECT_EQ(ReadFile(dir.file("out")), "line one\nline two\n");
    vma_close(a);
}

// Opening and committing leave the flag clear, and accepted setter calls raise it.
TEST(Attributes, DirtyFlag) {
    Opened o;
    EXPECT_EQ(o.dirty(), 0);
    ASSERT_EQ(vma_setactive(o.a, o.recs[0]), VMA_OK);
    ASSERT_EQ(vma_setname(o.a, nullptr, nullptr, nullptr), VMA_OK);  // no field given
    EXPECT_EQ(o.dirty(), 0);
    ASSERT_EQ(vma_settime(o.a, o.recs[0]->hour, 0, 0), VMA_OK);  // even an equal value
    EXPECT_EQ(o.dirty(), 1);
    ASSERT_EQ(vma_commit(o.a), VMA_OK);
    EXPECT_EQ(o.dirty(), 0);
    ASSERT_EQ(vma_new(o.a, nullptr), VMA_OK);  // a new subfile alone is no change
    EXPECT_EQ(o.dirty(), 0);
}
