// Fuzz target: arbitrary bytes opened as an archive.  Every subfile is
// extracted in text and in binary mode, to a file and to a callback, which
// must receive the same bytes; then a new subfile made from the same bytes is
// added, renamed, dated and committed (with a progress callback that may
// cancel), and the result is opened and extracted again.  Whatever the
// bytes, the library must return codes, never crash, hang or read out of
// bounds, and what it commits must open again.
#include "fuzz_util.h"
#include "vmarc.h"

#include <cstdint>
#include <string>

using namespace fuzz;

namespace {

void ExtractAll(vma_archive *a, const std::string &dir) {
    subfile *r;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r)) {
        for (unsigned mode : {VMA_MODE_TEXT, VMA_MODE_BINARY}) {
            std::string file = dir + (mode == VMA_MODE_TEXT ? "/text" : "/binary"), bytes;
            vma_setmode(a, mode);
            int to_file = vma_extract(a, file.c_str());
            int to_callback = vma_extract_to(a, Append, &bytes);
            if (to_file != to_callback || (to_file == VMA_OK && bytes != ReadAll(file)))
                Fail("a file and the callback received different results");
        }
    }
}

// Cancels at the report numbered by the first input byte (none when 0).
struct Canceller {
    unsigned left;
    static int Fn(void *ctx, uint64_t done, uint64_t total) {
        if (done > total)
            Fail("progress beyond its total");
        auto *c = static_cast<Canceller *>(ctx);
        return c->left && --c->left == 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string dir = WorkDir();
    const std::string path = dir + "/in.vmarc";
    if (!WriteAll(path, data, size))
        return 0;
    vma_archive *a = nullptr;
    uint8_t k = size ? data[0] : 0;
    Canceller cancel = {k & 3u};
    if (vma_open_progress(path.c_str(), Canceller::Fn, &cancel, &a) != VMA_OK)
        return 0;
    ExtractAll(a, dir);
    vma_setprogress(a, Canceller::Fn, &cancel);

    // Add the input itself as a host file, with attributes taken from its
    // first bytes, and commit.
    WriteAll(dir + "/host", data, size);
    subfile *r;
    if (vma_new(a, &r) == VMA_OK) {
        static const char *const methods[] = {"ASIS", "LZW", "S2", "LZW"};
        vma_setmethod(a, methods[k & 3]);
        vma_setrecfm(a, (k & 4) ? 'F' : 'V');
        vma_setlrecl(a, size > 1 ? 1 + data[1] * 16u : 80u);
        vma_setdate(a, 1990 + (k % 120), 1 + (k % 12), 1 + (k % 31));
        vma_setname(a, "FUZZ", "DATA", "A1");
        vma_setmode(a, (k >> 3) % 3);
        if (vma_add(a, (dir + "/host").c_str()) != VMA_OK)
            vma_delete(a);
    }
    // Drop the first subfile too, so the commit has a deletion to write.
    if (vma_first(a, &r) == VMA_OK && (k & 0x40))
        vma_delete(a);
    int rc = vma_commit(a);
    vma_close(a);
    if (rc == VMA_OK) {
        // Everything committed must open and extract again.
        if (vma_open(path.c_str(), &a) != VMA_OK)
            Fail("a committed archive does not open");
        ExtractAll(a, dir);
        vma_close(a);
    }
    return 0;
}
