// The LZW and S2 code streams.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const int A = 0xC1 + 1, B = 0xC2 + 1, X = 0xE7 + 1;  // symbols of EBCDIC A, B, X

Header Method(uint8_t flags, char recfm = 'V') {
    Header h;
    h.flags = flags;
    h.recfm = recfm;
    h.lrecl = 65535;
    return h;
}

// Opens an archive of the given subfiles and extracts the first as text.
// Corrupt data shows as the archive's damage.
struct Decoded {
    TempDir dir;
    int open_rc, damage = -1, rc = -1;
    std::string text;
    int64_t compressed = -1;
    std::vector<std::string> names;
    explicit Decoded(const std::string &bytes) {
        WriteFile(dir.file("t.vmarc"), bytes);
        vma_archive *a = nullptr;
        open_rc = vma_open_flags(dir.file("t.vmarc").c_str(), VMA_OPEN_DAMAGED, nullptr, nullptr, &a);
        if (open_rc != VMA_OK)
            return;
        int64_t offset;
        vma_damage(a, &damage, &offset);
        subfile *r;
        for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r))
            names.push_back(r->fn);
        if (vma_first(a, &r) == VMA_OK) {
            vma_setmode(a, VMA_MODE_TEXT);
            rc = vma_extract(a, dir.file("out").c_str());
            compressed = r->compressed;
            if (rc == VMA_OK)
                text = ReadFile(dir.file("out"));
        }
        vma_close(a);
    }
};

}  // namespace

TEST(Lzw, NewCodesIncludingThePendingOne) {
    // 257 = AB, 258 = BA, and 259 is read while it is still the pending
    // entry: ABA.
    Decoded d(Subfile(Method(0), PackCodes({A, B, 257, 259, 0, 0})));
    ASSERT_EQ(d.open_rc, VMA_OK);
    EXPECT_EQ(d.text, "ABABABA\n");
    EXPECT_EQ(d.compressed, 9);
}

TEST(Lzw, OddNumberOfCodesEndsInAHalfByte) {
    // F data ends at its first record end: three codes, the last half byte
    // unused, and the next header follows at once.
    std::string first = Subfile(Method(0, 'F'), PackCodes({A, B, 0}), false);
    Header h2;
    h2.fn = "NEXT";
    Decoded d(first + Subfile(h2, AsisData({Ebcdic("n")})));
    ASSERT_EQ(d.open_rc, VMA_OK);
    EXPECT_EQ(d.names, (std::vector<std::string>{"PROFILE", "NEXT"}));
    EXPECT_EQ(d.text, "AB");
    EXPECT_EQ(d.compressed, 5);
}

TEST(Lzw, CorruptStreams) {
    struct Case {
        std::vector<int> codes;
        int rc;
    } cases[] = {
        {{300, 0, 0}, VMA_EBADDATA},   // never assigned
        {{A, B, 259, 0}, VMA_EBADDATA},  // 259 does not exist yet
        {{A, B, 0}, VMA_EBADDATA},     // V data without its second record end
    };
    for (const auto &c : cases) {
        Decoded d(Subfile(Method(0), PackCodes(c.codes), false));
        EXPECT_EQ(d.damage, c.rc);
    }
}

