// Fuzz target: arbitrary bytes opened as an archive.  Every subfile is
// extracted in text and in binary mode; then a new subfile made from the
// same bytes is added, renamed, dated and committed, and the result is
// opened and extracted again.  Whatever the bytes, the library must return
// codes, never crash, hang or read out of bounds, and what it commits must
// open again.
#include "vmarc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char g_dir[4096];

void RemoveWorkDir() {
    for (const char *n : {"in.vmarc", "host", "text", "binary"})
        unlink((std::string(g_dir) + "/" + n).c_str());
    rmdir(g_dir);
}

// A private folder for this process's files, removed at exit.
std::string WorkDir() {
    if (!g_dir[0]) {
        const char *base = getenv("TMPDIR");
        snprintf(g_dir, sizeof g_dir, "%s/plovik-fuzz-XXXXXX", base && *base ? base : "/tmp");
        if (!mkdtemp(g_dir))
            abort();
        atexit(RemoveWorkDir);
    }
    return g_dir;
}

bool WriteAll(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

void ExtractAll(vma_archive *a, const std::string &dir) {
    subfile *r;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r)) {
        vma_setmode(a, VMA_MODE_TEXT);
        vma_extract(a, (dir + "/text").c_str());
        vma_setmode(a, VMA_MODE_BINARY);
        vma_extract(a, (dir + "/binary").c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string dir = WorkDir();
    const std::string path = dir + "/in.vmarc";
    if (!WriteAll(path, data, size))
        return 0;
    vma_archive *a = nullptr;
    if (vma_open(path.c_str(), &a) != VMA_OK)
        return 0;
    ExtractAll(a, dir);

    // Add the input itself as a host file, with attributes taken from its
    // first bytes, and commit.
    WriteAll(dir + "/host", data, size);
    uint8_t k = size ? data[0] : 0;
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
            abort();
        ExtractAll(a, dir);
        vma_close(a);
    }
    return 0;
}
