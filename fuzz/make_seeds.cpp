// Writes the fuzz seed corpus: small valid archives of every kind the
// reader knows (ASIS, LZW and S2 data; F and V; the header extension;
// padding between subfiles), the LZW ones made by the library's own writer.
#include "archive_builder.h"
#include "vmarc.h"

#include <cstdio>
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

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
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
