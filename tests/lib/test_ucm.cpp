// Translation tables from UCM files.
#include "archive_builder.h"
#include "vma_private.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace testsupport;

namespace {

// A small single-byte UCM file: the given mapping lines inside a header.
std::string Ucm(const std::string &mappings, const std::string &header = "<uconv_class> \"SBCS\"\n") {
    return "<code_set_name> \"test\"\n" + header + "CHARMAP\n" + mappings + "END CHARMAP\n";
}

// Identity mapping of every byte, as "|0" lines.
std::string Identity() {
    std::string m;
    char line[40];
    for (int i = 0; i < 256; ++i) {
        snprintf(line, sizeof line, "<U%04X> \\x%02X |0\n", i, i);
        m += line;
    }
    return m;
}

// A handle over a one-subfile archive holding every EBCDIC byte, and the
// tables as extraction and addition see them.
struct Conv {
    TempDir dir;
    vma_archive *a = nullptr;
    Conv() {
        std::string all;
        for (int i = 0; i < 256; ++i)
            all.push_back(static_cast<char>(i));
        Header h;
        h.lrecl = 256;
        WriteFile(dir.file("t.vmarc"), Subfile(h, AsisData({all})));
        EXPECT_EQ(vma_open(dir.file("t.vmarc").c_str(), &a), VMA_OK);
    }
    ~Conv() { vma_close(a); }
    std::string ucm(const std::string &name, const std::string &text) {
        WriteFile(dir.file(name), text);
        return dir.file(name);
    }
    int set(const std::string &from, const std::string &to) { return vma_setconv(a, from.c_str(), to.c_str()); }
    // The EBCDIC-to-ASCII table, read back through a text extraction.
    std::string e2a() {
        subfile *r;
        vma_first(a, &r);
        vma_setmode(a, VMA_MODE_TEXT);
        EXPECT_EQ(vma_extract(a, dir.file("out").c_str()), VMA_OK);
        return ReadFile(dir.file("out")).substr(0, 256);
    }
};

std::string Builtin() { return std::string(reinterpret_cast<const char *>(vmi_e2a_tab), 256); }

std::string Real(const std::string &name) {
    std::string dir = TestDataDir();
    return dir.empty() ? std::string() : dir + "/ucm/" + name;
}

}  // namespace

TEST(Ucm, BuiltinTablesMatchCodePage1047) {
    const int rows[][2] = {{0x00, 0x00}, {0x05, 0x09}, {0x15, 0x85}, {0x25, 0x0A}, {0x40, 0x20}, {0x4B, 0x2E},
                           {0x5F, 0x5E}, {0x81, 0x61}, {0xAD, 0x5B}, {0xB0, 0xAC}, {0xBA, 0xDD}, {0xBB, 0xA8},
                           {0xBD, 0x5D}, {0xC1, 0x41}, {0xF0, 0x30}, {0xFF, 0x9F}};
    for (auto &r : rows)
        EXPECT_EQ(vmi_e2a_tab[r[0]], r[1]) << std::hex << r[0];
    for (int e = 0; e < 256; ++e) {
        if (e == 0x15 || e == 0x25)
            continue;
        EXPECT_EQ(vmi_a2e_tab[vmi_e2a_tab[e]], e) << std::hex << e;
    }
    EXPECT_EQ(vmi_a2e_tab[0x0A], 0x15);
    EXPECT_EQ(vmi_a2e_tab[0x85], 0x25);
}

TEST(Ucm, RealFilesGiveTheBuiltinPair) {
    std::string ebcdic = Real("ibm-1047_P100-1995.ucm"), latin1 = Real("iso-8859_1-1998.ucm");
    if (ebcdic.empty())
        GTEST_SKIP() << "test data not present";
    Conv c;
    ASSERT_EQ(c.set(ebcdic, latin1), VMA_OK);
    EXPECT_EQ(c.e2a(), Builtin());
    // The other direction is the plain inverse: it differs from the built-in
    // table only in the two exchanged line-end entries.
    for (int i = 0; i < 256; ++i) {
        if (i == 0x0A || i == 0x85)
            EXPECT_EQ(c.a->a2e[i], vmi_a2e_tab[i == 0x0A ? 0x85 : 0x0A]);
        else
            EXPECT_EQ(c.a->a2e[i], vmi_a2e_tab[i]) << i;
    }
    // The CR LF file of the same code page loads like an LF one.
    ASSERT_EQ(c.set(ebcdic, Real("ibm-819_P100-1999.ucm")), VMA_OK);
    EXPECT_EQ(c.e2a(), Builtin());
}

