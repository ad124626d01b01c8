// Archives read from host files, from zip/tar/gz containers built here with
// libarchive, and from subfiles that are archives themselves.
#include "archive_builder.h"
#include "archive_source.h"
#include "containers.h"
#include "session.h"

#include <gtest/gtest.h>

#include "platform.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

using plovik::ArchiveSource;
using plovik::ContainerMember;
using plovik::FileKind;
using plovik::SourceFailure;
using testsupport::TempDir;
using testsupport::Container;
using testsupport::WriteFile;

namespace {

// The subfile names of the archive a source leads to, as FN.FT.FM.
std::vector<std::string> Names(const ArchiveSource &s) {
    vma_archive *a = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(vma_open(s.path().c_str(), &a), VMA_OK) << s.address();
    subfile *r = nullptr;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r))
        out.push_back(std::string(r->fn) + "." + r->ft + "." + r->fm);
    vma_close(a);
    return out;
}

const std::string kInner = testsupport::TextSubfile("INNER", "EXEC", {"say 'inner'"}) +
                           testsupport::BinarySubfile("DATA", "BIN", std::string("\x01\x02\x03", 3));
// An archive holding kInner as CB2 VMARC (80-byte records, as real ones
// are), a text subfile, and two subfiles that share FN.FT.
const std::string kOuter = testsupport::TextSubfile("README", "TXT", {"hello"}) +
                           testsupport::BinarySubfile("CB2", "VMARC", kInner) +
                           testsupport::TextSubfile("TWICE", "EXEC", {"a"}) + [] {
                               testsupport::Header h;
                               h.fn = "TWICE";
                               h.ft = "EXEC";
                               h.fm = "B1";
                               return testsupport::Subfile(h, testsupport::AsisData({testsupport::Ebcdic("b")}));
                           }();

const std::vector<std::string> kInnerNames{"INNER.EXEC.A1", "DATA.BIN.A1"};

TEST(ArchiveSource, HostFileIsItself) {
    TempDir d;
    const std::string path = d.file("plain name:with colon");
    WriteFile(path, kInner);
    SourceFailure why;
    auto s = plovik::OpenSource(path, why);
    ASSERT_TRUE(s) << why.step;
    EXPECT_EQ(s->path(), path);
    EXPECT_FALSE(s->read_only());
    EXPECT_EQ(Names(*s), kInnerNames);

    // An empty file is an empty archive, as a new one is.
    WriteFile(d.file("empty"), "");
    EXPECT_TRUE(plovik::OpenSource(d.file("empty"), why));
    EXPECT_EQ(plovik::ClassifyFile(path), FileKind::kArchive);
    EXPECT_EQ(plovik::ClassifyFile(d.file("empty")), FileKind::kOther);
}

TEST(ArchiveSource, ArchivesInsideContainers) {
    const struct {
        Container kind;
        const char *name;
    } kinds[] = {{Container::kZip, "bundle.zip"}, {Container::kTar, "bundle.tar"}, {Container::kTarGz, "bundle.tgz"}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        TempDir d;
        // Named without a telling extension: the marker decides.
        const std::string c = d.file(k.name);
        ASSERT_TRUE(testsupport::WriteContainer(c, k.kind,
                       {{"notes.txt", "not an archive"}, {"dir/inner", kInner}, {"./tools:v2.vmarc", kOuter}}));
        EXPECT_EQ(plovik::ClassifyFile(c), FileKind::kContainer);

        std::vector<ContainerMember> members;
        SourceFailure why;
        ASSERT_TRUE(plovik::ContainerArchives(c, members, why)) << why.detail;
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].name, "dir/inner");
        EXPECT_EQ(members[0].size, static_cast<int64_t>(kInner.size()));
        EXPECT_EQ(members[1].name, "tools:v2.vmarc");
        EXPECT_EQ(plovik::MemberAddress(c, members[0]), c + ":dir/inner");

        std::string temp;
        {
            auto s = plovik::OpenSource(c + ":dir/inner", why);
            ASSERT_TRUE(s) << why.step << " " << why.detail;
            EXPECT_TRUE(s->read_only());
            EXPECT_EQ(s->address(), c + ":dir/inner");
            EXPECT_EQ(Names(*s), kInnerNames);
            temp = s->path();
        }
        EXPECT_FALSE(testsupport::Exists(temp)) << "the temporary copy outlived its source";

        // A member with a colon in its name, then a subfile inside it.
        auto s = plovik::OpenSource(c + ":tools:v2.vmarc:cb2.vmarc", why);
        ASSERT_TRUE(s) << why.step << " " << why.where;
        EXPECT_EQ(Names(*s), kInnerNames);
    }
}

