// The library's calls into the operating system, behind one small interface
// of system-neutral types, so that each system implements them once
// (platform_posix.cpp; another system gets its own source).  Every function
// that can fail returns 0 (VMA_OK) or a VMA_E* code with the system's reason
// in errno, as the rest of the library does.
#ifndef PLOVIK_PLATFORM_H
#define PLOVIK_PLATFORM_H

#include <cstdint>

// What tells one state of a file from another: which file it is (device and
// file number), its size, when its content last changed, how many names it
// has, and a fingerprint of its first and last 64 KiB.  Two states compare
// equal when all of these do.
struct vmi_file_id {
    uint64_t device;
    uint64_t file;
    uint64_t size;
    int64_t mtime_ns;      // nanoseconds since 1970
    uint64_t links;        // names (hard links) of the file
    uint64_t fingerprint;  // of the bytes at its start and end
};

bool vmi_same_state(const vmi_file_id &x, const vmi_file_id &y);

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
void vmi_close(int fd);

// Temporary files the library names in a folder (where the system cannot
// make them without a name) start with this; the rest is six characters.
constexpr char VMI_TEMP_PREFIX[] = ".plovik-tmp-";
constexpr unsigned VMI_TEMP_NAME_LEN = sizeof VMI_TEMP_PREFIX - 1 + 6;
// Whether name (without a folder) is one of those.
bool vmi_is_temp_name(const char *name);
// Removes this library's temporary files from the folder dir ("" the
// current one, else ending in '/') that no process holds any more: a
// temporary file is locked (vmi_lock) as long as its maker uses it, so one
// whose lock is free and that has not been written for a minute was left by
// a process that died.  Best effort; errno is kept.
void vmi_remove_stale(const char *dir);

#endif
