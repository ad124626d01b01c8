// The platform layer where systems differ most: replacing a file others
// read, names outside every legacy code page, long paths, links at output
// names (Windows: reparse points).
#include "archive_builder.h"
#include "platform.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// An archive at path with one subfile added to what is there (a new archive
// when nothing is), committed.  The code of the first step that fails.
int AddAndCommit(const std::string &path, const std::string &host, const char *fn) {
    vma_archive *a = nullptr;
    int rc = vma_open(path.c_str(), &a);
    if (rc == VMA_OK && (rc = vma_new(a, nullptr)) == VMA_OK && (rc = vma_setname(a, fn, "DATA", "A1")) == VMA_OK &&
        (rc = vma_add(a, host.c_str())) == VMA_OK)
        rc = vma_commit(a);
    vma_close(a);
    return rc;
}

std::vector<std::string> Names(const std::string &path) {
    std::vector<std::string> names;
    vma_archive *a = nullptr;
    if (vma_open(path.c_str(), &a) != VMA_OK)
        return names;
    subfile *r;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r))
        names.push_back(r->fn);
    vma_close(a);
    return names;
}

}  // namespace

TEST(Platform, ReplacedWhileAReaderHoldsTheFile) {
    // Another reader (a second handle, and a plain stream) holds the archive
    // open while a commit puts the new one in its place.
    TempDir dir;
    const std::string path = dir.file("arc.vmarc");
    WriteFile(path, TextSubfile("ONE", "EXEC", {"one"}));
    WriteFile(dir.file("host"), "added\n");
    vma_archive *reader = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &reader), VMA_OK);
    FILE *stream = vmi_fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    const int rc = AddAndCommit(path, dir.file("host"), "ADDED");
#ifdef _WIN32
    if (rc == VMA_ERENAME) {
        // Windows before 10 1809 (and Wine) cannot replace a file that is
        // open: the old archive stays whole, the new one beside it.
        EXPECT_EQ(Names(path), std::vector<std::string>{"ONE"});
        std::fclose(stream);
        vma_close(reader);
        GTEST_SKIP() << "this system cannot replace a file another process holds open (the commit failed safely)";
    }
#endif
    ASSERT_EQ(rc, VMA_OK);
    EXPECT_EQ(Names(path), (std::vector<std::string>{"ONE", "ADDED"}));
    // The reader still reads what it opened.
    subfile *r;
    ASSERT_EQ(vma_first(reader, &r), VMA_OK);
    ASSERT_EQ(vma_extract(reader, dir.file("out").c_str()), VMA_OK);
    EXPECT_EQ(ReadFile(dir.file("out")), "one\n");
    char head[4] = {};
    EXPECT_EQ(std::fread(head, 1, 4, stream), 4u);
    std::fclose(stream);
    vma_close(reader);
    // And a later commit replaces it again.
    ASSERT_EQ(AddAndCommit(path, dir.file("host"), "AGAIN"), VMA_OK);
    EXPECT_EQ(Names(path), (std::vector<std::string>{"ONE", "ADDED", "AGAIN"}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"arc.vmarc", "host", "out"}));
}

TEST(Platform, NamesOutsideEveryCodePage) {
    // Greek, Japanese and an emoji (outside the Basic Multilingual Plane) in
    // the folder, the archive and the extracted file.
    TempDir dir;
    const std::string folder = dir.file("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1-\xE6\x97\xA5\xE6\x9C\xAC");
    ASSERT_EQ(vmi_mkdir(folder.c_str()), 0);
    const std::string path = folder + "/\xF0\x9F\x93\xA6 archive.vmarc", host = folder + "/\xC3\xA9t\xC3\xA9.txt";
    WriteFile(host, "summer\n");
    ASSERT_EQ(AddAndCommit(path, host, "ETE"), VMA_OK);
    EXPECT_EQ(Names(path), std::vector<std::string>{"ETE"});
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    const std::string out = folder + "/\xE6\x97\xA5.out";
    ASSERT_EQ(vma_extract(a, out.c_str()), VMA_OK);
    vma_close(a);
    EXPECT_EQ(ReadFile(out), "summer\n");
    std::vector<std::string> names;
    ASSERT_EQ(vmi_folder_names(
                  folder.c_str(),
                  [](void *ctx, const char *name) {
                      static_cast<std::vector<std::string> *>(ctx)->push_back(name);
                      return 0;
                  },
                  &names),
              0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\xC3\xA9t\xC3\xA9.txt", "\xE6\x97\xA5.out",
                                               "\xF0\x9F\x93\xA6 archive.vmarc"}));
}

TEST(Platform, PathsLongerThan260Characters) {
    // Folders nested past the old limit of Windows paths.
    TempDir dir;
    std::string folder = dir.path();
    while (folder.size() < 300) {
        folder += "/" + std::string(40, 'f');
        ASSERT_EQ(vmi_mkdir(folder.c_str()), 0) << folder;
    }
    const std::string path = folder + "/archive.vmarc", host = folder + "/host";
    WriteFile(host, "deep\n");
    ASSERT_EQ(AddAndCommit(path, host, "DEEP"), VMA_OK);
    ASSERT_EQ(AddAndCommit(path, host, "DEEPER"), VMA_OK);
    EXPECT_EQ(Names(path), (std::vector<std::string>{"DEEP", "DEEPER"}));
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    ASSERT_EQ(vma_extract(a, (folder + "/out").c_str()), VMA_OK);
    vma_close(a);
    EXPECT_EQ(ReadFile(folder + "/out"), "deep\n");
    uint64_t free = 0;
    EXPECT_EQ(vmi_free_space(folder.c_str(), &free), 0);
    EXPECT_GT(free, 0u);
}

