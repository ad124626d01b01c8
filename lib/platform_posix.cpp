// The platform layer on POSIX systems (platform.h).  Linux has calls the
// others lack (O_TMPFILE with /proc, copy_file_range); each is used behind a
// check, with a fallback that every POSIX system has, so that macOS and the
// BSDs need nothing else.
//
// Files the library makes (the temporary file of added data, the new archive
// of a commit and extracted host files) are written without a name (Linux
// O_TMPFILE) where the system offers it and only named once complete, so a
// process that dies part-way leaves nothing behind; elsewhere under a short
// hidden name in the same folder, locked while its maker lives, and whatever
// such a file a dead process left is removed when the library next makes a
// file there.
//
// The writer's lock is flock, which belongs to the open file, works on files
// open for reading and on folders, and goes with the process.
#include "vma_private.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/random.h>
#endif
#ifdef __linux__
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdio>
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

// The link of an anonymous file in /proc, through which it gets a name.
void proc_link(char *buf, size_t size, int fd) { snprintf(buf, size, "/proc/self/fd/%d", fd); }

int link_anonymous(int fd, const char *to) {
#ifdef AT_SYMLINK_FOLLOW
    char from[40];
    proc_link(from, sizeof from, fd);
    return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
#else
    (void)fd;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

void fill_info(const struct stat &st, vmi_fileinfo *out) {
    out->kind = S_ISREG(st.st_mode)   ? VMI_FILE_REGULAR
                : S_ISDIR(st.st_mode) ? VMI_FILE_FOLDER
                : S_ISLNK(st.st_mode) ? VMI_FILE_LINK
                                      : VMI_FILE_OTHER;
    out->size = (uint64_t)st.st_size;
    out->mtime = (int64_t)st.st_mtime;
    out->mode = (unsigned)st.st_mode & 07777;
    out->links = (uint64_t)st.st_nlink;
    out->dev = (uint64_t)st.st_dev;
    out->ino = (uint64_t)st.st_ino;
    out->uid = (uint32_t)st.st_uid;
    out->gid = (uint32_t)st.st_gid;
}

}  // namespace

void vmi_random_bytes(unsigned char *p, size_t n, unsigned salt) {
    if (n <= 256 && getentropy(p, n) == 0)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = (uint64_t)ts.tv_nsec ^ ((uint64_t)ts.tv_sec << 20) ^ ((uint64_t)getpid() << 40) ^ salt;
    for (size_t i = 0; i < n; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        p[i] = (unsigned char)(x >> 56);
    }
}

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