TEST(ArchiveSource, GzFileHoldsOneUnnamedArchive) {
    TempDir d;
    const std::string gz = d.file("tools.vmarc.gz");
    ASSERT_TRUE(testsupport::WriteContainer(gz, Container::kGz, {{"tools.vmarc", kInner}}));
    EXPECT_EQ(plovik::ClassifyFile(gz), FileKind::kContainer);
    std::vector<ContainerMember> members;
    SourceFailure why;
    ASSERT_TRUE(plovik::ContainerArchives(gz, members, why));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "");
    EXPECT_EQ(plovik::MemberAddress(gz, members[0]), gz);
    auto s = plovik::OpenSource(gz, why);
    ASSERT_TRUE(s) << why.step;
    EXPECT_TRUE(s->read_only());
    EXPECT_EQ(Names(*s), kInnerNames);

    // A gzipped file that is not an archive is no source.
    ASSERT_TRUE(testsupport::WriteContainer(d.file("text.gz"), Container::kGz, {{"x", "plain text"}}));
    members.clear();
    ASSERT_TRUE(plovik::ContainerArchives(d.file("text.gz"), members, why));
    EXPECT_TRUE(members.empty());
    EXPECT_FALSE(plovik::OpenSource(d.file("text.gz"), why));
    EXPECT_EQ(why.step, SourceFailure::kNotArchive);
}

TEST(ArchiveSource, NestedArchives) {
    TempDir d;
    const std::string outer = d.file("outer.vmarc");
    WriteFile(outer, kOuter);
    SourceFailure why;
    // FN.FT or FN.FT.FM in any case.
    for (const char *name : {":CB2.VMARC", ":cb2.vmarc.a1"}) {
        auto s = plovik::OpenSource(outer + name, why);
        ASSERT_TRUE(s) << name << " " << why.step;
        EXPECT_TRUE(s->read_only());
        EXPECT_EQ(Names(*s), kInnerNames);
    }

    // Which subfiles are archives, by their data; the mode is put back.
    vma_archive *a = nullptr;
    ASSERT_EQ(vma_open(outer.c_str(), &a), VMA_OK);
    std::vector<bool> nested;
    subfile *r = nullptr;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r)) {
        bool n = true;
        ASSERT_EQ(plovik::IsNestedArchive(a, r, VMA_MODE_TEXT, &n), VMA_OK);
        nested.push_back(n);
    }
    EXPECT_EQ(nested, (std::vector<bool>{false, true, false, false}));
    // Text mode again: the binary subfile comes out translated.
    ASSERT_EQ(vma_first(a, &r), VMA_OK);
    ASSERT_EQ(vma_next(a, &r), VMA_OK);
    ASSERT_EQ(vma_extract(a, d.file("cb2").c_str()), VMA_OK);
    EXPECT_NE(testsupport::ReadFile(d.file("cb2")), kInner);
    vma_close(a);

    // Two levels: a zip holding the outer archive.
    ASSERT_TRUE(testsupport::WriteContainer(d.file("b.zip"), Container::kZip, {{"outer.vmarc", kOuter}}));
    auto s = plovik::OpenSource(d.file("b.zip") + ":outer.vmarc:CB2.VMARC", why);
    ASSERT_TRUE(s) << why.step;
    EXPECT_EQ(Names(*s), kInnerNames);
}

