// Decoding into a callback (vma_extract_to), progress reports and
// cancelling, for every long operation.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

// Records every report; answers stop at call number cancel_at (from 0).
struct Recorder {
    // Each report as (done, total), in the order the library made them.
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    // Index of the call that answers nonzero; left at SIZE_MAX, no call reaches it.
    size_t cancel_at = SIZE_MAX;
    static int Fn(void *ctx, uint64_t done, uint64_t total) {
        auto *r = static_cast<Recorder *>(ctx);
        r->calls.emplace_back(done, total);
        // The index of this call is the size after the push minus one, so with cancel_at 2 the
        // third call answers 1 and calls ends with 3 entries.
        return r->calls.size() - 1 == r->cancel_at;
    }
    // Reports of total bytes: rising by at least 64 KiB, never above total.
    void Check(uint64_t total) const {
        // A failed ASSERT here leaves only Check, not the test that called it.
        ASSERT_GE(calls.size(), 2u);
        uint64_t prev = 0;
        for (const auto &c : calls) {
            EXPECT_EQ(c.second, total);
            EXPECT_LE(c.first, total);
            // prev starts at 0, so even the first report must be at least 65536, then 131072 or
            // more, and so on.
            EXPECT_GE(c.first, prev + 65536);
            prev = c.first;
        }
    }
};

// Collects what vma_extract_to hands over; stops after stop_after pieces.
struct Collector {
    std::string bytes;
    size_t pieces = 0, stop_after = SIZE_MAX;
    static int Fn(void *ctx, const void *data, size_t len) {
        auto *c = static_cast<Collector *>(ctx);
        EXPECT_GT(len, 0u);
        c->bytes.append(static_cast<const char *>(data), len);
        // Nonzero once pieces reaches stop_after: with stop_after 1 the first piece both counts
        // and stops.
        return ++c->pieces >= c->stop_after;
    }
};

// An archive with a big LZW text subfile (BIG), then small ASIS, LZW and S2
// subfiles in both record formats.
struct Archive {
    TempDir dir;
    std::string path = dir.file("a.vmarc");
    std::string big = TextLines(1 << 20, 7);  // barely compressed: many reports
    vma_archive *a = nullptr;
    std::vector<subfile *> recs;
    Archive() {
        Header f;
        f.fn = "FIXED";
        f.recfm = 'F';
        f.lrecl = 4;
        Header s2;
        s2.fn = "PAIRS";
        // A flags byte of 0x80 makes the scan report method S2, as Scan.HeaderFields checks.
        s2.flags = 0x80;
        const int X = 0xE7 + 1;
        WriteFile(path, Subfile(f, AsisData({Ebcdic("ABCDEFGHIJ")})) +
                            TextSubfile("TEXT", "EXEC", {"one", "", "three"}) +
                            BinarySubfile("BIN", "DATA", std::string("\x00\x05\xff\x41", 4)) +
                            Subfile(s2, PackCodes({X, X, 257, 258, 0, 0})));
        WriteFile(dir.file("big"), big);
        // The big subfile is added through the library on top of the four written bytes, so it
        // comes last in the walk.
        EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        EXPECT_EQ(vma_new(a, nullptr), VMA_OK);
        EXPECT_EQ(vma_setname(a, "BIG", "TEXT", "A1"), VMA_OK);
        EXPECT_EQ(vma_setmethod(a, "LZW"), VMA_OK);
        EXPECT_EQ(vma_setmode(a, VMA_MODE_TEXT), VMA_OK);
        EXPECT_EQ(vma_add(a, dir.file("big").c_str()), VMA_OK);
        EXPECT_EQ(vma_commit(a), VMA_OK);
        subfile *r;
        // The pointers stay owned by the handle and are valid until the destructor closes it.
        for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r))
            recs.push_back(r);
        // Four written subfiles plus BIG.
        EXPECT_EQ(recs.size(), 5u);
    }
    ~Archive() { vma_close(a); }
    // BIG is last because it was added after the written ones.
    subfile *Big() { return recs.back(); }
};

}  // namespace

