// The parts of the file layer that are the same on every system, built on
// the calls each system's own file gives.

#include "platform.h"
#include "vma_private.h"

#include <cstdlib>

namespace {

const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// FNV-1a over len bytes of fd from off on, into h.
bool hash_at(int fd, int64_t off, int64_t len, uint64_t &h) {
    unsigned char buf[8192];
    while (len > 0) {
        const size_t want = len < (int64_t)sizeof buf ? (size_t)len : sizeof buf;
        const int64_t r = vmi_pread(fd, buf, want, off);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        for (int64_t i = 0; i < r; ++i)
            h = (h ^ buf[i]) * 0x100000001b3ULL;
        off += r;
        len -= r;
    }
    return true;
}

}  // namespace

int64_t vmi_pread_all(int fd, void *p, size_t n, int64_t off) {
    size_t done = 0;
    while (done < n) {
        const int64_t r = vmi_pread(fd, static_cast<unsigned char *>(p) + done, n - done, off + (int64_t)done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += (size_t)r;
    }
    return (int64_t)done;
}

int64_t vmi_pwrite_all(int fd, const void *p, size_t n, int64_t off) {
    size_t done = 0;
    while (done < n) {
        const int64_t r = vmi_pwrite(fd, static_cast<const unsigned char *>(p) + done, n - done, off + (int64_t)done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += (size_t)r;
    }
    return (int64_t)done;
}

void vmi_fresh_name(char *p, unsigned attempt) {
    unsigned char rnd[6];
    vmi_random_bytes(rnd, sizeof rnd, attempt);
    for (size_t i = 0; i < sizeof rnd; ++i)
        p[i] = kNameChars[rnd[i] % (sizeof kNameChars - 1)];
}

bool vmi_is_temp_name(const char *name) {
    const size_t n = sizeof VMI_TEMP_PREFIX - 1;
    if (strncmp(name, VMI_TEMP_PREFIX, n) != 0 || strlen(name) != VMI_TEMP_NAME_LEN)
        return false;
    for (const char *p = name + n; *p; ++p)
        if (!strchr(kNameChars, *p))
            return false;
    return true;
}

bool vmi_fingerprint(int fd, int64_t size, uint64_t &h) {
    // The first and the last 64 KiB: a change that keeps the size and the
    // time (a program that puts the time back) rarely keeps these too.
    const int64_t part = 65536;
    h = 0xcbf29ce484222325ULL;
    return hash_at(fd, 0, size < part ? size : part, h) &&
           (size <= part || hash_at(fd, size - part > part ? size - part : part, part, h));
}

void vmi_remove_stale_once(vmi_maker *m, const char *dir) {
    if (m && m->cleaned && strcmp(m->cleaned, dir) == 0)
        return;
    vmi_remove_stale(dir);
    if (m) {
        free(m->cleaned);
        m->cleaned = strdup(dir);
    }
}

int vmi_newfile_create(vmi_newfile &f, const char *path, unsigned perm, vma_archive *a) {
    return vmi_newfile_make(f, path, perm, a ? &a->maker : nullptr);
}