TEST(Ucm, CrLfLineEndsLoadLikeLf) {
    std::string lf = Ucm("<U0041> \\xC1 |0\n<U0042> \\xC2 |0\n");
    std::string crlf;
    for (char ch : lf) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    Conv c;
    std::string target = c.ucm("t.ucm", Ucm(Identity()));
    ASSERT_EQ(c.set(c.ucm("lf.ucm", lf), target), VMA_OK);
    std::string from_lf = c.e2a();
    ASSERT_EQ(c.set(c.ucm("crlf.ucm", crlf), target), VMA_OK);
    EXPECT_EQ(c.e2a(), from_lf);
    EXPECT_EQ(from_lf[0xC1], 'A');

    std::string real37 = Real("ibm-37_P100-1999.ucm");
    if (!real37.empty()) {
        EXPECT_EQ(c.set(real37, Real("ibm-819_P100-1999.ucm")), VMA_OK);
    }
}

TEST(Ucm, RefusedFiles) {
    struct Case {
        const char *name;
        std::string text;
        int rc;
    } cases[] = {
        {"dbcs", Ucm("", "<uconv_class> \"DBCS\"\n"), VMA_EUCMSBCS},
        {"noclass", Ucm("", ""), VMA_EUCMSBCS},
        {"subchar", Ucm("", "<uconv_class> \"SBCS\"\n<subchar> 3F\n"), VMA_EUCMSUBCHAR},
        {"nogt", Ucm("<U0041 \\xC1 |0\n"), VMA_EUCMMAP},
        {"twobytes", Ucm("<U0041> \\xC1\\xC2 |0\n"), VMA_EUCMMAP},
        {"bigbyte", Ucm("<U0041> \\x1C1 |0\n"), VMA_EUCMMAP},
        {"endfirst", "<uconv_class> \"SBCS\"\nEND CHARMAP\n", VMA_EUCMMAP},
        {"unfinished", "<uconv_class> \"SBCS\"\nCHARMAP\n<U0041> \\xC1 |0\n", VMA_EUCMMAP},
        {"empty", "", VMA_EUCMMAP},
    };
    Conv c;
    std::string good = c.ucm("good.ucm", Ucm(Identity()));
    for (const auto &k : cases) {
        std::string bad = c.ucm(std::string(k.name) + ".ucm", k.text);
        EXPECT_EQ(c.set(bad, good), k.rc) << k.name << " as source";
        EXPECT_EQ(c.set(good, bad), k.rc) << k.name << " as target";
    }
    EXPECT_EQ(c.set(c.dir.file("missing.ucm"), good), VMA_EUCMOPEN);
    EXPECT_EQ(c.set(good, c.dir.file("missing.ucm")), VMA_EUCMOPEN);
    // Nothing changed the built-in tables.
    EXPECT_EQ(c.e2a(), Builtin());

    std::string dir = TestDataDir();
    if (!dir.empty()) {
        EXPECT_EQ(c.set(dir + "/ucm/windows-1258_db-2013.ucm", good), VMA_EUCMSBCS);
        EXPECT_EQ(c.set(dir + "/ucm/glibc-T.61_8BIT-2.3.3.ucm", good), VMA_EUCMSBCS);
    }
}

TEST(Ucm, SubstitutionAndUnmappedBytes) {
    Conv c;
    // Source maps C1 to A, C2 to a code point the target lacks, and leaves
    // everything else unmapped (which behaves like U+0000); fallback lines
    // and lines without a precision mark change nothing.
    std::string src = c.ucm("s.ucm", Ucm("<U0000> \\x00 |0\n<U0041> \\xC1 |0\n<U20AC> \\xC2 |0\n"
                                         "<U0042> \\xC3 |1\n<U0043> \\xC4\n"));
    std::string target_sub = c.ucm("t1.ucm", Ucm(Identity(), "<uconv_class> \"SBCS\"\n<subchar> \\x1A\n"));
    ASSERT_EQ(c.set(src, target_sub), VMA_OK);
    std::string t = c.e2a();
    EXPECT_EQ(t[0xC1], 'A');
    EXPECT_EQ(t[0xC2], '\x1A');  // the target's substitution byte
    EXPECT_EQ(t[0xC3], '\0');    // unmapped: like U+0000
    EXPECT_EQ(t[0xC4], '\0');

    std::string target_nosub = c.ucm("t2.ucm", Ucm(Identity()));
    ASSERT_EQ(c.set(src, target_nosub), VMA_OK);
    EXPECT_EQ(c.e2a()[0xC2], '\xFF');

    // The same file on both sides maps every byte to itself.
    ASSERT_EQ(c.set(target_nosub, target_nosub), VMA_OK);
    std::string ident = c.e2a();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<unsigned char>(ident[i]), i);
}

TEST(Ucm, NullPaths) {
    Conv c;
    std::string id = c.ucm("id.ucm", Ucm(Identity()));
    ASSERT_EQ(c.set(id, id), VMA_OK);
    EXPECT_EQ(vma_setconv(c.a, id.c_str(), nullptr), VMA_EBADARG);
    EXPECT_EQ(static_cast<unsigned char>(c.e2a()[0xC1]), 0xC1);  // tables kept
    EXPECT_EQ(vma_setconv(c.a, nullptr, nullptr), VMA_OK);
    EXPECT_EQ(c.e2a(), Builtin());
}
