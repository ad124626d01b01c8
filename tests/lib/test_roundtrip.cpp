// Round trips: host bytes, vma_add, vma_commit, vma_open, vma_extract, and
// the same bytes again, for every method, record format and kind of content,
// including inputs long enough to recycle the LZW dictionary many times.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// How an F text subfile extracts: one record per host line (carriage
// returns dropped), filled with blanks to lrecl, with a line feed between
// records.
std::string FText(const std::string &host, size_t lrecl) {
    std::string out, line;
    bool any = false;
    auto record = [&] {
        if (any)
            out += '\n';
        out += line + std::string(lrecl - line.size(), ' ');
        line.clear();
        any = true;
    };
    for (char c : host) {
        if (c == '\n')
            record();
        else if (c != '\r')
            line += c;
    }
    if (!line.empty())
        record();
    return out;
}

// Equal byte strings; on a difference, its offset rather than megabytes.
::testing::AssertionResult Same(const std::string &got, const std::string &want) {
    if (got == want)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                         << ", first difference at offset " << i;
}

// Adds host as a new archive's only subfile, commits, reopens and extracts,
// with the given host encoding; *added receives the characters the add
// substituted, *archive the archive's bytes.
std::string RoundTrip(const std::string &host, const char *method, char recfm, unsigned lrecl, unsigned mode,
                      unsigned encoding = VMA_HOST_LATIN1, uint64_t *added = nullptr, std::string *archive = nullptr) {
    TempDir dir;
    std::string path = dir.file("r.vmarc");
    WriteFile(dir.file("host"), host);
    vma_archive *a = nullptr;
    EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    EXPECT_EQ(vma_new(a, nullptr), VMA_OK);
    EXPECT_EQ(vma_setmethod(a, method), VMA_OK);
    EXPECT_EQ(vma_setrecfm(a, recfm), VMA_OK);
    EXPECT_EQ(vma_setlrecl(a, lrecl), VMA_OK);
    EXPECT_EQ(vma_setmode(a, mode), VMA_OK);
    EXPECT_EQ(vma_setencoding(a, encoding), VMA_OK);
    EXPECT_EQ(vma_setdate(a, 2024, 5, 6), VMA_OK);
    EXPECT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
    if (added) {
        EXPECT_EQ(vma_substitutions(a, added), VMA_OK);
    }
    EXPECT_EQ(vma_commit(a), VMA_OK);
    vma_close(a);
    if (archive)
        *archive = ReadFile(path);

    a = nullptr;
    EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    if (!a)
        return "(open failed)";
    subfile *r;
    EXPECT_EQ(vma_first(a, &r), VMA_OK);
    EXPECT_EQ(vma_setmode(a, mode), VMA_OK);
    EXPECT_EQ(vma_setencoding(a, encoding), VMA_OK);
    EXPECT_EQ(vma_extract(a, dir.file("out").c_str()), VMA_OK);
    vma_close(a);
    return ReadFile(dir.file("out"));
}

}  // namespace

TEST(RoundTrip, EveryMethodFormatAndContent) {
    const std::string text = TextLines(200000, 1);
    const std::string binary = RandomBytes(3 * 65536, 2);  // ends on a buffer boundary
    for (const char *method : {"ASIS", "LZW"}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(Same(RoundTrip(text, method, 'V', 65535, VMA_MODE_TEXT), text));
        EXPECT_TRUE(Same(RoundTrip(binary, method, 'V', 65535, VMA_MODE_BINARY), binary));
        EXPECT_TRUE(Same(RoundTrip(binary, method, 'F', 80, VMA_MODE_BINARY), binary));
        EXPECT_TRUE(Same(RoundTrip(binary + "x", method, 'F', 80, VMA_MODE_BINARY), binary + "x"));
        EXPECT_TRUE(Same(RoundTrip(text, method, 'F', 150, VMA_MODE_TEXT), FText(text, 150)));
    }
}

TEST(RoundTrip, FixedTextIsTheSameForAsisAndLzw) {
    const std::string host = "first line\r\nsecond\n\nlast without end";
    std::string asis = RoundTrip(host, "ASIS", 'F', 16, VMA_MODE_TEXT);
    EXPECT_TRUE(Same(asis, FText(host, 16)));
    EXPECT_TRUE(Same(RoundTrip(host, "LZW", 'F', 16, VMA_MODE_TEXT), asis));
}

