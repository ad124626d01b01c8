// Archives made on real VM systems by others, read in place.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

std::vector<std::string> Archives() {
    std::vector<std::string> paths;
    std::string dir = TestDataDir();
    if (dir.empty())
        return paths;
    dir += "/vmarc";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && (n.find(".vma") != std::string::npos || n.find(".VMARC") != std::string::npos))
                paths.push_back(dir + "/" + n);
        }
        closedir(d);
    }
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
        for (rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r))
            recs.push_back(r);
        EXPECT_EQ(rc, VMA_ENOMORE);
        EXPECT_GE(recs.size(), 2u);
        for (subfile *s : recs) {
            SCOPED_TRACE(std::string(s->fn) + "." + s->ft);
            EXPECT_STREQ(s->method, "LZW");
            EXPECT_TRUE(s->recfm == 'F' || s->recfm == 'V');
            EXPECT_NE(s->type, VMA_TYPE_UNKNOWN);
            ASSERT_EQ(vma_setactive(a, s), VMA_OK);
            for (unsigned mode : {VMA_MODE_AUTO, VMA_MODE_TEXT, VMA_MODE_BINARY}) {
                vma_setmode(a, mode);
                ASSERT_EQ(vma_extract(a, out.file("x").c_str()), VMA_OK) << "mode " << mode;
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
            EXPECT_GE(printable * 100, text.size() * 97);
            EXPECT_EQ(text.find('\0'), std::string::npos);
            if (s->recfm == 'V') {
                EXPECT_EQ(text.back(), '\n');
            }
            EXPECT_EQ(static_cast<int64_t>(text.size()), s->uncompressed);
            ++total;
        }
        vma_close(a);
    }
    EXPECT_GT(total, 100);
}

TEST(RealArchives, KnownContent) {
    std::string dir = TestDataDir();
    if (dir.empty())
        GTEST_SKIP() << "test data not present";
    vma_archive *a = nullptr;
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