namespace {

// Symbols (0 a record end, n the byte n - 1) as the codes of a greedy LZW
// encoder, entries from 257 on (streams too short to recycle any).
std::vector<int> LzwCodes(const std::vector<int> &syms) {
    std::map<std::vector<int>, int> entries;
    std::vector<int> codes, string;
    auto code = [&](const std::vector<int> &s) { return s.size() == 1 ? s[0] : entries.at(s); };
    for (int sym : syms) {
        std::vector<int> longer = string;
        longer.push_back(sym);
        if (string.empty() || entries.count(longer)) {
            string = longer;
            continue;
        }
        codes.push_back(code(string));
        entries[longer] = 257 + (int)entries.size();
        string = {sym};
    }
    if (!string.empty())
        codes.push_back(code(string));
    return codes;
}

// n data symbols of EBCDIC text that repeats (so that strings grow long and
// straddle the byte positions that matter), data byte number at (from 1)
// the control code 01 when given, a record end after every record bytes
// (none: 0).
std::vector<int> TextSymbols(size_t n, size_t at = 0, size_t record = 0) {
    const std::string text = Ebcdic("int main(void) { return 0; } /* text */ ");
    std::vector<int> syms;
    for (size_t i = 1; i <= n; ++i) {
        syms.push_back(i == at ? 0x01 + 1 : (unsigned char)text[i % text.size()] + 1);
        if (record && i % record == 0 && i < n)
            syms.push_back(0);
    }
    return syms;
}

std::vector<int> Then(std::vector<int> syms, std::initializer_list<int> more) {
    syms.insert(syms.end(), more);
    return syms;
}

int TypeFound(void *ctx, vma_archive *, subfile *rec) {
    static_cast<std::vector<int> *>(ctx)->push_back(rec->type);
    return 0;
}

}  // namespace

TEST(Lzw, TypeLearntBeforeExtractingIsTheScans) {
    // The content type the detection pass gives a subfile before the open's
    // callback sees it, against the scan's own: binary when a control code
    // lies among the first 1024 data bytes before the data ends.  Record
    // ends are no data bytes; F records end by length alone.  The stream
    // goes on past the bytes looked at, and a fault there is the scan's
    // alone.
    const int none = -1, bin = VMA_TYPE_BINARY, txt = VMA_TYPE_TEXT, bad = 4000;
    struct Case {
        const char *what;
        char recfm;
        uint32_t lrecl;
        std::vector<int> codes;
        int found;   // the type the callback sees; none: not called
        int damage;  // of the open
    } cases[] = {
        {"V, control at byte 1024", 'V', 100, LzwCodes(Then(TextSymbols(1500, 1024, 61), {0, 0})), bin, VMA_OK},
        {"V, control at byte 1025", 'V', 100, LzwCodes(Then(TextSymbols(1500, 1025, 61), {0, 0})), txt, VMA_OK},
        {"V, record end after byte 1024, control next", 'V', 1024,
         LzwCodes(Then(TextSymbols(1500, 1025, 1024), {0, 0})), txt, VMA_OK},
        {"V ends before 1024 bytes", 'V', 100, LzwCodes(Then(TextSymbols(700, 0, 70), {0, 0})), txt, VMA_OK},
        {"V ends at its last byte, a control code", 'V', 100, LzwCodes(Then(TextSymbols(700, 700, 70), {0, 0})), bin,
         VMA_OK},
        {"V of exactly 1024 bytes", 'V', 2000, LzwCodes(Then(TextSymbols(1024), {0, 0})), txt, VMA_OK},
        {"V binary, many records", 'V', 300, LzwCodes(Then(TextSymbols(3000, 30, 7), {0, 0})), bin, VMA_OK},
        // 257 = a record end; 257 being a prefix then, 258 = end, A and
        // 259 = A, A, named while it is pending.
        {"V whose first code is 257", 'V', 100, {257, A, 259, 0, 0}, txt, VMA_OK},
        {"F, control at byte 1024", 'F', 80, LzwCodes(Then(TextSymbols(1600, 1024), {0})), bin, VMA_OK},
        {"F, control at byte 1025", 'F', 80, LzwCodes(Then(TextSymbols(1600, 1025), {0})), txt, VMA_OK},
        {"F of 1024, control opening the second record", 'F', 1024, LzwCodes(Then(TextSymbols(2048, 1025), {0})),
         txt, VMA_OK},
        {"F of 1023, control opening the second record", 'F', 1023, LzwCodes(Then(TextSymbols(2046, 1024), {0})),
         bin, VMA_OK},
        {"F ends before 1024 bytes, control after", 'F', 80, LzwCodes(Then(TextSymbols(500), {0, 2})), txt, VMA_OK},
        {"fault past the bytes looked at", 'V', 100, Then(LzwCodes(TextSymbols(1200, 0, 60)), {bad}), txt,
         VMA_EBADDATA},
        {"fault among them", 'V', 100, Then(LzwCodes(TextSymbols(900, 0, 60)), {bad}), none, VMA_EBADDATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Header h = Method(0, c.recfm);
        h.lrecl = c.lrecl;
        TempDir dir;
        const std::string path = dir.file("t.vmarc");
        WriteFile(path, Subfile(h, PackCodes(c.codes)));
        std::vector<int> found;
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open_each(path.c_str(), VMA_OPEN_DAMAGED, nullptr, nullptr, TypeFound, &found, &a), VMA_OK);
        int damage;
        int64_t offset;
        vma_damage(a, &damage, &offset);
        EXPECT_EQ(damage, c.damage);
        vma_close(a);
        EXPECT_EQ(found, c.found == none ? std::vector<int>{} : std::vector<int>{c.found});
        if (c.damage != VMA_OK)
            continue;
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        subfile *r;
        ASSERT_EQ(vma_first(a, &r), VMA_OK);
        EXPECT_EQ(r->type, c.found);
        vma_close(a);
    }
}

