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

static const char *const etext[38] = {
    "No error",
    "read error",
    "write error",
    "Internal error - output buffer overflow",
    "caller error - no active subfile",
    "failed to open input file",
    "failed to open output file",
    "failed to open temp file",
    "not enough memory",
    "repositioning within input file failed",
    "caller error - bad argument passed to library function",
    "no more entries",
    "subfile not found",
    "additional bytes expected, possibly corrupt input file",
    "unable to open UCM",
    "only single byte character sets are supported",
    "UCM subchar is invalid",
    "missing or bad character map in UCM",
    "record length too large for z/OS and kin",
    "input file appears to be in ASCII format",
    "invalid compressed input data",
    "file name limited to 8 characters",
    "file type limited to 8 characters",
    "file mode limited to 1 alpha and 1 numeric character",
    "year must be greater than or equal to 1900",
    "month must be within 1-12",
    "day must be within 1-31",
    "hour must be within 0-23",
    "minutes must be within 0-59",
    "seconds must be within 0-59",
    "field not modifiable once written to archive",
    "record format must be F or V",
    "record length must be 1 to 65535",
    "filename pointer is NULL",
    "subfile already retained",
    "subfile not previously retained",
    "rename failed...manual rename required",
    "",
};

const char *vma_strerror(int rc) {
    if (rc < 0 || rc > 37)
        return "Invalid error code passed to vma_strerror()";
    return etext[rc];
}

FILE *vma_open_regular(const char *path, struct stat *st) {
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

int vma_open(const char *path, vma_archive **out) {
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
    memcpy(a->e2a, e2a_tab, 256);
    memcpy(a->a2e, a2e_tab, 256);
    a->held = -1;
    a->held_half = -1;
    vma_drop_input(a);

    a->archive = vma_open_regular(path, nullptr);
    if (!a->archive) {
        if (errno == ENOENT) {  // nothing there: a new archive
            *out = a;
            return VMA_OK;
        }
        vma_close(a);
        return VMA_EOPENIN;
    }
    int rc = vma_scan(a);
    if (rc != VMA_OK) {
        vma_close(a);
        return rc;
    }
    a->rc = VMA_OK;
    *out = a;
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
    if (a->out)
        fclose(a->out);
    for (vma_entry *e = a->first; e;) {
        vma_entry *next = e->next;
        free(e);
        e = next;
    }
    free(a->path);
    free(a);
}

void vma_set_active(vma_archive *a, vma_entry *e) {
    a->active = e;
    a->retained = nullptr;
}

vma_entry *vma_append_entry(vma_archive *a) {
    vma_entry *e = static_cast<vma_entry *>(calloc(1, sizeof(vma_entry)));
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
    e->method_flags = VMA_FLAG_ASIS;
    if (a->last)
        a->last->next = e;
    else
        a->first = e;
    a->last = e;
    return e;
}

int vma_first(vma_archive *a, subfile **rec) {
    if (!a)
        return VMA_EBADARG;
    if (!rec)
        return vma_fail(a, VMA_EBADARG);
    vma_set_active(a, a->first);
    if (!a->first)
        return vma_fail(a, VMA_ENOMORE);
    *rec = &a->first->rec;
    return vma_fail(a, VMA_OK);
}

int vma_next(vma_archive *a, subfile **rec) {
    if (!a)
        return VMA_EBADARG;
    if (!rec)
        return vma_fail(a, VMA_EBADARG);
    if (!a->active)
        return vma_fail(a, VMA_ENOACTIVE);
    vma_set_active(a, a->active->next);
    if (!a->active)
        return vma_fail(a, VMA_ENOMORE);
    *rec = &a->active->rec;
    return vma_fail(a, VMA_OK);
}

int vma_getactive(vma_archive *a, subfile **rec) {
    if (!a)
        return VMA_EBADARG;
    if (!rec)
        return vma_fail(a, VMA_EBADARG);
    if (!a->active)
        return vma_fail(a, VMA_ENOACTIVE);
    *rec = &a->active->rec;
    return vma_fail(a, VMA_OK);
}

int vma_setactive(vma_archive *a, subfile *rec) {
    if (!a)
        return VMA_EBADARG;
    if (!rec)
        return vma_fail(a, VMA_EBADARG);
    for (vma_entry *e = a->first; e; e = e->next) {
        if (&e->rec == rec) {
            vma_set_active(a, e);
            return vma_fail(a, VMA_OK);
        }
    }
    return vma_fail(a, VMA_ENOTFOUND);
}

int vma_setmode(vma_archive *a, unsigned int mode) {
    if (!a)
        return VMA_EBADARG;
    if (mode > 3)
        return vma_fail(a, VMA_EBADARG);
    a->mode = mode;
    return vma_fail(a, VMA_OK);
}

unsigned vma_archive_perm(const vma_archive *a) {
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

int vma_create_unique(const char *base, const char *suffix, unsigned perm, char **name, FILE **fp) {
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
