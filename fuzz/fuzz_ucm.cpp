// Fuzz target: arbitrary bytes as a UCM file, loaded as the archive's code
// page against a plain ISO 8859-1 host file, as the host file, and as both.
// Each table that loads is used: every byte value is added as text and
// extracted again in ISO 8859-1 and in UTF-8.  The parser must return a
// code, never crash or read out of bounds, and the tables it builds must
// stay within their bounds in both directions.
#include "fuzz_util.h"
#include "vmarc.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace fuzz;

namespace {

// A valid host UCM file: ISO 8859-1, each byte its own code point.
std::string Latin1Ucm() {
    std::string s = "<code_set_name> \"latin1\"\n<uconv_class> \"SBCS\"\n<subchar> \\x1A\nCHARMAP\n";
    char line[32];
    for (unsigned b = 0; b < 256; ++b) {
        snprintf(line, sizeof line, "<U%04X> \\x%02X |0\n", b, b);
        s += line;
    }
    return s + "END CHARMAP\n";
}

// Adds every byte value as text in both host encodings and extracts it.
void UseTables(vma_archive *a, const std::string &host) {
    for (unsigned encoding : {VMA_HOST_LATIN1, VMA_HOST_UTF8}) {
        vma_setencoding(a, encoding);
        vma_setmode(a, VMA_MODE_TEXT);
        if (vma_new(a, nullptr) != VMA_OK || vma_add(a, host.c_str()) != VMA_OK) {
            vma_delete(a);
            continue;
        }
        std::string out;
        uint64_t announced = 0, substituted = 0;
        vma_substitutions(a, &substituted);
        vma_extractsize(a, &announced);
        vma_extract_to(a, Append, &out);
        vma_delete(a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string latin1 = WorkFile("latin1.ucm"), text = WorkFile("bytes.txt");
    static bool ready = false;
    if (!ready) {
        std::string all;
        for (unsigned b = 1; b < 256; ++b)
            all += b == '\n' ? ' ' : (char)b;
        ready = WriteAll(latin1, Latin1Ucm()) && WriteAll(text, all + "\n");
        if (!ready)
            Fail("cannot write the fixed files");
    }
    const std::string ucm = WorkFile("in.ucm");
    if (!WriteAll(ucm, data, size))
        return 0;
    vma_archive *a = nullptr;
    if (vma_open(WorkFile("none.vmarc").c_str(), &a) != VMA_OK)
        Fail("a new archive does not open");
    const std::string pairs[][2] = {{ucm, latin1}, {latin1, ucm}, {ucm, ucm}};
    for (const auto &p : pairs)
        if (vma_setconv(a, p[0].c_str(), p[1].c_str()) == VMA_OK)
            UseTables(a, text);
    vma_close(a);
    return 0;
}