TEST(Lzw, RandomStreamsThatRecycleArePinned) {
    // Random codes, each naming an entry in use, long enough to recycle
    // entries thousands of times; one stream opens with code 257 (a lone
    // record end, which leaves entry 257 out of the allocation).  No record
    // end follows but the two that end the data.  The output, pinned by its
    // size and an FNV-1a digest, shows any change in which entry an
    // allocation takes.
    const struct {
        int first;
        size_t size;
        uint64_t digest;
    } cases[] = {{X, 33458, 0x89f22a3aa39a55e2ull}, {257, 33190, 0xe9eb43e18dca9855ull}};
    for (const auto &c : cases) {
        SCOPED_TRACE("first code " + std::to_string(c.first));
        std::mt19937 rng(23);
        std::vector<int> codes = {c.first};
        // Entries 257 and 258 begin with the record end after a first 257:
        // left out, as is the record end itself.
        int highest = c.first == 257 ? 258 : 257;
        for (int i = 0; i < 9000; ++i) {
            int code;
            do
                code = 1 + (int)(rng() % (unsigned)highest);
            while (code == 257 || code == 258);
            codes.push_back(code);
            highest = highest < 4095 ? highest + 1 : 4095;
        }
        codes.push_back(0);
        codes.push_back(0);
        Header h = Method(0);
        h.lrecl = 1 << 24;
        h.extension = true;
        TempDir dir;
        WriteFile(dir.file("t.vmarc"), Subfile(h, PackCodes(codes)));
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open(dir.file("t.vmarc").c_str(), &a), VMA_OK);
        subfile *r;
        ASSERT_EQ(vma_first(a, &r), VMA_OK);
        ASSERT_EQ(vma_setmode(a, VMA_MODE_BINARY), VMA_OK);
        ASSERT_EQ(vma_extract(a, dir.file("out").c_str()), VMA_OK);
        vma_close(a);
        const std::string out = ReadFile(dir.file("out"));
        EXPECT_EQ(out.size(), c.size);
        EXPECT_EQ(testsupport::Fnv1a(out), c.digest);
    }
}

TEST(S2, PairsOfEarlierEntries) {
    // 257 = X X after the second code; 257 then decodes as XX, and 258
    // (made by the swap rule from 257 and X) as XXX.
    Decoded d(Subfile(Method(0x80), PackCodes({X, X, 257, 258, 0, 0})));
    ASSERT_EQ(d.open_rc, VMA_OK);
    EXPECT_EQ(d.text, "XXXXXXX\n");

    Decoded ab(Subfile(Method(0x80), PackCodes({A, B, 257, B, 258, 0, 0})));
    ASSERT_EQ(ab.open_rc, VMA_OK);
    EXPECT_EQ(ab.text, "ABABBBAB\n");  // 257 = AB, 258 = B AB, 259 = AB B
}

