// Round trips: host bytes, vma_add, vma_commit, vma_open, vma_extract, and
// the same bytes again, for every method, record format and kind of content,
// including inputs long enough to recycle the LZW dictionary many times.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// How an F text subfile extracts: the host bytes through both tables, line
// feeds included (they go out as EBCDIC NL and come back as NEL), with a
// line feed between records of lrecl bytes.
std::string FText(const std::string &host, size_t lrecl) {
    std::string e = Ascii(Ebcdic(host)), out;
    for (size_t i = 0; i < e.size(); i += lrecl) {
        if (i)
            out += '\n';
        out += e.substr(i, lrecl);
    }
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

// Adds host as a new archive's only subfile, commits, reopens and extracts.
std::string RoundTrip(const std::string &host, const char *method, char recfm, unsigned lrecl, unsigned mode) {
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
    EXPECT_EQ(vma_add(a, dir.file("host").c_str()), VMA_OK);
    EXPECT_EQ(vma_commit(a), VMA_OK);
    vma_close(a);

    a = nullptr;
    EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    if (!a)
        return "(open failed)";
    subfile *r;
    EXPECT_EQ(vma_first(a, &r), VMA_OK);
    EXPECT_EQ(vma_setmode(a, mode), VMA_OK);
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
        EXPECT_TRUE(Same(RoundTrip(text, method, 'F', 80, VMA_MODE_TEXT), FText(text, 80)));
    }
}

TEST(RoundTrip, FixedTextIsTheSameForAsisAndLzw) {
    const std::string host = "first line\r\nsecond\n\nlast without end";
    std::string asis = RoundTrip(host, "ASIS", 'F', 7, VMA_MODE_TEXT);
    EXPECT_TRUE(Same(asis, FText(host, 7)));
    EXPECT_TRUE(Same(RoundTrip(host, "LZW", 'F', 7, VMA_MODE_TEXT), asis));
}

TEST(RoundTrip, LzwOverMegabytesRecyclesTheDictionary) {
    const std::string text = TextLines(3 << 20, 3);
    EXPECT_TRUE(Same(RoundTrip(text, "LZW", 'V', 65535, VMA_MODE_TEXT), text));
    const std::string random = RandomBytes(3 << 20, 4);
    EXPECT_TRUE(Same(RoundTrip(random, "LZW", 'V', 65535, VMA_MODE_BINARY), random));
    const std::string repetitive = RepetitiveBytes(3 << 20, 5);
    EXPECT_TRUE(Same(RoundTrip(repetitive, "LZW", 'F', 4096, VMA_MODE_BINARY), repetitive));
}
