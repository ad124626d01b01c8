// The system's file and process calls of the library, the session and
// plovik-cli, behind one small interface with one implementation per system:
// platform_posix.cpp (Linux, and macOS and the BSDs through its fallbacks)
// and platform_win32.cpp (Windows).  Exactly one of them is compiled.
//
// Paths are UTF-8 everywhere inside Plovik; the Windows implementation turns
// them into UTF-16 at the system (with the long-path form), so any file name
// works there.  File descriptors are the C runtime's on both systems, so that
// FILE streams, read and write work on them unchanged; every file is opened
// in binary mode.  Calls that fail return -1 (or null, or false) with errno
// set, as the POSIX calls they stand for do.
#ifndef PLOVIK_PLATFORM_H
#define PLOVIK_PLATFORM_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

struct vma_archive;

// ---- what is at a path ---------------------------------------------------------

enum vmi_filekind {
    VMI_FILE_NONE = 0,
    VMI_FILE_REGULAR,
    VMI_FILE_FOLDER,
    VMI_FILE_LINK,   // a symbolic link (Windows: any reparse point), not followed
    VMI_FILE_OTHER,  // device, FIFO, socket
};

struct vmi_fileinfo {
    int kind;        // vmi_filekind
    uint64_t size;   // bytes
    int64_t mtime;   // last change, seconds since 1970 (UTC)
    unsigned mode;   // permission bits; Windows: 0444 when read-only, else 0666
    uint64_t dev;    // identity: the file system (Windows: the volume's serial)
    uint64_t ino;    // and the file in it (Windows: the file index)
    uint64_t links;  // names (hard links) of the file
    uint32_t uid;    // owner and group (Windows: 0)
    uint32_t gid;
};

// What is at path; follow: through symbolic links.  0, or -1 (errno;
// ENOENT when nothing is there).
int vmi_stat(const char *path, vmi_fileinfo *st, bool follow);
// What fd is open on.  0 or -1 (errno).
int vmi_fstat(int fd, vmi_fileinfo *st);
// Whether a and b (from vmi_stat or vmi_fstat) are the same file.
inline bool vmi_same_file(const vmi_fileinfo &a, const vmi_fileinfo &b) { return a.dev == b.dev && a.ino == b.ino; }

// Whether the file at path (st from vmi_stat) may not be written by this
// process: nobody may write it, or this process may not (root included).
bool vmi_read_only(const char *path, const vmi_fileinfo &st);

// ---- opening and removing ---------------------------------------------------------

// A stream on path in mode ("rb", "wb", ...; always binary); null (errno).
FILE *vmi_fopen(const char *path, const char *mode);
// A descriptor on the existing file at path, for reading only, or for
// writing from its start (emptied).  -1 (errno).
int vmi_open_read(const char *path);
int vmi_open_truncate(const char *path);
// A descriptor for reading the file at path that never waits: opening a
// FIFO or a device does not hold the caller up (POSIX: O_NONBLOCK; reading
// what would block fails with EAGAIN), nor does a terminal become the
// process's.  -1 (errno).
int vmi_open_nonblocking(const char *path);
// Close fd (nothing when fd is negative).  0 or -1 (errno).
int vmi_close(int fd);
// Remove the file at path.  0 or -1 (errno).
int vmi_unlink(const char *path);
// Make the folder at path (with the permissions the system gives new
// folders).  0 or -1 (errno; EEXIST when something is there).
int vmi_mkdir(const char *path);
// Make the folders of place (pieces separated by '/') below the folder
// base, each in the one before, never following a link: a link or another
// file in a piece's place fails (Linux: through descriptors; Windows: each
// piece is looked at before the next, which a link put there in between
// defeats).  0, or -1 with errno (ELOOP: a link is in the place) and
// *failed the length of place up to the end of the piece that failed (0:
// base itself).
int vmi_make_folders_below(const char *base, const char *place, size_t *failed);
// Remove the empty folder at path.  0 or -1 (errno).
int vmi_rmdir(const char *path);
// The names in folder path (without "." and ".."), each passed to fn;
// stops when fn returns non-zero.  0, or -1 (errno) when the folder cannot
// be read.
int vmi_folder_names(const char *path, int (*fn)(void *ctx, const char *name), void *ctx);
// The system's temporary folder (TMPDIR; else /tmp, on Windows the folder
// TMP or TEMP name): a new string (free it), or null (errno).
char *vmi_temporary_folder(void);
// Make a new empty file, readable and writable by this user only, in the
// system's temporary folder: its path as a new string (free it), or null
// (errno).
char *vmi_temporary_file(void);

