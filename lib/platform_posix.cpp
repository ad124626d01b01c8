// The library's system calls on POSIX systems (Linux): file states, the
// writer's lock (flock, which belongs to the open file, works on files open
// for reading and on folders, and goes with the process), and the removal of
// stale temporary files.
#include "platform.h"

#include "vma_private.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// FNV-1a over len bytes of fd from off on, into h.
bool hash_at(int fd, int64_t off, int64_t len, uint64_t &h) {
    unsigned char buf[8192];
    while (len > 0) {
        const size_t want = len < (int64_t)sizeof buf ? (size_t)len : sizeof buf;
        const ssize_t r = pread(fd, buf, want, (off_t)off);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        for (ssize_t i = 0; i < r; ++i)
            h = (h ^ buf[i]) * 0x100000001b3ULL;
        off += r;
        len -= r;
    }
    return true;
}

// The process holding a lock on the file (device, inode), from the kernel's
// list of locks; 0 when it cannot tell.
int64_t holder_of(const struct stat &st) {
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
    id.mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    id.links = (uint64_t)st.st_nlink;
    id.fingerprint = 0;
    if (!fingerprint)
        return VMA_OK;
    // The first and the last 64 KiB: a change that keeps the size and the
    // time (a program that puts the time back) rarely keeps these too.
    const int64_t part = 65536, size = (int64_t)st.st_size;
    uint64_t h = 0xcbf29ce484222325ULL;
    if (!hash_at(fd, 0, size < part ? size : part, h) ||
        (size > part && !hash_at(fd, size - part > part ? size - part : part, part, h)))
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

void vmi_close(int fd) {
    vmi_keep_errno keep;
    if (fd >= 0)
        close(fd);
}

bool vmi_is_temp_name(const char *name) {
    static const char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const size_t n = sizeof VMI_TEMP_PREFIX - 1;
    if (strncmp(name, VMI_TEMP_PREFIX, n) != 0 || strlen(name) != VMI_TEMP_NAME_LEN)
        return false;
    for (const char *p = name + n; *p; ++p)
        if (!strchr(set, *p))
            return false;
    return true;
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
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now.tv_sec - st.st_mtim.tv_sec > 60 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
            again.st_dev == st.st_dev && again.st_ino == st.st_ino)
            unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(d);
}
