// Writes a fuzz target's seed corpus into a folder.  fuzz_archive: small
// valid archives of every kind the reader knows (ASIS, LZW and S2 data; F
// and V; the header extension; padding between subfiles), the LZW ones made
// by the library's own writer.  fuzz_s2: S2 code streams.  fuzz_ucm: small
// UCM files.  fuzz_roundtrip: host text and binary bytes.
#include "archive_builder.h"
#include "vmarc.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace testsupport;

static void Seed(const std::string &dir, const std::string &name, const std::string &bytes) {
    WriteFile(dir + "/" + name, bytes);
}

// An archive written by the library from the given host files.
static std::string Written(const std::string &dir, const char *method, char recfm, unsigned mode,
                           const std::string &content) {
    std::string host = dir + "/host.tmp", arc = dir + "/arc.tmp";
    WriteFile(host, content);
    remove(arc.c_str());
    vma_archive *a = nullptr;
    std::string bytes;
    if (vma_open(arc.c_str(), &a) == VMA_OK) {
        vma_new(a, nullptr);
        vma_setmethod(a, method);
        vma_setrecfm(a, recfm);
        vma_setlrecl(a, 80);
        vma_setdate(a, 2021, 3, 4);
        vma_setmode(a, mode);
        if (vma_add(a, host.c_str()) == VMA_OK && vma_commit(a) == VMA_OK)
            bytes = ReadFile(arc);
        vma_close(a);
    }
    remove(host.c_str());
    remove(arc.c_str());
    return bytes;
}

static void S2Seeds(const std::string &dir) {
    // The first byte picks V (even) or F with a record length.
    const std::string codes = PackCodes({0xE8, 0xE8, 257, 258, 0xC2, 0, 0});
    Seed(dir, "s2-v", std::string(1, '\0') + codes);
    Seed(dir, "s2-f", "\x09" + codes);
    Seed(dir, "s2-long", std::string(1, '\0') + PackCodes({0xC1, 0xC2, 257, 258, 259, 260, 261, 0x25, 262, 0, 0}));
}

static std::string Ucm(const char *cls, const char *subchar, const std::string &map) {
    return std::string("<code_set_name> \"seed\"\n<uconv_class> ") + cls + "\n<subchar> " + subchar +
           "\nCHARMAP\n" + map + "END CHARMAP\n";
}

static void UcmSeeds(const std::string &dir) {
    std::string all, few = "<U0041> \\xC1 |0\n<U0061> \\x81 |0\n<U00AC> \\x5F |1\n<U0020> \\x40 |0\n";
    char line[40];
    for (unsigned b = 0; b < 256; ++b) {
        snprintf(line, sizeof line, "<U%04X> \\x%02X |0\n", b ^ 0x80, b);
        all += line;
    }
    Seed(dir, "ucm-full", Ucm("\"SBCS\"", "\\x3F", all));
    Seed(dir, "ucm-few", Ucm("\"SBCS\"", "\\x1A", few));
    Seed(dir, "ucm-crlf", "<uconv_class> \"SBCS\"\r\nCHARMAP\r\n<U00E9> \\x51 |0\r\nEND CHARMAP\r\n");
    Seed(dir, "ucm-mbcs", Ucm("\"MBCS\"", "\\x3F", few));
}

static void RoundTripSeeds(const std::string &dir) {
    Seed(dir, "rt-text", "/* REXX */\nsay 'caf\xe9 \xac= \xa2'\n\tx = 1\n");
    Seed(dir, "rt-binary", std::string("\x00\x01\x02\xff\x0d\x0a\x85\x15\x25", 9));
    Seed(dir, "rt-lines", TextLines(2000, 7));
    Seed(dir, "rt-random", RandomBytes(1500, 8));
    Seed(dir, "rt-repeat", RepetitiveBytes(3000, 9));
    // For the default settings: UTF-8 with characters the code page lacks,
    // ISO 8859-1 that is no UTF-8, C1 controls, DEL, CR LF, empty lines,
    // no final line end.
    Seed(dir, "rt-utf8", "It\xe2\x80\x99s \xe2\x82\xac" "5 \xe2\x80\x94 \xf0\x9f\x98\x80 Gr\xc3\xbc\xc3\x9f" "e\n");
    Seed(dir, "rt-latin1", "caf\xe9\n");
    Seed(dir, "rt-controls", "a\xc2\x85" "b\x7f" "\r\n\n\nlast");
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: make_seeds DIR [fuzz_archive|fuzz_s2|fuzz_ucm|fuzz_roundtrip]\n");
        return 2;
    }
    std::string dir = argv[1];
    const char *target = argc == 3 ? argv[2] : "fuzz_archive";
    if (strcmp(target, "fuzz_s2") == 0) {
        S2Seeds(dir);
        return 0;
    }
    if (strcmp(target, "fuzz_ucm") == 0) {
        UcmSeeds(dir);
        return 0;
    }
    if (strcmp(target, "fuzz_roundtrip") == 0) {
        RoundTripSeeds(dir);
        return 0;
    }
    if (strcmp(target, "fuzz_archive") != 0) {
        fprintf(stderr, "make_seeds: unknown target %s\n", target);
        return 2;
    }
    std::string text = "/* REXX */\nsay 'hello'\n\nexit 0\n";
    Seed(dir, "asis-text-v", TextSubfile("HELLO", "EXEC", {"/* REXX */", "say 'hi'"}) +
                                 BinarySubfile("BIN", "DATA", std::string("\x00\x01\x02\xff", 4), 2));
    Seed(dir, "asis-text-f", TextSubfile("FIXED", "DATA", {"ABCDEFGH", "IJ"}, 'F', 4));
    Header ext;
    ext.extension = true;
    ext.lrecl = 70000;
    ext.flags = 0;
    Seed(dir, "lzw-ext", Subfile(ext, PackCodes({0xC2, 0xC3, 257, 259, 0, 0})));
    Header s2;
    s2.flags = 0x80;
    Seed(dir, "s2", Subfile(s2, PackCodes({0xE8, 0xE8, 257, 258, 0xC2, 0, 0})));
    Seed(dir, "lzw-v-text", Written(dir, "LZW", 'V', VMA_MODE_TEXT, text));
    Seed(dir, "lzw-f-binary", Written(dir, "LZW", 'F', VMA_MODE_BINARY, std::string("\x01\x02\x03\x04\x05", 5)));
    Seed(dir, "asis-v-text", Written(dir, "ASIS", 'V', VMA_MODE_AUTO, text));
    std::string repeat;
    for (int i = 0; i < 40; ++i)
        repeat += "line " + std::to_string(i % 7) + " of a repeating text\n";
    Seed(dir, "lzw-repeat", Written(dir, "LZW", 'V', VMA_MODE_TEXT, repeat));
    return 0;
}