// ---- reading and writing through descriptors ------------------------------------

// Write all n bytes of p to fd, going on after interruptions.  0 or
// VMA_EWRITE (errno set).
int vmi_write_all(int fd, const void *p, size_t n);
// Read up to n bytes of fd from its position.  Bytes read, 0 at the end,
// -1 (errno).
int64_t vmi_read(int fd, void *p, size_t n);
// Move the position of fd to off bytes from the start.  0 or -1 (errno).
int vmi_seek(int fd, int64_t off);
// Whether the file of fd is one whose bytes are its content: a regular file
// that says it holds some, on a file system of files rather than of kernel
// views (Linux: /proc and the like, whose files say size 0 yet yield data,
// or wait for it).
bool vmi_holds_content(int fd);
// A new file in the folder dir for a private copy, open for reading and
// writing: without a name where the system allows it (Linux: O_TMPFILE, or
// a name removed at once), with *path (a new string) a path that opens it
// as long as the descriptor is open (Linux: through /proc/self/fd) and
// *name null; Windows: *path is its name, which the system removes when
// the file is closed (*name null); else (without /proc) *path is its name,
// and *name too: the caller removes it after closing.  The descriptor, or
// -1 (errno).
int vmi_private_copy(const char *dir, char **path, char **name);
// Read up to n bytes of fd at offset off; the descriptor's own position
// stays where it was (a stream on it reads on from there).  Bytes read, 0
// at the end, -1 (errno).
int64_t vmi_pread(int fd, void *p, size_t n, int64_t off);
// Write n bytes at offset off, the position kept as by vmi_pread.  Bytes
// written or -1 (errno).
int64_t vmi_pwrite(int fd, const void *p, size_t n, int64_t off);
// vmi_pread until n bytes are read or the file ends, read again when a
// signal interrupts: the bytes read, or -1 (errno).
int64_t vmi_pread_all(int fd, void *p, size_t n, int64_t off);
// vmi_pwrite until all n bytes are written, written again when a signal
// interrupts: n, or the bytes written before a write failed (errno).
int64_t vmi_pwrite_all(int fd, const void *p, size_t n, int64_t off);
// Let the system copy n bytes of src from *off on to the end of dst (Linux:
// copy_file_range, which can share the blocks); *off advances.  Bytes
// copied, 0 at the end of src, or -1 with errno: EXDEV, ENOSYS, EINVAL or
// EOPNOTSUPP when the system cannot between these files (copy by hand).
int64_t vmi_copy_range(int src, int64_t *off, int dst, size_t n);
// Cut the file of fd to size bytes.  0 or -1 (errno).
int vmi_truncate(int fd, int64_t size);
// Everything written to fd on disk.  0 or -1 (errno).
int vmi_sync(int fd);
// The change of names in the folder of path on disk (best effort: POSIX
// folders need their own flush; Windows renames with write-through).
void vmi_sync_folder_of(const char *path);
// Set the last change of the file of fd (and its last access) to t.
void vmi_set_mtime(int fd, time_t t);
// Give the file of fd the owner, group and permission bits of old where the
// system has them and permits (root may give a file away, others keep it
// their own, with the old group when they belong to it).  errno is kept.
void vmi_take_over(int fd, const vmi_fileinfo &old);
// Readable and writable by the owner only (a private temporary file).
void vmi_make_private(int fd);

// ---- files the library writes and reads (return VMA_ codes) -------------------

struct vmi_file_id;

// A file being written before it has its name: anonymous where the system
// offers it (Linux: O_TMPFILE; Windows: a hidden name marked for removal,
// which the system carries out when the process ends unless the file was
// placed), else under a short hidden name in its folder.
struct vmi_newfile {
    int fd;      // -1: none
    char *name;  // the hidden name (owned), or null while anonymous
};

