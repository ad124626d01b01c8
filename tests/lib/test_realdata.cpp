// Archives made on real VM systems by others, read in place.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include "platform.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Collects the archive paths under the test data folder's vmarc subfolder, and returns an empty
// list when there is no test data, which makes callers skip. A name counts when it is longer than
// four characters and holds ".vma" or ".VMARC" anywhere, so "x.vmarc" matches through ".vma".
std::vector<std::string> Archives() {
    std::vector<std::string> paths;
    std::string dir = TestDataDir();
    if (dir.empty())
        return paths;
    dir += "/vmarc";
    for (const std::string &n : FolderNames(dir))
        if (n.size() > 4 && (n.find(".vma") != std::string::npos || n.find(".VMARC") != std::string::npos))
            paths.push_back(dir + "/" + n);
    return paths;
}

}  // namespace

TEST(RealArchives, OpenListAndExtractInEveryMode) {
    auto archives = Archives();
    if (archives.empty())
        GTEST_SKIP() << "test data not present";
    TempDir out;
    int total = 0;
    for (const auto &path : archives) {
        SCOPED_TRACE(path);
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        std::vector<subfile *> recs;
        subfile *r;
        int rc;
        // The walk stops at the first code that is not VMA_OK, and the next check requires that
        // code to be VMA_ENOMORE, so a read error cannot pass for the end of the archive.
        for (rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r))
            recs.push_back(r);
        EXPECT_EQ(rc, VMA_ENOMORE);
        EXPECT_GE(recs.size(), 2u);
        // Starts nonzero, so the check that it is zero fails if vma_stray never writes it.
        uint64_t stray = 1;
        int64_t first = 0;
        ASSERT_EQ(vma_stray(a, &stray, &first), VMA_OK);
        EXPECT_EQ(stray, 0u);
        for (subfile *s : recs) {
            SCOPED_TRACE(std::string(s->fn) + "." + s->ft);
            EXPECT_STREQ(s->method, "LZW");
            EXPECT_TRUE(s->recfm == 'F' || s->recfm == 'V');
            EXPECT_NE(s->type, VMA_TYPE_UNKNOWN);
            // The mode, size and extract calls below all act on the active subfile, so it is set
            // before the mode loop.
            ASSERT_EQ(vma_setactive(a, s), VMA_OK);
            for (unsigned mode : {VMA_MODE_AUTO, VMA_MODE_TEXT, VMA_MODE_BINARY}) {
                vma_setmode(a, mode);
                uint64_t size = 0;
                ASSERT_EQ(vma_extractsize(a, &size), VMA_OK);
                // Every mode writes over the same output file "x", so the size is compared right
                // after each extraction.
                ASSERT_EQ(vma_extract(a, out.file("x").c_str()), VMA_OK) << "mode " << mode;
                EXPECT_EQ(size, ReadFile(out.file("x")).size()) << "mode " << mode;
            }
            if (s->type != VMA_TYPE_TEXT)
                continue;
            // Text subfiles come out as ISO 8859-1 lines: nearly every byte
            // printable (some old files hold a few control codes on purpose).
            vma_setmode(a, VMA_MODE_TEXT);
            ASSERT_EQ(vma_extract(a, out.file("t").c_str()), VMA_OK);
            std::string text = ReadFile(out.file("t"));
            size_t printable = 0;
            for (unsigned char c : text)
                printable += (c >= 0x20 && c < 0x7F) || c >= 0xA0 || c == '\n' || c == '\t';
            // At least 97 percent printable: 1000 bytes need 970 printable ones, since 970*100 >=
            // 1000*97.
            EXPECT_GE(printable * 100, text.size() * 97);
            EXPECT_EQ(text.find('\0'), std::string::npos);
            if (s->recfm == 'V') {
                EXPECT_EQ(text.back(), '\n');
            }
            // The Uncompressed figure is the records' bytes: the text less
            // the line end extraction gives each record.
            const auto lines = std::count(text.begin(), text.end(), '\n');
            EXPECT_EQ(static_cast<int64_t>(text.size()) - lines, s->uncompressed);
            ++total;
        }
        vma_close(a);
    }
    // Requires more than 100 checked text subfiles across all archives, so a nearly empty data
    // folder cannot pass.
    EXPECT_GT(total, 100);
}