// From an open session: which subfiles hold archives, and the archive of one
// as a read-only source, also for a subfile added and not yet committed;
// the session's mode stays.  Save As turns such a copy into an archive file
// of its own.
TEST(ArchiveSource, NestedArchivesOfAnOpenSession) {
    TempDir d;
    const std::string outer = d.file("outer.vmarc");
    WriteFile(outer, kOuter);
    WriteFile(d.file("inner.host"), kInner);
    plovik::ArchiveSession session;
    plovik::OpenOptions options;
    options.mode = VMA_MODE_TEXT;
    ASSERT_FALSE(session.Open(outer, options));
    plovik::Attributes attributes;
    attributes.fn = "ADDED";
    attributes.ft = "VMARC";
    ASSERT_FALSE(session.SetMode(VMA_MODE_BINARY));
    subfile *added = nullptr;
    ASSERT_FALSE(session.Add(d.file("inner.host"), attributes, &added));
    ASSERT_FALSE(session.SetMode(VMA_MODE_TEXT));

    std::vector<subfile *> records;
    ASSERT_FALSE(session.Records(records));
    std::vector<bool> nested;
    for (subfile *r : records) {
        bool archive = true;
        ASSERT_FALSE(session.IsArchive(r, archive));
        nested.push_back(archive);
    }
    EXPECT_EQ(nested, (std::vector<bool>{false, true, false, false, true}));
    EXPECT_EQ(session.Mode(), unsigned(VMA_MODE_TEXT));

    SourceFailure why;
    for (subfile *r : {records[1], added}) {
        auto s = session.OpenNested(r, outer + ":X", why);
        ASSERT_TRUE(s) << why.step;
        EXPECT_TRUE(s->read_only());
        EXPECT_EQ(s->address(), outer + ":X");
        EXPECT_EQ(Names(*s), kInnerNames);

        plovik::ArchiveSession inner;
        ASSERT_FALSE(inner.Open(s->path()));
        const std::string saved = d.file(std::string(r->fn) + ".vmarc");
        ASSERT_FALSE(inner.CommitAs(saved));
        EXPECT_EQ(inner.Path(), saved);
        EXPECT_EQ(testsupport::ReadFile(saved), kInner);
    }
    EXPECT_EQ(session.Mode(), unsigned(VMA_MODE_TEXT));
    EXPECT_FALSE(session.OpenNested(records[0], outer + ":README.TXT", why));
    EXPECT_EQ(why.step, SourceFailure::kNotArchive);
    EXPECT_EQ(why.where, outer + ":README.TXT");
}

#ifdef _WIN32
static void setenv(const char *name, const char *value, int) { _putenv_s(name, value); }
static void unsetenv(const char *name) { _putenv_s(name, ""); }
#endif