TEST(RoundTrip, LzwOverMegabytesRecyclesTheDictionary) {
    const std::string text = TextLines(3 << 20, 3);
    EXPECT_TRUE(Same(RoundTrip(text, "LZW", 'V', 65535, VMA_MODE_TEXT), text));
    const std::string random = RandomBytes(3 << 20, 4);
    EXPECT_TRUE(Same(RoundTrip(random, "LZW", 'V', 65535, VMA_MODE_BINARY), random));
    const std::string repetitive = RepetitiveBytes(3 << 20, 5);
    EXPECT_TRUE(Same(RoundTrip(repetitive, "LZW", 'F', 4096, VMA_MODE_BINARY), repetitive));
}

TEST(RoundTrip, AutomaticModeKeepsHostTextByteForByte) {
    // Lines made of every byte that is text on an ISO 8859-1 host: tab,
    // 20..7E and A0..FF.  Stored as text, typed text again when read, and
    // extracted as the same bytes.
    std::string chars = "\t";
    for (int c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c >= 0xA0)
            chars += (char)c;
    std::string host;
    for (size_t i = 0; i < chars.size(); ++i)
        host += chars.substr(i) + chars.substr(0, i) + "\n";
    for (const char *method : {"ASIS", "LZW"})
        EXPECT_TRUE(Same(RoundTrip(host, method, 'V', 65535, VMA_MODE_AUTO), host)) << method;
}

TEST(RoundTrip, HostTextInUtf8) {
    // The same characters as ISO 8859-1 bytes and as UTF-8 make the same
    // archive, and each comes back in its own encoding.
    const std::string latin1 = "say 'caf\xe9'\nif a \xac= b then \xa2\n\tx = \xbd;\n";
    const std::string utf8 = "say 'caf\xc3\xa9'\nif a \xc2\xac= b then \xc2\xa2\n\tx = \xc2\xbd;\n";
    std::string from_latin1, from_utf8;
    uint64_t substituted = 9;
    EXPECT_TRUE(Same(RoundTrip(latin1, "LZW", 'V', 65535, VMA_MODE_AUTO, VMA_HOST_LATIN1, nullptr, &from_latin1),
                     latin1));
    EXPECT_TRUE(Same(RoundTrip(utf8, "LZW", 'V', 65535, VMA_MODE_AUTO, VMA_HOST_UTF8, &substituted, &from_utf8),
                     utf8));
    EXPECT_EQ(substituted, 0u);
    EXPECT_TRUE(Same(from_utf8, from_latin1));
    for (const char *method : {"ASIS", "LZW"})
        EXPECT_TRUE(Same(RoundTrip(utf8, method, 'V', 65535, VMA_MODE_TEXT, VMA_HOST_UTF8), utf8)) << method;

    // What code page 1047 cannot hold, and bytes that are not UTF-8 (text
    // mode), become SUB and are counted.  A sequence cut off at the end of
    // the file counts once per byte.
    const struct {
        std::string host, back;
        uint64_t substituted;
    } cases[] = {
        {"1 \xe2\x82\xac\n", "1 \x1a\n", 1},       // the euro sign
        {"\xf0\x9f\x98\x80 \xc3\xa9\n", "\x1a \xc3\xa9\n", 1},  // beyond 16 bits
        {"caf\xe9\n", "caf\x1a\n", 1},              // ISO 8859-1, not UTF-8
        {"end \xe2\x82", "end \x1a\x1a\n", 2},
    };
    for (const auto &c : cases) {
        uint64_t n = 99;
        EXPECT_TRUE(Same(RoundTrip(c.host, "LZW", 'V', 65535, VMA_MODE_TEXT, VMA_HOST_UTF8, &n), c.back)) << c.host;
        EXPECT_EQ(n, c.substituted) << c.host;
    }
}

TEST(RoundTrip, Utf8ReadsLongFilesAcrossReads) {
    // Two-byte characters straddle every read of the host file.
    std::string utf8;
    while (utf8.size() < 3 * 65536)
        utf8 += "\xc3\xa9t\xc3\xa9 \xc2\xac\xe2\x94\x80 " + std::to_string(utf8.size()) + "\n";
    uint64_t n = 99;
    std::string back = RoundTrip(utf8, "LZW", 'V', 65535, VMA_MODE_AUTO, VMA_HOST_UTF8, &n);
    // Box drawing (U+2500) is not in code page 1047: SUB in its place.
    std::string want = utf8;
    size_t count = 0;
    for (size_t p; (p = want.find("\xe2\x94\x80")) != std::string::npos; ++count)
        want.replace(p, 3, "\x1a");
    EXPECT_TRUE(Same(back, want));
    EXPECT_EQ(n, count);
}