TEST(ExtractTo, HandsOverWhatExtractWrites) {
    Archive t;
    for (subfile *r : t.recs) {
        for (unsigned mode : {VMA_MODE_AUTO, VMA_MODE_TEXT, VMA_MODE_BINARY}) {
            SCOPED_TRACE(std::string(r->fn) + " mode " + std::to_string(mode));
            ASSERT_EQ(vma_setactive(t.a, r), VMA_OK);
            ASSERT_EQ(vma_setmode(t.a, mode), VMA_OK);
            ASSERT_EQ(vma_extract(t.a, t.dir.file("out").c_str()), VMA_OK);
            const int64_t size = r->uncompressed;
            // Spoiling the size shows that vma_extract_to sets it again from what it decodes.
            r->uncompressed = -1;
            Collector c;
            ASSERT_EQ(vma_extract_to(t.a, Collector::Fn, &c), VMA_OK);
            // vma_extract's file of the same record and mode is the reference for the callback's
            // bytes.
            EXPECT_TRUE(c.bytes == ReadFile(t.dir.file("out")));
            EXPECT_EQ(r->uncompressed, size);
        }
    }
    // Text of a megabyte arrives in pieces, and exactly as it was added.
    vma_setactive(t.a, t.Big());
    vma_setmode(t.a, VMA_MODE_AUTO);
    Collector c;
    ASSERT_EQ(vma_extract_to(t.a, Collector::Fn, &c), VMA_OK);
    // A megabyte must arrive in more than one piece to show that decoding is handed over in steps.
    EXPECT_GT(c.pieces, 1u);
    EXPECT_TRUE(c.bytes == t.big);
}

TEST(ExtractTo, StopsWhenTheCallbackSaysSo) {
    Archive t;
    vma_setactive(t.a, t.Big());
    Collector first;
    first.stop_after = 1;
    EXPECT_EQ(vma_extract_to(t.a, Collector::Fn, &first), VMA_ECANCEL);
    EXPECT_EQ(first.pieces, 1u);
    // The bytes handed over before the stop are a prefix of the added text.
    EXPECT_EQ(first.bytes, t.big.substr(0, first.bytes.size()));
    // The handle decodes again from the start.
    Collector all;
    ASSERT_EQ(vma_extract_to(t.a, Collector::Fn, &all), VMA_OK);
    EXPECT_TRUE(all.bytes == t.big);
}

TEST(ExtractTo, Failures) {
    Archive t;
    Collector c;
    EXPECT_EQ(vma_extract_to(nullptr, Collector::Fn, &c), VMA_EBADARG);
    vma_setactive(t.a, t.recs[0]);
    EXPECT_EQ(vma_extract_to(t.a, nullptr, &c), VMA_EBADARG);
    subfile *r;
    vma_first(t.a, &r);
    // Walking past the end leaves no active record, which is what the next check needs.
    while (vma_next(t.a, &r) == VMA_OK) {
    }
    EXPECT_EQ(vma_extract_to(t.a, Collector::Fn, &c), VMA_ENOACTIVE);
    ASSERT_EQ(vma_new(t.a, nullptr), VMA_OK);
    // A record from vma_new has no data, so extracting it is a bad argument rather than no active
    // record.
    EXPECT_EQ(vma_extract_to(t.a, Collector::Fn, &c), VMA_EBADARG);  // no data yet
    // A record longer than its record length allows.
    Header h;
    // Eight bytes in a record that may hold three.
    h.lrecl = 3;
    WriteFile(t.dir.file("long.vmarc"), Subfile(h, AsisData({Ebcdic("ABCDEFGH")})));
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(t.dir.file("long.vmarc").c_str(), &a), VMA_OK);
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    vma_setmode(a, VMA_MODE_TEXT);
    EXPECT_EQ(vma_extract_to(a, Collector::Fn, &c), VMA_EOVERFLOW);
    vma_close(a);
    // The callback received the whole long record before the overflow was reported, so the same
    // collector ends with all eight bytes.
    EXPECT_EQ(c.bytes, "ABCDEFGH");  // what vma_extract leaves in its partial file
}

TEST(Progress, OpeningReportsArchiveBytesAndCanBeCancelled) {
    Archive t;
    const uint64_t size = ReadFile(t.path).size();
    Recorder all;
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open_progress(t.path.c_str(), Recorder::Fn, &all, &a), VMA_OK);
    all.Check(size);
    // The handle keeps no callback: extracting reports nothing.
    subfile *r;
    for (int c = vma_first(a, &r); c == VMA_OK && strcmp(r->fn, "BIG") != 0; c = vma_next(a, &r)) {
    }
    size_t opened = all.calls.size();
    ASSERT_EQ(vma_extract(a, t.dir.file("x").c_str()), VMA_OK);
    EXPECT_EQ(all.calls.size(), opened);
    vma_close(a);

    Recorder stop;
    stop.cancel_at = 2;
    // A non-null value proves that a cancelled open sets the output to nullptr.
    a = reinterpret_cast<vma_archive *>(&stop);
    EXPECT_EQ(vma_open_progress(t.path.c_str(), Recorder::Fn, &stop, &a), VMA_ECANCEL);
    EXPECT_EQ(a, nullptr);
    // cancel_at 2 stops at the third report, after which no more are made.
    EXPECT_EQ(stop.calls.size(), 3u);

    // A null callback is allowed and opens without reports.
    ASSERT_EQ(vma_open_progress(t.path.c_str(), nullptr, nullptr, &a), VMA_OK);
    vma_close(a);
}