TEST(ArchiveSource, FailuresNameTheStep) {
    TempDir d, tmp;
    const char *old_tmp = getenv("TMPDIR");
    const std::string saved = old_tmp ? old_tmp : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    WriteFile(d.file("outer.vmarc"), kOuter);
    WriteFile(d.file("text"), "plain text\n");
    ASSERT_TRUE(testsupport::WriteContainer(d.file("b.zip"), Container::kZip, {{"a.vmarc", kInner}, {"notes.txt", "x"}}));
    const struct {
        std::string address;
        SourceFailure::Step step;
        std::string where;
        int rc;
    } cases[] = {
        {d.file("missing.vmarc"), SourceFailure::kHostFile, d.file("missing.vmarc"), ENOENT},
        {d.file("missing.zip:a.vmarc"), SourceFailure::kHostFile, d.file("missing.zip"), ENOENT},
        {d.file("text"), SourceFailure::kNotArchive, d.file("text"), 0},
        {d.path(), SourceFailure::kNotArchive, d.path(), 0},
        {d.file("b.zip"), SourceFailure::kNotArchive, d.file("b.zip"), 0},
        {d.file("b.zip:nope.vmarc"), SourceFailure::kNoMember, "nope.vmarc", 0},
        {d.file("b.zip:notes.txt"), SourceFailure::kNotArchive, d.file("b.zip:notes.txt"), 0},
        {d.file("outer.vmarc:NOPE.EXEC"), SourceFailure::kNoSubfile, "NOPE.EXEC", 0},
        {d.file("outer.vmarc:readme.txt"), SourceFailure::kNotArchive, d.file("outer.vmarc:readme.txt"), 0},
        {d.file("outer.vmarc:twice.exec"), SourceFailure::kAmbiguous, "twice.exec", 2},
        {d.file("outer.vmarc:cb2.vmarc:nope.x"), SourceFailure::kNoSubfile, "nope.x", 0},
        {d.file("b.zip:a.vmarc:inner.exec"), SourceFailure::kNotArchive, d.file("b.zip:a.vmarc:inner.exec"), 0},
    };
    for (const auto &c : cases) {
        SourceFailure why;
        EXPECT_FALSE(plovik::OpenSource(c.address, why)) << c.address;
        EXPECT_EQ(why.step, c.step) << c.address;
        EXPECT_EQ(why.where, c.where) << c.address;
        EXPECT_EQ(why.rc, c.rc) << c.address;
    }
    // None of them leaves a temporary copy behind.
    EXPECT_EQ(tmp.list(), std::vector<std::string>{});
    if (old_tmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A tar with an updated copy appended and a zip with x and ./x: each
// member is reached by its position among those of its name, the name
// alone is refused, and members whose names are their own keep them.
TEST(ArchiveSource, RepeatedMembersAreEachReachable) {
    TempDir d;
    const std::string tar = d.file("b.tar"), zip = d.file("b.zip");
    ASSERT_TRUE(testsupport::WriteContainer(
        tar, Container::kTar, {{"x.vmarc", kInner}, {"notes", "x"}, {"one", kInner}, {"x.vmarc", kOuter}}));
    ASSERT_TRUE(testsupport::WriteContainer(zip, Container::kZip, {{"x", "not an archive"}, {"./x", kOuter}}));
    std::vector<ContainerMember> members;
    SourceFailure why;
    ASSERT_TRUE(plovik::ContainerArchives(tar, members, why));
    std::vector<std::string> addresses;
    for (const ContainerMember &m : members)
        addresses.push_back(plovik::MemberAddress(tar, m));
    EXPECT_EQ(addresses, (std::vector<std::string>{tar + ":x.vmarc#1", tar + ":one", tar + ":x.vmarc#2"}));
    members.clear();
    ASSERT_TRUE(plovik::ContainerArchives(zip, members, why));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(plovik::MemberAddress(zip, members[0]), zip + ":x#2");

    const std::vector<std::string> kOuterNames{"README.TXT.A1", "CB2.VMARC.A1", "TWICE.EXEC.A1", "TWICE.EXEC.B1"};
    const struct {
        std::string address;
        std::vector<std::string> names;
    } found[] = {
        {tar + ":x.vmarc#1", kInnerNames},
        {tar + ":x.vmarc#2", kOuterNames},
        {tar + ":x.vmarc#2:cb2.vmarc", kInnerNames},
        {tar + ":one#1", kInnerNames},
        {zip + ":x#2", kOuterNames},
    };
    for (const auto &f : found) {
        auto s = plovik::OpenSource(f.address, why);
        ASSERT_TRUE(s) << f.address << ": " << why.step << " " << why.where;
        EXPECT_EQ(Names(*s), f.names) << f.address;
    }
    const struct {
        std::string address;
        SourceFailure::Step step;
        std::string where;
        int rc;
    } refused[] = {
        {tar + ":x.vmarc", SourceFailure::kRepeated, "x.vmarc", 2},
        {tar + ":x.vmarc:cb2.vmarc", SourceFailure::kRepeated, "x.vmarc", 2},
        {tar + ":x.vmarc#3", SourceFailure::kNoMember, "x.vmarc#3", 0},
        {tar + ":x.vmarc#0", SourceFailure::kNoMember, "x.vmarc#0", 0},
        {zip + ":x#1", SourceFailure::kNotArchive, zip + ":x#1", 0},
    };
    for (const auto &r : refused) {
        EXPECT_FALSE(plovik::OpenSource(r.address, why)) << r.address;
        EXPECT_EQ(why.step, r.step) << r.address;
        EXPECT_EQ(why.where, r.where) << r.address;
        EXPECT_EQ(why.rc, r.rc) << r.address;
    }
}

// Sets TMPDIR to a folder of its own while it lives.
struct OwnTmpdir {
    TempDir dir;
    std::string saved;
    bool had;
    OwnTmpdir() {
        const char *old = getenv("TMPDIR");
        had = old != nullptr;
        saved = had ? old : "";
        setenv("TMPDIR", dir.path().c_str(), 1);
    }
    ~OwnTmpdir() {
        if (had)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
};

// The copies of archives inside other files have no name in the temporary
// folder, even while they are read, so that nothing a killed process had
// there can stay behind; and they stop at their limit.
TEST(ArchiveSource, CopiesHaveNoNameAndStopAtTheirLimit) {
    TempDir d;
    OwnTmpdir tmp;
    const std::string outer = d.file("outer.vmarc"), gz = d.file("outer.gz"), tar = d.file("b.tar");
    WriteFile(outer, kOuter);
    ASSERT_TRUE(testsupport::WriteContainer(gz, Container::kGz, {{"", kOuter}}));
    ASSERT_TRUE(testsupport::WriteContainer(tar, Container::kTar, {{"a.vmarc", kOuter}}));
    SourceFailure why;
    for (const std::string &address : {gz, tar + ":a.vmarc", outer + ":cb2.vmarc", gz + ":cb2.vmarc"}) {
        auto s = plovik::OpenSource(address, why);
        ASSERT_TRUE(s) << address << ": " << why.step;
#ifndef _WIN32  // Windows names a copy while it is read; the system removes it on closing
        EXPECT_EQ(tmp.dir.list(), std::vector<std::string>{}) << address;
#endif
        EXPECT_FALSE(Names(*s).empty()) << address;
    }
    EXPECT_EQ(tmp.dir.list(), std::vector<std::string>{});
    plovik::ArchiveSession session;
    ASSERT_FALSE(session.Open(outer));
    std::vector<subfile *> records;
    ASSERT_FALSE(session.Records(records));
    {
        auto s = session.OpenNested(records[1], outer + ":CB2.VMARC", why);
        ASSERT_TRUE(s) << why.step;
#ifndef _WIN32
        EXPECT_EQ(tmp.dir.list(), std::vector<std::string>{});
#endif
        EXPECT_EQ(Names(*s), kInnerNames);
    }
    EXPECT_EQ(tmp.dir.list(), std::vector<std::string>{});

    // Exactly the limit is fine; a byte less stops the copy: a member whose
    // size the container tells at once, one it does not (gz), and a subfile
    // as it is decoded.
    const uint64_t outer_size = kOuter.size(), inner_size = kInner.size();
    EXPECT_TRUE(plovik::OpenSource(gz, why, outer_size));
    EXPECT_TRUE(plovik::OpenSource(outer + ":cb2.vmarc", why, inner_size));
    const struct {
        std::string address;
        uint64_t limit;
        std::string where;
    } cases[] = {
        {gz, outer_size - 1, gz},
        {tar + ":a.vmarc", outer_size - 1, tar + ":a.vmarc"},
        {tar + ":a.vmarc:cb2.vmarc", inner_size - 1, tar + ":a.vmarc"},  // every copy
        {outer + ":cb2.vmarc", inner_size - 1, outer + ":cb2.vmarc"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(plovik::OpenSource(c.address, why, c.limit)) << c.address;
        EXPECT_EQ(why.step, SourceFailure::kTooLarge) << c.address;
        EXPECT_EQ(why.where, c.where) << c.address;
        EXPECT_EQ(why.size, c.limit) << c.address;
    }
    // A copy whose size is known is refused before a byte is written when
    // it would not fit into the folder.
    {
        plovik::TemporaryCopy copy;
        EXPECT_FALSE(copy.Create("x", UINT64_MAX, int64_t(1) << 60, why));
        EXPECT_EQ(why.step, SourceFailure::kNoRoom);
        EXPECT_EQ(why.where, tmp.dir.path());
        EXPECT_EQ(why.size, uint64_t(1) << 60);
        EXPECT_GT(why.room, 0u);
    }
    auto s = plovik::TemporarySource(
        "x", [](plovik::TemporaryCopy &copy, SourceFailure &f) { return copy.Write(kInner.data(), kInner.size(), f); },
        why, inner_size - 1);
    EXPECT_FALSE(s);
    EXPECT_EQ(why.step, SourceFailure::kTooLarge);
    EXPECT_EQ(tmp.dir.list(), std::vector<std::string>{});
}

// Every format libarchive reads is a container, named by its format or, for
// one compressed file, by its compression.
TEST(ArchiveSource, ContainersAreWhateverLibarchiveReads) {
    TempDir d;
    const struct {
        Container kind;
        const char *file, *format;
    } kinds[] = {{Container::kZip, "b.zip", "zip"},
                 {Container::kTar, "b.tar", "tar"},
                 {Container::kTarGz, "b.tgz", "tar"},
                 {Container::kGz, "b.gz", "gzip"},
                 {Container::kCpio, "b.cpio", "cpio"}};
    for (const auto &k : kinds) {
        ASSERT_TRUE(testsupport::WriteContainer(d.file(k.file), k.kind, {{"a.vmarc", kInner}}));
        std::string format;
        EXPECT_EQ(plovik::ClassifyFile(d.file(k.file), &format), FileKind::kContainer) << k.file;
        EXPECT_EQ(format, k.format);
    }
    SourceFailure why;
    auto s = plovik::OpenSource(d.file("b.cpio:a.vmarc"), why);
    ASSERT_TRUE(s) << why.step;
    EXPECT_EQ(Names(*s), kInnerNames);
    WriteFile(d.file("text"), "#mtree\nplain text\n");
    EXPECT_EQ(plovik::ClassifyFile(d.file("text")), FileKind::kOther);
}

TEST(ArchiveSource, FindArchivesInFolders) {
    TempDir d;
    vmi_mkdir(d.file("sub").c_str());
    vmi_mkdir(d.file("sub/deeper").c_str());
    WriteFile(d.file("b.dat"), kInner);  // no telling name
    WriteFile(d.file("a.txt"), "text");
    WriteFile(d.file("empty.vmarc"), "");
    WriteFile(d.file("sub/deeper/x.vmarc"), kOuter);
    ASSERT_TRUE(testsupport::WriteContainer(d.file("sub/c.zip"), Container::kZip, {{"one.vmarc", kInner}, {"skip.txt", "x"}, {"two", kOuter}}));
    ASSERT_TRUE(testsupport::WriteContainer(d.file("sub/d.gz"), Container::kGz, {{"", kInner}}));
    WriteFile(d.file("sub/broken.zip"), std::string("PK\x03\x04", 4) + "truncated");
#ifndef _WIN32
    // A link back up is not followed (Windows: tests make no links).
    ASSERT_EQ(symlink(d.path().c_str(), d.file("sub/loop").c_str()), 0);
#endif

    std::vector<SourceFailure> problems;
    const auto found = plovik::FindArchives(d.path(), [&](const SourceFailure &f) { problems.push_back(f); });
    EXPECT_EQ(found, (std::vector<std::string>{d.file("b.dat"), d.file("sub/c.zip:one.vmarc"), d.file("sub/c.zip:two"),
                                               d.file("sub/d.gz"), d.file("sub/deeper/x.vmarc")}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].step, SourceFailure::kContainer);
    EXPECT_EQ(problems[0].where, d.file("sub/broken.zip"));
}

}  // namespace