int vmi_newfile_make(vmi_newfile &f, const char *path, unsigned perm, vmi_maker *m) {
    f.fd = -1;
    f.name = nullptr;
    char *dir = folder_of(path, VMI_TEMP_NAME_LEN + 1);
    if (!dir)
        return VMA_ENOMEM;
    // What a process that died left here goes first, once per folder.
    vmi_remove_stale_once(m, dir);
#ifdef O_TMPFILE
    // An anonymous file is only of use if it can be named later, which
    // takes its link in /proc: looked at once per maker.
    int fd = open(*dir ? dir : ".", O_TMPFILE | O_RDWR | O_CLOEXEC, perm);
    if (fd >= 0) {
        char link[40];
        proc_link(link, sizeof link, fd);
        if ((m && m->anonymous) || access(link, F_OK) == 0) {
            if (m)
                m->anonymous = 1;
            free(dir);
            f.fd = fd;
            return VMA_OK;
        }
        close(fd);
    }
#endif
    int fd2 = -1;
    int r = vmi_with_hidden_name(dir, [&](const char *name) {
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

namespace {

// Swaps the hidden name and path, and keeps the swap only when what was at
// path is the file expected: a file another program put there meanwhile
// goes back.  -1 with errno when the system cannot swap here.
int swap_in(const char *hidden, const char *path, const vmi_file_id &expect) {
#ifdef RENAME_EXCHANGE
    if (renameat2(AT_FDCWD, hidden, AT_FDCWD, path, RENAME_EXCHANGE) != 0)
        return errno == ENOENT ? VMA_ECHANGED : -1;
    struct stat st;
    if (lstat(hidden, &st) == 0 && (uint64_t)st.st_dev == expect.device && (uint64_t)st.st_ino == expect.file) {
        unlink(hidden);  // the old archive
        return VMA_OK;
    }
    if (renameat2(AT_FDCWD, hidden, AT_FDCWD, path, RENAME_EXCHANGE) != 0)
        rename(hidden, path);  // theirs back in place at least
    return VMA_ECHANGED;
#else
    (void)hidden;
    (void)path;
    (void)expect;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

int vmi_newfile_place(vmi_newfile &f, const char *path, bool replace, const vmi_file_id *expect) {
    if (!f.name) {
        // A new name takes one step; replacing takes a hidden name first.
        if (link_anonymous(f.fd, path) == 0)
            return VMA_OK;
        if (errno != EEXIST)
            return VMA_ERENAME;
        if (!replace)
            return VMA_EEXIST;
        char *hidden = folder_of(path, VMI_TEMP_NAME_LEN + 1);
        if (!hidden)
            return VMA_ENOMEM;
        vmi_lock(f.fd, 0, nullptr);  // named for a moment: ours while we live
        if (vmi_with_hidden_name(hidden, [&](const char *name) { return link_anonymous(f.fd, name); }) != 0) {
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
    if (expect) {
        const int rc = swap_in(f.name, path, *expect);
        if (rc == VMA_ECHANGED)
            return rc;
        if (rc == VMA_OK) {
            free(f.name);
            f.name = nullptr;
            return rc;
        }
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

FILE *vmi_open_regular(const char *path, vmi_fileinfo *info, int *rc) {
    struct stat own, *st = &own;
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
    if (info)
        fill_info(*st, info);
    // O_NONBLOCK kept the open from waiting on a FIFO; a regular file's
    // reads ignore it, so it stays (clearing it took two system calls a
    // file).
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        vmi_keep_errno keep;
        close(fd);
    }
    return f;
}

// ---- what is at a path ---------------------------------------------------------

int vmi_stat(const char *path, vmi_fileinfo *info, bool follow) {
    struct stat st;
    if ((follow ? stat(path, &st) : lstat(path, &st)) != 0)
        return -1;
    fill_info(st, info);
    return 0;
}

int vmi_fstat(int fd, vmi_fileinfo *info) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    fill_info(st, info);
    return 0;
}

// An archive file nobody may write, or this process may not, is left alone
// (as a text editor would refuse it), root's included.
bool vmi_read_only(const char *path, const vmi_fileinfo &st) {
    return (st.mode & 0222) == 0 || faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0;
}

// ---- opening and removing ---------------------------------------------------------

FILE *vmi_fopen(const char *path, const char *mode) { return fopen(path, mode); }

int vmi_open_read(const char *path) { return open(path, O_RDONLY | O_CLOEXEC); }

int vmi_open_truncate(const char *path) { return open(path, O_WRONLY | O_TRUNC | O_CLOEXEC); }

int vmi_open_nonblocking(const char *path) { return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }

int vmi_close(int fd) { return fd < 0 ? 0 : close(fd); }

int vmi_unlink(const char *path) { return unlink(path); }

int vmi_mkdir(const char *path) { return mkdir(path, 0777); }

int vmi_rmdir(const char *path) { return rmdir(path); }

int vmi_make_folders_below(const char *base, const char *place, size_t *failed) {
    *failed = 0;
    int at = open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return -1;
    char *pieces = strdup(place);
    if (!pieces) {
        close(at);
        errno = ENOMEM;
        return -1;
    }
    const size_t n = strlen(place);
    for (size_t start = 0, end;; start = end + 1) {
        for (end = start; end < n && place[end] != '/'; ++end) {
        }
        pieces[end] = '\0';
        const char *piece = pieces + start;
        *failed = end;
        int next = -1;
        if (mkdirat(at, piece, 0777) == 0 || errno == EEXIST)
            next = openat(at, piece, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            int e = errno;
            struct stat st;
            if (fstatat(at, piece, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                e = ELOOP;
            close(at);
            free(pieces);
            errno = e;
            return -1;
        }
        close(at);
        at = next;
        if (end >= n)
            break;
    }
    close(at);
    free(pieces);
    return 0;
}

int vmi_folder_names(const char *path, int (*fn)(void *ctx, const char *name), void *ctx) {
    DIR *dir = opendir(path);
    if (!dir)
        return -1;
    while (const dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 && fn(ctx, e->d_name))
            break;
    }
    closedir(dir);
    return 0;
}

char *vmi_temporary_folder(void) {
    const char *dir = getenv("TMPDIR");
    return strdup(dir && *dir ? dir : "/tmp");
}

char *vmi_temporary_file(void) {
    char *dir = vmi_temporary_folder();
    if (!dir)
        return nullptr;
    const size_t n = strlen(dir);
    char *pattern = static_cast<char *>(realloc(dir, n + sizeof "/plovik-XXXXXX"));
    if (!pattern) {
        free(dir);
        return nullptr;
    }
    memcpy(pattern + n, "/plovik-XXXXXX", sizeof "/plovik-XXXXXX");
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        vmi_keep_errno keep;
        free(pattern);
        return nullptr;
    }
    close(fd);
    return pattern;
}

// ---- reading and writing through descriptors ------------------------------------

int64_t vmi_read(int fd, void *p, size_t n) { return read(fd, p, n); }

int vmi_seek(int fd, int64_t off) { return lseek(fd, (off_t)off, SEEK_SET) == (off_t)off ? 0 : -1; }

bool vmi_holds_content(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
#ifdef __linux__
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    // proc, sysfs, debugfs, tracefs, securityfs, configfs
    static const unsigned long pseudo[] = {0x9fa0ul, 0x62656572ul, 0x64626720ul, 0x74726163ul, 0x73636673ul, 0x62656570ul};
    for (const unsigned long magic : pseudo)
        if ((unsigned long)fs.f_type == magic)
            return false;
#endif
    return true;
}

int vmi_private_copy(const char *dir, char **path, char **name) {
    *path = *name = nullptr;
    const size_t n = strlen(dir);
    char *pattern = (char *)malloc(n + sizeof "/plovik-XXXXXX");
    if (!pattern) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(pattern, dir, n);
    memcpy(pattern + n, "/plovik-XXXXXX", sizeof "/plovik-XXXXXX");
    int fd = -1;
    struct stat st;
    // The library opens files by path: /proc/self/fd leads to the
    // descriptor of a file that has no name.
    if (stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode)) {
#ifdef O_TMPFILE
        fd = open(dir, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
        if (fd < 0) {
            // A file system without O_TMPFILE: the name goes at once.
            fd = mkstemp(pattern);
            if (fd >= 0) {
                fcntl(fd, F_SETFD, FD_CLOEXEC);
                unlink(pattern);
            }
        }
        if (fd >= 0) {
            char link[40];
            proc_link(link, sizeof link, fd);
            *path = strdup(link);
            if (!*path) {
                close(fd);
                free(pattern);
                errno = ENOMEM;
                return -1;
            }
        }
        free(pattern);
        return fd;
    }
    fd = mkstemp(pattern);
    if (fd < 0) {
        vmi_keep_errno keep;
        free(pattern);
        return -1;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    *name = strdup(pattern);
    if (!*name) {
        close(fd);
        unlink(pattern);
        free(pattern);
        errno = ENOMEM;
        return -1;
    }
    *path = pattern;
    return fd;
}

int64_t vmi_pread(int fd, void *p, size_t n, int64_t off) { return pread(fd, p, n, (off_t)off); }

int64_t vmi_pwrite(int fd, const void *p, size_t n, int64_t off) { return pwrite(fd, p, n, (off_t)off); }

int64_t vmi_copy_range(int src, int64_t *off, int dst, size_t n) {
#if defined(__linux__)
    loff_t in = (loff_t)*off;
    ssize_t c = copy_file_range(src, &in, dst, nullptr, n, 0);
    if (c > 0)
        *off += c;
    return c;
#else
    (void)src;
    (void)off;
    (void)dst;
    (void)n;
    errno = ENOSYS;
    return -1;
#endif
}

int vmi_truncate(int fd, int64_t size) { return ftruncate(fd, (off_t)size); }

int vmi_sync(int fd) { return fsync(fd); }

void vmi_sync_folder_of(const char *path) {
    const char *slash = strrchr(path, '/');
    int fd;
    if (!slash) {
        fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (slash == path) {
        fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        char *dir = strndup(path, (size_t)(slash - path));
        fd = dir ? open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        free(dir);
    }
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void vmi_set_mtime(int fd, time_t t) {
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = t;
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    futimens(fd, ts);
}

void vmi_take_over(int fd, const vmi_fileinfo &old) {
    vmi_keep_errno keep;
    if (fchown(fd, (uid_t)old.uid, (gid_t)old.gid) != 0 && fchown(fd, (uid_t)-1, (gid_t)old.gid) != 0) {
        // The file stays this process's own.
    }
    fchmod(fd, (mode_t)(old.mode & 07777));
}

void vmi_make_private(int fd) { fchmod(fd, 0600); }

// ---- space, time, terminal --------------------------------------------------------

static uint64_t free_bytes(const struct statvfs &vfs) {
    // Root may fill what the system keeps back for it.
    const uint64_t blocks = geteuid() == 0 ? (uint64_t)vfs.f_bfree : (uint64_t)vfs.f_bavail;
    return blocks * (uint64_t)vfs.f_frsize;
}

int vmi_free_space(const char *folder, uint64_t *bytes) {
    struct statvfs vfs;
    if (statvfs(folder, &vfs) != 0)
        return -1;
    *bytes = free_bytes(vfs);
    return 0;
}

int vmi_free_space_fd(int fd, uint64_t *bytes) {
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) != 0)
        return -1;
    *bytes = free_bytes(vfs);
    return 0;
}

struct tm *vmi_localtime(time_t t, struct tm *out) { return localtime_r(&t, out); }

bool vmi_is_terminal(int fd) { return isatty(fd) != 0; }

void vmi_init_process(int *, char ***) {
#ifdef SIGXFSZ
    // A file over the size limit is a write error, not the end of the process.
    signal(SIGXFSZ, SIG_IGN);
#endif
}

// ---- paths --------------------------------------------------------------------

bool vmi_program_name(int64_t pid, char *buf, size_t size) {
#ifdef __linux__
    char where[48];
    snprintf(where, sizeof where, "/proc/%lld/comm", (long long)pid);
    FILE *f = fopen(where, "re");
    if (!f || size == 0) {
        if (f)
            fclose(f);
        return false;
    }
    const bool ok = fgets(buf, (int)size, f) != nullptr;
    fclose(f);
    if (!ok)
        return false;
    buf[strcspn(buf, "\n")] = '\0';
    return true;
#else
    (void)pid;
    (void)buf;
    (void)size;
    return false;
#endif
}

bool vmi_is_separator(char c) { return c == '/'; }

size_t vmi_root_length(const char *path) { return path[0] == '/' ? 1 : 0; }

bool vmi_colon_in_path(const char *, size_t) { return false; }

// ---- file states and the writer's lock ----------------------------------------

namespace {

// The process holding a lock on the file (device, inode), from the kernel's
// list of locks (Linux only); 0 when it cannot tell.
int64_t holder_of(const struct stat &st) {
#ifndef __linux__
    (void)st;
    return 0;
#else
    FILE *f = fopen("/proc/locks", "re");
    if (!f)
        return 0;
    char line[256];
    int64_t pid = 0;
    while (!pid && fgets(line, sizeof line, f)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters have "->".
        if (strstr(line, "->") || !strstr(line, "FLOCK"))
            continue;
        long p;
        unsigned maj, min;
        unsigned long long ino;
        const char *w = strstr(line, "WRITE");
        if (w && sscanf(w, "WRITE %ld %x:%x:%llu", &p, &maj, &min, &ino) == 4 && maj == major(st.st_dev) &&
            min == minor(st.st_dev) && ino == (unsigned long long)st.st_ino)
            pid = p;
    }
    fclose(f);
    return pid;
#endif
}

// When the content of the file last changed, in nanoseconds since 1970.
int64_t mtime_ns_of(const struct stat &st) {
#ifdef __APPLE__
    return (int64_t)st.st_mtimespec.tv_sec * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    return (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
#endif
}

void sleep_ms(unsigned ms) {
    struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool vmi_same_state(const vmi_file_id &x, const vmi_file_id &y) {
    return x.device == y.device && x.file == y.file && x.size == y.size && x.mtime_ns == y.mtime_ns &&
           x.fingerprint == y.fingerprint;
}

int vmi_identity(int fd, vmi_file_id &id, bool fingerprint) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return VMA_EREAD;
    id.device = (uint64_t)st.st_dev;
    id.file = (uint64_t)st.st_ino;
    id.size = (uint64_t)st.st_size;
    id.mtime_ns = mtime_ns_of(st);
    id.links = (uint64_t)st.st_nlink;
    id.fingerprint = 0;
    if (!fingerprint)
        return VMA_OK;
    uint64_t h;
    if (!vmi_fingerprint(fd, (int64_t)st.st_size, h))
        return VMA_EREAD;
    id.fingerprint = h;
    return VMA_OK;
}

int vmi_identity_at(const char *path, vmi_file_id &id, bool fingerprint) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return VMA_EOPENIN;
    const int rc = vmi_identity(fd, id, fingerprint);
    vmi_keep_errno keep;
    close(fd);
    return rc;
}

int vmi_lock(int fd, unsigned wait_ms, int64_t *holder) {
    if (holder)
        *holder = 0;
    const int64_t end = now_ms() + wait_ms;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return VMA_OK;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return VMA_OK;  // no locks here: nothing to wait for
        const int64_t left = end - now_ms();
        if (left <= 0)
            break;
        sleep_ms(left < 20 ? (unsigned)left : 20);
    }
    struct stat st;
    if (holder && fstat(fd, &st) == 0)
        *holder = holder_of(st);
    errno = EWOULDBLOCK;
    return VMA_ELOCKED;
}

void vmi_unlock(int fd) {
    vmi_keep_errno keep;
    flock(fd, LOCK_UN);
}

int vmi_open_folder(const char *path) {
    const char *slash = strrchr(path, '/');
    if (!slash)
        return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (slash == path)
        return open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char *dir = strndup(path, (size_t)(slash - path));
    if (!dir)
        return -1;
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    vmi_keep_errno keep;
    free(dir);
    return fd;
}

void vmi_remove_stale(const char *dir) {
    vmi_keep_errno keep;
    const int dfd = open(*dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR *d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    while (struct dirent *e = readdir(d)) {
        if (!vmi_is_temp_name(e->d_name))
            continue;
        // Never through a link, never anything but a regular file.
        const int fd = openat(dfd, e->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st, again;
        // A maker locks its file right after creating it: the minute covers
        // that moment.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now.tv_sec - (time_t)st.st_mtime > 60 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
            again.st_dev == st.st_dev && again.st_ino == st.st_ino)
            unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(d);
}
