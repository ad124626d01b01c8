// The archive handle: opening, closing, walking the subfile list, the active
// subfile, the conversion mode and the message texts.
#include "vma_private.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char *const etext[] = {
#define VMI_TEXT(code, text) text,
    VMI_MESSAGES(VMI_TEXT)
#undef VMI_TEXT
};
constexpr int kCodes[] = {
#define VMI_CODE(code, text) code,
    VMI_MESSAGES(VMI_CODE)
#undef VMI_CODE
};
constexpr int kCount = (int)(sizeof kCodes / sizeof *kCodes);

constexpr bool codes_in_order() {
    for (int i = 0; i < kCount; ++i)
        if (kCodes[i] != i)
            return false;
    return true;
}
static_assert(codes_in_order(), "the message list must hold every code once, in order");
static_assert(kCount == VMI_LAST_CODE + 1, "every code of vmarc.h needs its line in the message list");

}  // namespace

const char *vma_strerror(int rc) {
    if (rc < 0 || rc >= kCount)
        return "Invalid error code passed to vma_strerror()";
    return etext[rc];
}

FILE *vmi_open_regular(const char *path, struct stat *st) {
    struct stat own;
    if (!st)
        st = &own;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "rb");
    if (!f)
        close(fd);
    return f;
}

int vma_open_progress(const char *path, vma_progress_fn fn, void *ctx, vma_archive **out) {
    if (!path || !out)
        return VMA_EBADARG;
    *out = nullptr;
    vma_archive *a = static_cast<vma_archive *>(calloc(1, sizeof(vma_archive)));
    if (!a)
        return VMA_ENOMEM;
    a->path = strdup(path);
    if (!a->path) {
        free(a);
        return VMA_ENOMEM;
    }
    memcpy(a->e2a, vmi_e2a_tab, 256);
    memcpy(a->a2e, vmi_a2e_tab, 256);
    vmi_reader_drop(a->in);

    struct stat st;
    a->archive = vmi_open_regular(path, &st);
    if (!a->archive) {
        if (errno == ENOENT) {  // nothing there: a new archive
            *out = a;
            return VMA_OK;
        }
        vma_close(a);
        return VMA_EOPENIN;
    }
    vmi_progress p = vmi_progress_of(fn, ctx, (uint64_t)st.st_size);
    int rc = vmi_scan(a, &p);
    if (rc != VMA_OK) {
        vma_close(a);
        return rc;
    }
    *out = a;
    return VMA_OK;
}

int vma_open(const char *path, vma_archive **out) { return vma_open_progress(path, nullptr, nullptr, out); }

int vma_setprogress(vma_archive *a, vma_progress_fn fn, void *ctx) {
    if (!a)
        return VMA_EBADARG;
    a->progress_fn = fn;
    a->progress_ctx = fn ? ctx : nullptr;
    return VMA_OK;
}

void vma_close(vma_archive *a) {
    if (!a)
        return;
    if (a->temp) {
        fclose(a->temp);
        if (a->temp_path)
            unlink(a->temp_path);
    }
    free(a->temp_path);
    if (a->archive)
        fclose(a->archive);
    for (vmi_entry *e = a->first; e;) {
        vmi_entry *next = e->next;
        free(e);
        e = next;
    }
    free(a->path);
    free(a);
}

void vmi_set_active(vma_archive *a, vmi_entry *e) {
    a->active = e;
    a->retained = nullptr;
}

vmi_entry *vmi_append_entry(vma_archive *a) {
    vmi_entry *e = static_cast<vmi_entry *>(calloc(1, sizeof(vmi_entry)));
    if (!e)
        return nullptr;
    subfile &r = e->rec;
    r.version = 1;
    r.release = 0;
    strcpy(r.method, "ASIS");
    strcpy(r.fn, "TEMPNAME");
    strcpy(r.ft, "$DEFAULT");
    strcpy(r.fm, "A1");
    r.lrecl = 65535;
    r.year = 1900;
    r.month = 1;
    r.day = 1;
    r.recfm = 'V';
    e->method_flags = VMI_FLAG_ASIS;
    if (a->last)
        a->last->next = e;
    else
        a->first = e;
    a->last = e;
    return e;
}

int vma_first(vma_archive *a, subfile **rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    vmi_set_active(a, a->first);
    if (!a->first)
        return VMA_ENOMORE;
    *rec = &a->first->rec;
    return VMA_OK;
}

int vma_next(vma_archive *a, subfile **rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    if (!a->active)
        return VMA_ENOACTIVE;
    vmi_set_active(a, a->active->next);
    if (!a->active)
        return VMA_ENOMORE;
    *rec = &a->active->rec;
    return VMA_OK;
}

int vma_getactive(vma_archive *a, subfile **rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    if (!a->active)
        return VMA_ENOACTIVE;
    *rec = &a->active->rec;
    return VMA_OK;
}

int vma_setactive(vma_archive *a, subfile *rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    for (vmi_entry *e = a->first; e; e = e->next) {
        if (&e->rec == rec) {
            vmi_set_active(a, e);
            return VMA_OK;
        }
    }
    return VMA_ENOTFOUND;
}

int vma_setmode(vma_archive *a, unsigned int mode) {
    if (!a)
        return VMA_EBADARG;
    if (mode > 3)
        return VMA_EBADARG;
    a->mode = mode;
    return VMA_OK;
}

unsigned vmi_archive_perm(const vma_archive *a) {
    struct stat st;
    if (a->archive && fstat(fileno(a->archive), &st) == 0)
        return st.st_mode & 0777;
    return 0644;
}

// Six characters that make a name unique.  The system's entropy source
// gives them; if it is unavailable, the clock and process id do.
static void unique_chars(char *dst, unsigned attempt) {
    static const char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char rnd[6];
    if (getentropy(rnd, sizeof rnd) != 0) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        uint64_t x = (uint64_t)ts.tv_nsec ^ ((uint64_t)ts.tv_sec << 20) ^ ((uint64_t)getpid() << 40) ^ attempt;
        for (auto &r : rnd) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            r = (unsigned char)(x >> 56);
        }
    }
    for (int i = 0; i < 6; ++i)
        dst[i] = set[rnd[i] % (sizeof set - 1)];
}

int vmi_create_unique(const char *base, const char *suffix, unsigned perm, char **name, FILE **fp) {
    size_t bl = strlen(base), sl = strlen(suffix);
    char *n = static_cast<char *>(malloc(bl + sl + 7));
    if (!n)
        return VMA_ENOMEM;
    memcpy(n, base, bl);
    memcpy(n + bl, suffix, sl);
    n[bl + sl + 6] = '\0';
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        unique_chars(n + bl + sl, attempt);
        int fd = open(n, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, perm);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            free(n);
            return VMA_EOPENTMP;
        }
        FILE *f = fdopen(fd, "r+b");
        if (!f) {
            close(fd);
            unlink(n);
            free(n);
            return VMA_EOPENTMP;
        }
        *name = n;
        *fp = f;
        return VMA_OK;
    }
    free(n);
    return VMA_EWRITE;
}