TEST(Platform, IdentityAndKinds) {
    // The same file by two names is one file; folders and missing names
    // are told apart.
    TempDir dir;
    WriteFile(dir.file("a"), "a");
    WriteFile(dir.file("b"), "b");
    vmi_fileinfo a, again, b, folder;
    ASSERT_EQ(vmi_stat(dir.file("a").c_str(), &a, false), 0);
    ASSERT_EQ(vmi_stat((dir.path() + "/./a").c_str(), &again, true), 0);
    ASSERT_EQ(vmi_stat(dir.file("b").c_str(), &b, true), 0);
    ASSERT_EQ(vmi_stat(dir.path().c_str(), &folder, true), 0);
    EXPECT_TRUE(vmi_same_file(a, again));
    EXPECT_FALSE(vmi_same_file(a, b));
    EXPECT_EQ(a.kind, VMI_FILE_REGULAR);
    EXPECT_EQ(a.size, 1u);
    EXPECT_EQ(folder.kind, VMI_FILE_FOLDER);
    EXPECT_EQ(vmi_stat(dir.file("none").c_str(), &b, true), -1);
    EXPECT_EQ(errno, ENOENT);
}

#ifdef __linux__
TEST(Platform, PlacingReplacesOnlyTheFileExpected) {
    // A file another program renamed into place after the writer last
    // looked is not replaced: the swap is undone, and nothing is left over.
    TempDir dir;
    const std::string path = dir.file("arc");
    WriteFile(path, "ours");
    vmi_file_id opened;
    ASSERT_EQ(vmi_identity_at(path.c_str(), opened), VMA_OK);
    for (bool theirs : {true, false}) {
        if (theirs) {
            WriteFile(dir.file("t"), "theirs");
            ASSERT_EQ(std::rename(dir.file("t").c_str(), path.c_str()), 0);
        }
        vmi_newfile f = {-1, nullptr};
        ASSERT_EQ(vmi_newfile_create(f, path.c_str(), 0644, nullptr), VMA_OK);
        ASSERT_EQ(vmi_write_all(f.fd, "new", 3), 0);
        const int rc = vmi_newfile_place(f, path.c_str(), true, &opened);
        vmi_newfile_discard(f);
        EXPECT_EQ(rc, theirs ? VMA_ECHANGED : VMA_OK);
        EXPECT_EQ(ReadFile(path), theirs ? "theirs" : "new");
        EXPECT_EQ(dir.list(), std::vector<std::string>{"arc"});
        ASSERT_EQ(vmi_identity_at(path.c_str(), opened), VMA_OK);
    }
}
#endif

#ifdef _WIN32
TEST(Platform, NeverThroughAReparsePoint) {
    // A symbolic link at the output name is replaced, never written through;
    // without the replace flag it is left alone.
    TempDir dir, outside;
    WriteFile(dir.file("t.vmarc"), TextSubfile("NEW", "DATA", {"new"}));
    WriteFile(outside.file("target"), "outside");
    // (The temporary folders have ASCII names.)
    auto wide = [](const std::string &s) {
        std::wstring w(s.begin(), s.end());
        std::replace(w.begin(), w.end(), L'/', L'\\');
        return w;
    };
    const std::wstring target = wide(outside.file("target")), linkw = wide(dir.file("link"));
    if (!CreateSymbolicLinkW(linkw.c_str(), target.c_str(), 0x2 /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */))
        GTEST_SKIP() << "this system does not let the test make a symbolic link (error " << GetLastError() << ")";
    vmi_fileinfo st;
    if (vmi_stat(dir.file("link").c_str(), &st, false) != 0)
        GTEST_SKIP() << "this system cannot open a symbolic link itself (FILE_FLAG_OPEN_REPARSE_POINT)";
    EXPECT_EQ(st.kind, VMI_FILE_LINK);
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(dir.file("t.vmarc").c_str(), &a), VMA_OK);
    subfile *r;
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    EXPECT_EQ(vma_extract_file(a, dir.file("link").c_str(), 0), VMA_EEXIST);
    EXPECT_EQ(vma_extract_file(a, dir.file("link").c_str(), VMA_EXTRACT_REPLACE), VMA_OK);
    vma_close(a);
    EXPECT_EQ(ReadFile(outside.file("target")), "outside");
    ASSERT_EQ(vmi_stat(dir.file("link").c_str(), &st, false), 0);
    EXPECT_EQ(st.kind, VMI_FILE_REGULAR);
    EXPECT_EQ(ReadFile(dir.file("link")), "new\n");
}

TEST(Platform, PathForms) {
    // Drives, UNC shares and long-path prefixes end where the folders begin;
    // the colon of a drive is part of the path.
    const struct {
        const char *path;
        size_t root;
    } cases[] = {{"C:\\x\\y", 3},      {"C:x", 2},          {"c:/x", 3},
                 {"\\x", 1},           {"x\\y", 0},         {"\\\\server\\share\\x", 15},
                 {"\\\\?\\C:\\x", 7}, {"\\\\?\\UNC\\server\\share\\x", 21}};
    for (const auto &c : cases)
        EXPECT_EQ(vmi_root_length(c.path), c.root) << c.path;
    EXPECT_TRUE(vmi_colon_in_path("C:\\a.vmarc:M", 1));
    EXPECT_FALSE(vmi_colon_in_path("C:\\a.vmarc:M", 10));
    EXPECT_FALSE(vmi_colon_in_path("ab:c", 2));
    EXPECT_TRUE(vmi_is_separator('\\'));
}
#endif