TEST(S2, LongStringsStopMakingEntries) {
    // Each code names the entry made just before: lengths grow like
    // Fibonacci numbers.  Once the two weights add up to more than 4094 the
    // pair makes no entry, so naming the next code is corrupt data.
    std::vector<int> codes = {X, X};
    std::vector<long> len = {1, 1};  // length of each code's string
    long weight_prev = 0, weight_cur = 0, total = 2;
    int next = 257;
    for (;;) {
        long lp = len[len.size() - 2], lc = len.back();
        weight_prev = 2 * lp - 2;
        weight_cur = 2 * lc - 2;
        if (weight_prev + weight_cur > 4094)
            break;
        codes.push_back(next);
        len.push_back(lp + lc);
        total += lp + lc;
        ++next;
    }
    std::vector<int> good = codes;
    good.insert(good.end(), {0, 0});
    Decoded ok(Subfile(Method(0x80), PackCodes(good)));
    ASSERT_EQ(ok.open_rc, VMA_OK);
    ASSERT_EQ(ok.rc, VMA_OK);
    EXPECT_TRUE(ok.text == std::string(total, 'X') + "\n") << ok.text.size() << " bytes";

    codes.push_back(next);  // the entry the last pair did not make
    codes.insert(codes.end(), {0, 0});
    Decoded bad(Subfile(Method(0x80), PackCodes(codes)));
    EXPECT_EQ(bad.damage, VMA_EBADDATA);
}

TEST(S2, CorruptStreams) {
    struct Case {
        std::string data;
        int rc;
    } cases[] = {
        {std::string("\x0c", 1), VMA_ESHORT},              // one byte: no first code
        {PackCodes({300, 0, 0}), VMA_EBADDATA},            // first code above 256
        {PackCodes({X, 400, 0, 0}), VMA_EBADDATA},         // an entry never made
        {PackCodes({X, X}), VMA_EBADDATA},                 // ends without its record ends
    };
    for (const auto &c : cases) {
        Decoded d(Subfile(Method(0x80), c.data, false));
        EXPECT_EQ(d.damage, c.rc);
    }
}

TEST(Lzw, RecordLongerThanItsLengthOverflowsWherever) {
    // Lines of 100 bytes, then one of 300, well past the first kilobyte
    // (where strings are copied whole rather than passed symbol by symbol).
    // Stored with a record length of 100 in the header, the long line
    // overflows its record: 100 + 4 bytes (+ 1 for the line end of text)
    // fit, the next does not.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += std::string(99, (char)('a' + i % 26)) + "\n";
    const size_t before = text.size();
    text += std::string(300, 'z') + "\n";
    TempDir dir;
    WriteFile(dir.file("host"), text);
    const std::string path = dir.file("a.vmarc");
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    ASSERT_EQ(vma_new(a, nullptr), VMA_OK);
    ASSERT_EQ(vma_setmethod(a, "LZW"), VMA_OK);
    ASSERT_EQ(vma_setmode(a, VMA_MODE_TEXT), VMA_OK);
    ASSERT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
    ASSERT_EQ(vma_commit(a), VMA_OK);
    vma_close(a);
    std::string bytes = ReadFile(path);
    bytes[28] = 0;  // record length 100
    bytes[29] = 100;
    WriteFile(path, bytes);

    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    for (unsigned mode : {VMA_MODE_TEXT, VMA_MODE_BINARY}) {
        SCOPED_TRACE(mode);
        vma_setmode(a, mode);
        EXPECT_EQ(vma_extract(a, dir.file("out").c_str()), VMA_EOVERFLOW);
        // What came out before the failure, as a callback receives it.
        std::string out;
        auto append = [](void *ctx, const void *data, size_t len) {
            static_cast<std::string *>(ctx)->append(static_cast<const char *>(data), len);
            return 0;
        };
        EXPECT_EQ(vma_extract_to(a, append, &out), VMA_EOVERFLOW);
        size_t lines = mode == VMA_MODE_TEXT ? before : before - 200;
        EXPECT_EQ(out.size(), lines + (mode == VMA_MODE_TEXT ? 105 : 104));
        if (mode == VMA_MODE_TEXT) {
            EXPECT_EQ(out, text.substr(0, out.size()));
        }
    }
    vma_close(a);
}