// What one maker of new files (an archive handle, a host file maker)
// remembers from one file to the next; zeros to start, cleaned freed after.
struct vmi_maker {
    char *cleaned;   // the folder whose stale temporary files were last removed (owned)
    int anonymous;   // 1: an anonymous file was seen to be nameable (Linux: /proc is there)
};

// Create one in the folder of path with the permission bits perm (the
// creation mask applies).  A named one is locked while it is open (see
// vmi_remove_stale), and making one removes the stale ones of the folder,
// once per folder in a row for the maker m (may be null: every time).
// 0, VMA_ENOMEM or VMA_EOPENTMP.
int vmi_newfile_make(vmi_newfile &f, const char *path, unsigned perm, vmi_maker *m);
// The same for the handle a (may be null).
int vmi_newfile_create(vmi_newfile &f, const char *path, unsigned perm, vma_archive *a);
// Name it path, replacing whatever is there (replace), or else failing
// with VMA_EEXIST when anything is; the descriptor stays open.  With
// expect, only the file it names (device and file) is replaced: where the
// system can swap two names in one step (Linux), a file another program put
// there meanwhile is swapped back and VMA_ECHANGED returned.  0;
// VMA_EEXIST; VMA_ECHANGED; VMA_ENOMEM; VMA_ERENAME it cannot get the name:
// f.name is the hidden name it has then, or null when it has none.
int vmi_newfile_place(vmi_newfile &f, const char *path, bool replace, const vmi_file_id *expect = nullptr);
// Close it; a named one is removed.  errno is kept.
void vmi_newfile_discard(vmi_newfile &f);

// Whether a file this process holds open must be closed before another is
// put in its place (Windows cannot replace an open file).
#ifdef _WIN32
constexpr bool vmi_close_before_replace = true;
#else
constexpr bool vmi_close_before_replace = false;
#endif

// path with the symbolic links it names followed, as a new string: where a
// file written "at path" belongs.  Null when out of memory.
char *vmi_resolve(const char *path);

// Opens path for binary reading if it is a regular file, without blocking on
// a FIFO or device on the way (Windows: shared for reading, writing and
// removal, so that a commit can replace it); *st (if given) receives its
// status.  Null otherwise, with *rc VMA_ENOTREG (something else is there) or VMA_EOPENIN
// (errno set; ENOENT when nothing exists at path).
FILE *vmi_open_regular(const char *path, vmi_fileinfo *st, int *rc);

// ---- file states and the writer's lock (return VMA_ codes) --------------------

// What tells one state of a file from another: which file it is (device and
// file number; Windows: volume serial and file index), its size, when its
// content last changed, how many names it has, and a fingerprint of its
// first and last 64 KiB.  Two states compare equal when all of these do.
struct vmi_file_id {
    uint64_t device;
    uint64_t file;
    uint64_t size;
    int64_t mtime_ns;      // nanoseconds since 1970
    uint64_t links;        // names (hard links) of the file
    uint64_t fingerprint;  // of the bytes at its start and end
};

bool vmi_same_state(const vmi_file_id &x, const vmi_file_id &y);
// A cheap fingerprint of a file of size bytes: a hash of its first and last
// 64 KiB, read without moving the position.  false on a read error.
bool vmi_fingerprint(int fd, int64_t size, uint64_t &h);

// The state of the open file fd; without fingerprint (its field 0) it costs
// no reading.  0 or VMA_EREAD.
int vmi_identity(int fd, vmi_file_id &id, bool fingerprint = true);
// The state of the file path names (links followed).  0; VMA_EOPENIN
// (errno ENOENT when nothing is there); VMA_EREAD.
int vmi_identity_at(const char *path, vmi_file_id &id, bool fingerprint = true);