TEST(Progress, ExtractingReportsStoredBytesAndCanBeCancelled) {
    Archive t;
    vma_setactive(t.a, t.Big());
    Recorder all;
    ASSERT_EQ(vma_setprogress(t.a, Recorder::Fn, &all), VMA_OK);
    ASSERT_EQ(vma_extract(t.a, t.dir.file("out").c_str()), VMA_OK);
    // Extraction reports count stored (compressed) bytes, not decoded ones.
    all.Check(t.Big()->compressed);
    Recorder to;
    vma_setprogress(t.a, Recorder::Fn, &to);
    Collector c;
    ASSERT_EQ(vma_extract_to(t.a, Collector::Fn, &c), VMA_OK);
    to.Check(t.Big()->compressed);

    // Cancelled: a failure, which leaves no host file.
    Recorder stop;
    stop.cancel_at = 1;
    vma_setprogress(t.a, Recorder::Fn, &stop);
    EXPECT_EQ(vma_extract(t.a, t.dir.file("part").c_str()), VMA_ECANCEL);
    // cancel_at 1 gives exactly two reports before the cancel.
    EXPECT_EQ(stop.calls.size(), 2u);
    EXPECT_FALSE(Exists(t.dir.file("part")));
    // Clearing the callback lets the same handle extract in full after a cancel.
    vma_setprogress(t.a, nullptr, nullptr);
    ASSERT_EQ(vma_extract(t.a, t.dir.file("out").c_str()), VMA_OK);
    EXPECT_TRUE(ReadFile(t.dir.file("out")) == t.big);
    EXPECT_EQ(vma_setprogress(nullptr, nullptr, nullptr), VMA_EBADARG);
}

TEST(Progress, AddingReportsHostBytesAndCanBeCancelled) {
    Archive t;
    const std::string host = t.dir.file("big");
    ASSERT_EQ(vma_new(t.a, nullptr), VMA_OK);
    vma_setmethod(t.a, "LZW");
    Recorder all;
    vma_setprogress(t.a, Recorder::Fn, &all);
    ASSERT_EQ(vma_add(t.a, host.c_str()), VMA_OK);
    // Adding reports against the host file's size.
    all.Check(t.big.size());

    // Cancelled: as after a failed add, the subfile has no complete data
    // and the add does not count as a change.
    ASSERT_EQ(vma_commit(t.a), VMA_OK);
    for (const char *method : {"ASIS", "LZW"}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(vma_new(t.a, nullptr), VMA_OK);
        if (strcmp(method, "ASIS") != 0)
            vma_setmethod(t.a, method);
        int before = -1, after = -1;
        vma_isdirty(t.a, &before);
        Recorder stop;
        // The fourth report cancels, long before a megabyte is read.
        stop.cancel_at = 3;
        vma_setprogress(t.a, Recorder::Fn, &stop);
        EXPECT_EQ(vma_add(t.a, host.c_str()), VMA_ECANCEL);
        EXPECT_EQ(stop.calls.size(), 4u);
        vma_isdirty(t.a, &after);
        EXPECT_EQ(after, before);
        EXPECT_EQ(vma_extract(t.a, t.dir.file("x").c_str()), VMA_EBADARG);
        // Removing the incomplete record leaves the archive as it was for the next method.
        EXPECT_EQ(vma_delete(t.a), VMA_OK);
    }
}

TEST(Progress, CommittingReportsArchiveBytesAndCanBeCancelled) {
    Archive t;
    const std::string before = ReadFile(t.path);
    vma_setactive(t.a, t.recs[0]);
    // A rename is a change, so commit has something to write.
    ASSERT_EQ(vma_setname(t.a, "RENAMED", nullptr, nullptr), VMA_OK);

    Recorder stop;
    stop.cancel_at = 1;
    vma_setprogress(t.a, Recorder::Fn, &stop);
    EXPECT_EQ(vma_commit(t.a), VMA_ECANCEL);
    EXPECT_TRUE(ReadFile(t.path) == before);
    // The cancelled commit leaves only the two files that were there before.
    EXPECT_EQ(t.dir.list(), (std::vector<std::string>{"a.vmarc", "big"}));  // no merged file left
    int dirty = 0;
    vma_isdirty(t.a, &dirty);
    // The rename is still pending after the cancel.
    EXPECT_EQ(dirty, 1);

    Recorder all;
    vma_setprogress(t.a, Recorder::Fn, &all);
    ASSERT_EQ(vma_commit(t.a), VMA_OK);
    all.Check(ReadFile(t.path).size());
    ASSERT_GE(all.calls.size(), 2u);
    // Both commits write the same bytes, so their second reports match: a cancelled commit reports
    // the same steps as a full one up to the point where it stops.
    EXPECT_EQ(stop.calls[1], all.calls[1]);
}
