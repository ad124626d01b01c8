// Files the library makes: the temporary file of added data, the new archive
// of a commit and extracted host files.  Each is written without a name
// (Linux O_TMPFILE) where the system offers it and only named once it is
// complete, so a process that dies part-way leaves nothing behind; elsewhere
// it is written under a short hidden name in the same folder, locked while
// its maker lives, and whatever such a file a dead process left is removed
// when the library next makes a file there.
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

// The folder part of path followed by '/' (empty for a bare name), as a new
// string with room for extra more bytes; null when out of memory.
char *folder_of(const char *path, size_t extra) {
    const char *slash = strrchr(path, '/');
    size_t n = slash ? (size_t)(slash - path) + 1 : 0;
    char *d = static_cast<char *>(malloc(n + extra + 1));
    if (!d)
        return nullptr;
    memcpy(d, path, n);
    d[n] = '\0';
    return d;
}

// Six characters that make a name unique.  The system's entropy source
// gives them; if it is unavailable, the clock and process id do.
void unique_chars(char *dst, unsigned attempt) {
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

// The hidden name: short, so that it fits whatever the length of the name
// it stands in for, and Plovik's own, so that it can tell its stale files.
constexpr const char *kHidden = VMI_TEMP_PREFIX;
constexpr size_t kHiddenPrefix = sizeof VMI_TEMP_PREFIX - 1;
constexpr size_t kHiddenLen = VMI_TEMP_NAME_LEN;

// Give *name (a buffer holding the folder part, with room for the hidden
// name) a fresh hidden name and call make(name) until it does not fail with
// EEXIST: make's result.
template <class Make>
int with_hidden_name(char *name, Make &&make) {
    size_t base = strlen(name);
    memcpy(name + base, kHidden, kHiddenPrefix);
    name[base + kHiddenLen] = '\0';
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        unique_chars(name + base + kHiddenPrefix, attempt);
        int r = make(name);
        if (r == 0 || errno != EEXIST)
            return r;
    }
    return -1;
}

// The link of an anonymous file in /proc, through which it gets a name.
void proc_link(char *buf, size_t size, int fd) { snprintf(buf, size, "/proc/self/fd/%d", fd); }

int link_anonymous(int fd, const char *to) {
    char from[40];
    proc_link(from, sizeof from, fd);
    return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

}  // namespace

int vmi_write_all(int fd, const void *p, size_t n) {
    const char *c = static_cast<const char *>(p);
    while (n > 0) {
        ssize_t w = write(fd, c, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return VMA_EWRITE;
        c += w;
        n -= (size_t)w;
    }
    return VMA_OK;
}

int vmi_newfile_create(vmi_newfile &f, const char *path, unsigned perm, vma_archive *a) {
    f.fd = -1;
    f.name = nullptr;
    char *dir = folder_of(path, kHiddenLen + 1);
    if (!dir)
        return VMA_ENOMEM;
    // What a process that died left here goes first, once per folder.
    if (!a || !a->cleaned || strcmp(a->cleaned, dir) != 0) {
        vmi_remove_stale(dir);
        if (a) {
            free(a->cleaned);
            a->cleaned = strdup(dir);
        }
    }
#ifdef O_TMPFILE
    // An anonymous file is only of use if it can be named later, which
    // takes its link in /proc.
    int fd = open(*dir ? dir : ".", O_TMPFILE | O_RDWR | O_CLOEXEC, perm);
    if (fd >= 0) {
        char link[40];
        proc_link(link, sizeof link, fd);
        if (access(link, F_OK) == 0) {
            free(dir);
            f.fd = fd;
            return VMA_OK;
        }
        close(fd);
    }
#endif
    int fd2 = -1;
    int r = with_hidden_name(dir, [&](const char *name) {
        fd2 = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, perm);
        return fd2 < 0 ? -1 : 0;
    });
    if (r == 0)
        vmi_lock(fd2, 0, nullptr);  // ours while we live (see vmi_remove_stale)
    if (r != 0) {
        vmi_keep_errno keep;
        free(dir);
        return VMA_EOPENTMP;
    }
    f.fd = fd2;
    f.name = dir;
    return VMA_OK;
}

int vmi_newfile_place(vmi_newfile &f, const char *path, bool replace) {
    if (!f.name) {
        // A new name takes one step; replacing takes a hidden name first.
        if (link_anonymous(f.fd, path) == 0)
            return VMA_OK;
        if (errno != EEXIST)
            return VMA_ERENAME;
        if (!replace)
            return VMA_EEXIST;
        char *hidden = folder_of(path, kHiddenLen + 1);
        if (!hidden)
            return VMA_ENOMEM;
        vmi_lock(f.fd, 0, nullptr);  // named for a moment: ours while we live
        if (with_hidden_name(hidden, [&](const char *name) { return link_anonymous(f.fd, name); }) != 0) {
            vmi_keep_errno keep;
            free(hidden);
            return VMA_ERENAME;
        }
        f.name = hidden;
    } else if (!replace) {
        // A hard link fails when the name is taken; the hidden name goes.
        if (link(f.name, path) != 0)
            return errno == EEXIST ? VMA_EEXIST : VMA_ERENAME;
        unlink(f.name);
        free(f.name);
        f.name = nullptr;
        return VMA_OK;
    }
    if (rename(f.name, path) != 0)
        return VMA_ERENAME;  // it stays under the hidden name
    free(f.name);
    f.name = nullptr;
    return VMA_OK;
}

void vmi_newfile_discard(vmi_newfile &f) {
    vmi_keep_errno keep;
    if (f.fd >= 0)
        close(f.fd);
    if (f.name)
        unlink(f.name);
    free(f.name);
    f.fd = -1;
    f.name = nullptr;
}

char *vmi_resolve(const char *path) {
    char *p = strdup(path);
    // As many links as the system itself follows; a longer chain is left
    // for the system to refuse.
    for (int hops = 0; p && hops < 40; ++hops) {
        struct stat st;
        if (lstat(p, &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[4096];
        ssize_t n = readlink(p, target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = '\0';
        char *next;
        if (target[0] == '/') {
            next = strdup(target);
        } else {
            next = folder_of(p, (size_t)n);
            if (next)
                strcat(next, target);
        }
        free(p);
        p = next;
    }
    return p;
}

FILE *vmi_open_regular(const char *path, struct stat *st, int *rc) {
    struct stat own;
    if (!st)
        st = &own;
    *rc = VMA_EOPENIN;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, st) != 0) {
        vmi_keep_errno keep;
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st->st_mode)) {
        close(fd);
        *rc = VMA_ENOTREG;
        return nullptr;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        vmi_keep_errno keep;
        close(fd);
    }
    return f;
}