// The writer's lock: an advisory lock, exclusive between open files (two
// opens of one file in one process exclude each other too), released by
// vmi_unlock or when the last descriptor of that open file is closed, also
// when the process dies.  fd is an open file, or a folder (vmi_open_folder).
// Waits up to wait_ms milliseconds for another holder to let go.  0;
// VMA_ELOCKED another holds it (*holder, if given, receives its process id,
// 0 when the system cannot tell).  A file system that offers no locks gives
// 0: the lock then guards nothing, and the check at commit still stands.
int vmi_lock(int fd, unsigned wait_ms, int64_t *holder);
void vmi_unlock(int fd);

// The folder of path, opened to be locked (the lock of an archive that does
// not exist yet).  The descriptor or -1 (errno set).
int vmi_open_folder(const char *path);

// Temporary files the library names in a folder (where the system cannot
// make them without a name) start with this; the rest is six characters.
constexpr char VMI_TEMP_PREFIX[] = ".plovik-tmp-";
constexpr unsigned VMI_TEMP_NAME_LEN = sizeof VMI_TEMP_PREFIX - 1 + 6;
// Whether name (without a folder) is one of those.
bool vmi_is_temp_name(const char *name);
// n unpredictable bytes from the system; where it has none to give, the
// clock, the process and salt make them.
void vmi_random_bytes(unsigned char *p, size_t n, unsigned salt);
// The six characters after the prefix: fresh ones at p (attempt salts them).
void vmi_fresh_name(char *p, unsigned attempt);
// Give name (the folder part, with room for VMI_TEMP_NAME_LEN more) a fresh
// hidden name and call make(name) until it does not fail with EEXIST (a
// hundred tries): make's result, or -1.
template <class Make>
int vmi_with_hidden_name(char *name, Make &&make) {
    const size_t base = strlen(name), prefix = sizeof VMI_TEMP_PREFIX - 1;
    memcpy(name + base, VMI_TEMP_PREFIX, prefix);
    name[base + VMI_TEMP_NAME_LEN] = '\0';
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        vmi_fresh_name(name + base + prefix, attempt);
        const int r = make(name);
        if (r == 0 || errno != EEXIST)
            return r;
    }
    return -1;
}
// Removes this library's temporary files from the folder dir ("" the
// current one, else ending in a separator) that no process holds any more:
// a temporary file is locked (vmi_lock) as long as its maker uses it, so one
// whose lock is free and that has not been written for a minute was left by
// a process that died.  Best effort; errno is kept.
void vmi_remove_stale(const char *dir);
// vmi_remove_stale(dir) once per folder in a row for the maker m (null:
// every time).
void vmi_remove_stale_once(vmi_maker *m, const char *dir);

// ---- space, time, terminal --------------------------------------------------------

// Bytes free for this process on the file system of the folder path (what
// the system keeps back for root counts for root).  0, or -1 when unknown.
int vmi_free_space(const char *folder, uint64_t *bytes);
// The same for the file system fd lies on.
int vmi_free_space_fd(int fd, uint64_t *bytes);
// t in the local time zone.  Null when it cannot be converted.
struct tm *vmi_localtime(time_t t, struct tm *out);
// Whether fd is a console or terminal (where progress and colour belong).
bool vmi_is_terminal(int fd);
// Called once at the start of a program: standard input, output and error
// in binary mode (Windows would turn "\n" into "\r\n" on its own), writing
// over a size limit an error rather than a signal, and on Windows the
// arguments in UTF-8 (*argv replaced) and the console showing UTF-8.
void vmi_init_process(int *argc, char ***argv);

// The name of the program process pid runs (Linux: its comm; Windows: the
// file name of its image) into buf.  false when the system cannot tell.
bool vmi_program_name(int64_t pid, char *buf, size_t size);

// ---- paths --------------------------------------------------------------------

// Whether c separates folders ('/', and on Windows also '\').
bool vmi_is_separator(char c);
// The length of the start of path that names a root rather than a folder
// in it: "/" on POSIX; on Windows a drive ("C:" or "C:\"), a UNC share
// ("\\server\share\") or a long-path prefix ("\\?\C:\"); 0 for a relative
// path.
size_t vmi_root_length(const char *path);
// Whether a ':' at position i of path belongs to the path itself (the drive
// of "C:\x" on Windows) rather than separating a member's name after it.
bool vmi_colon_in_path(const char *path, size_t i);

#endif
