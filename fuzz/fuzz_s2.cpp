// Fuzz target: arbitrary bytes as the data of one S2 subfile (the first byte
// picks the record format and record length).  The archive is opened (or,
// when damaged, opened read-only with what precedes the damage) and the
// subfile extracted in binary and in text mode: the decoder must return a
// code, never crash, loop or read out of bounds, and where it succeeds it
// must write exactly the number of bytes vma_extractsize announced.
#include "archive_builder.h"
#include "fuzz_util.h"
#include "vmarc.h"

#include <cstdint>
#include <string>

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    testsupport::Header h;
    h.flags = 0x80;  // S2
    uint8_t k = size ? data[0] : 0;
    h.recfm = (k & 1) ? 'F' : 'V';
    h.lrecl = (k & 1) ? 1 + (k >> 1) : 65535;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string path = WorkFile("s2.vmarc");
    if (!WriteAll(path, testsupport::Subfile(h, size ? bytes.substr(1) : bytes)))
        return 0;

    vma_archive *a = nullptr;
    if (vma_open(path.c_str(), &a) != VMA_OK &&
        vma_open_flags(path.c_str(), VMA_OPEN_DAMAGED, nullptr, nullptr, &a) != VMA_OK)
        return 0;
    subfile *r;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r)) {
        for (unsigned mode : {VMA_MODE_BINARY, VMA_MODE_TEXT}) {
            vma_setmode(a, mode);
            std::string out;
            uint64_t announced = 0;
            if (vma_extractsize(a, &announced) != VMA_OK)
                Fail("no size for a subfile that was read");
            if (vma_extract_to(a, Append, &out) == VMA_OK && out.size() != announced)
                Fail("the extraction's size differs from vma_extractsize");
        }
    }
    vma_close(a);
    return 0;
}