TEST(RealArchives, KnownContent) {
    std::string dir = TestDataDir();
    if (dir.empty())
        GTEST_SKIP() << "test data not present";
    vma_archive *a = nullptr;
    // A fixed sample archive, and the checks below describe its first subfile.
    ASSERT_EQ(vma_open((dir + "/vmarc/zvmtools-2025-05-09-0375be6.vmarc").c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    EXPECT_STREQ(r->fn, "CALCDASD");
    EXPECT_STREQ(r->ft, "EXEC");
    EXPECT_STREQ(r->fm, "A1");
    EXPECT_EQ(r->year, 2025);
    EXPECT_EQ(r->lrecl, 72u);
    TempDir out;
    vma_setmode(a, VMA_MODE_AUTO);
    ASSERT_EQ(vma_extract(a, out.file("calcdasd.exec").c_str()), VMA_OK);
    std::string text = ReadFile(out.file("calcdasd.exec"));
    EXPECT_EQ(text.substr(0, 144), "/*-------------------------------------------------------------------*/\n"
                                   "/* CALCDASD EXEC - compute disk space from output of CP QUERY DASD   */\n");
    EXPECT_NE(text.find("address command\n"), std::string::npos);
    vma_close(a);
}

TEST(RealArchives, CutOffAnywhereTheyOpenWithWhatIsBeforeTheCut) {
    // A download cut short opens read-only with every subfile before the
    // cut; one cut where a subfile ends opens whole.
    auto archives = Archives();
    if (archives.empty())
        GTEST_SKIP() << "test data not present";
    TempDir dir;
    const std::string cut = dir.file("cut.vmarc");
    int damaged = 0;
    for (const auto &path : archives) {
        SCOPED_TRACE(path);
        const std::string whole = ReadFile(path);
        std::vector<std::string> names;
        vma_archive *a = nullptr;
        ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
        subfile *r;
        for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r))
            names.push_back(std::string(r->fn) + "." + r->ft);
        vma_close(a);
        // Cuts each archive at 39 points, none at 0 or at the full size.
        for (size_t k = 1; k < 40; ++k) {
            // Adding k % 7 keeps the cuts off evenly spaced offsets. Example: a 40000-byte archive
            // with k=10 is cut at 10000 + 3 = 10003.
            const size_t at = whole.size() * k / 40 + k % 7;
            SCOPED_TRACE(at);
            WriteFile(cut, whole.substr(0, at));
            // VMA_OPEN_DAMAGED lets the cut file open and list the subfiles that come before the
            // damage.
            ASSERT_EQ(vma_open_flags(cut.c_str(), VMA_OPEN_DAMAGED, nullptr, nullptr, &a), VMA_OK);
            std::vector<std::string> got;
            for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r))
                got.push_back(std::string(r->fn) + "." + r->ft);
            ASSERT_LE(got.size(), names.size());
            // The subfiles that remain must be a prefix of the full listing, in the same order.
            EXPECT_TRUE(std::equal(got.begin(), got.end(), names.begin()));
            int damage = 0;
            int64_t offset = 0;
            ASSERT_EQ(vma_damage(a, &damage, &offset), VMA_OK);
            // Damage starts at a subfile's marker before the cut; a cut
            // between subfiles leaves a shorter archive.
            if (damage != VMA_OK) {
                EXPECT_LT(got.size(), names.size());
                ASSERT_GE(offset, 0);
                EXPECT_LT(offset, (int64_t)at);
                // The reported offset must hold the first eight bytes of a freshly built header,
                // that is, a subfile marker in the uncut file.
                EXPECT_EQ(whole.compare((size_t)offset, 8, HeaderBytes(Header()).substr(0, 8)), 0);
            }
            // Counts the cuts that reported damage. More than 100 are required in all, so a damage
            // check that never fires fails the test.
            damaged += damage != VMA_OK;
            // When anything remains, the first subfile must still extract from the cut file.
            if (!got.empty()) {
                ASSERT_EQ(vma_first(a, &r), VMA_OK);
                EXPECT_EQ(vma_extract(a, dir.file("first").c_str()), VMA_OK);
            }
            vma_close(a);
        }
    }
    EXPECT_GT(damaged, 100);
}

TEST(RealArchives, SourcesWithTabsAreText) {
    std::string dir = TestDataDir();
    if (dir.empty())
        GTEST_SKIP() << "test data not present";
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open((dir + "/vmarc/pforth.vmarc").c_str(), &a), VMA_OK);
    subfile *r;
    bool found = false;
    // Looks for the PF_MAIN C subfile; in auto mode its tabs must survive, so it has to be typed
    // text and not binary.
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r)) {
        if (std::string(r->fn) != "PF_MAIN" || std::string(r->ft) != "C")
            continue;
        found = true;
        EXPECT_EQ(r->type, VMA_TYPE_TEXT);
        TempDir out;
        vma_setmode(a, VMA_MODE_AUTO);
        ASSERT_EQ(vma_extract(a, out.file("pf_main.c").c_str()), VMA_OK);
        EXPECT_NE(ReadFile(out.file("pf_main.c")).find('\t'), std::string::npos);
    }
    // The subfile must exist, so the test cannot pass without ever checking it.
    EXPECT_TRUE(found);
    vma_close(a);
}
