// The platform layer on Windows (platform.h).  Every path goes to the system
// through the wide-character API in its long form ("\\?\C:\..."), so that
// any file name a user has works and no 260-character limit applies; every
// file is opened shared for reading, writing and removal, so that a commit
// can put a new archive in place of one that others read; descriptors are
// the C runtime's, in binary mode, over the system's handles.
//
// Files the library makes are created under a short hidden name in their
// folder and marked for removal at once: the system removes them when they
// are closed, also when the process is killed, unless they were put in
// place (the mark is taken back just before the rename, which writes
// through to the disk).
#define _CRT_RAND_S
#include "vma_private.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// errno for the system's last error, as the POSIX calls would say it.
void set_errno(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_DIRECTORY:
        errno = ENOTDIR;
        break;
    case ERROR_DIR_NOT_EMPTY:
        errno = ENOTEMPTY;
        break;
    case ERROR_NOT_SAME_DEVICE:
        errno = EXDEV;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    default:
        errno = EIO;
        break;
    }
}

void set_errno() { set_errno(GetLastError()); }

// UTF-8 to UTF-16; false (EINVAL) when s is not UTF-8.
bool widen(const char *s, std::wstring &out) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0);
    if (n <= 0) {
        errno = EINVAL;
        return false;
    }
    out.assign((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, &out[0], n);
    out.resize((size_t)n - 1);
    return true;
}

// UTF-16 to UTF-8, as a new string; null when out of memory.
char *narrow(const wchar_t *w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    char *s = static_cast<char *>(malloc(n > 0 ? (size_t)n : 1));
    if (!s) {
        errno = ENOMEM;
        return nullptr;
    }
    if (n <= 0)
        *s = '\0';
    else
        WideCharToMultiByte(CP_UTF8, 0, w, -1, s, n, nullptr, nullptr);
    return s;
}

bool starts_with(const std::wstring &s, const wchar_t *prefix) { return s.compare(0, wcslen(prefix), prefix) == 0; }

// The path for the system: UTF-16, absolute, in the long form.  Device
// names ("\\.\", "NUL") stay as they are.
bool system_path(const char *path, std::wstring &out) {
    std::wstring w;
    if (!widen(path, w))
        return false;
    if (w.empty()) {
        errno = ENOENT;
        return false;
    }
    if (starts_with(w, L"\\\\?\\") || starts_with(w, L"\\\\.\\")) {
        out = w;
        return true;
    }
    for (wchar_t &c : w)
        if (c == L'/')
            c = L'\\';
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        set_errno();
        return false;
    }
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
    full.resize(n);
    if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\"))
        out = full;
    else if (starts_with(full, L"\\\\"))
        out = L"\\\\?\\UNC\\" + full.substr(2);
    else
        out = L"\\\\?\\" + full;
    return true;
}

// A path from the system as users write it: without the long-form prefix.
char *user_path(const std::wstring &w) {
    if (starts_with(w, L"\\\\?\\UNC\\"))
        return narrow((L"\\\\" + w.substr(8)).c_str());
    if (starts_with(w, L"\\\\?\\") && w.size() >= 6 && w[5] == L':')
        return narrow(w.c_str() + 4);
    return narrow(w.c_str());
}

// The path the system knows the file of h by (long form); false (errno).
bool final_path(HANDLE h, std::wstring &out) {
    DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
        set_errno();
        return false;
    }
    out.assign(n, L'\0');
    n = GetFinalPathNameByHandleW(h, &out[0], n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
        set_errno();
        return false;
    }
    out.resize(n);
    return true;
}

// The path of the file of h, which lies in the folder of path: its final
// path, or (where the system cannot tell that, as Wine for long paths) its
// own name in that folder.
bool name_beside(HANDLE h, const char *path, std::wstring &out) {
    if (final_path(h, out))
        return true;
    std::wstring folder;
    if (!system_path(path, folder))
        return false;
    folder.resize(folder.find_last_of(L'\\') + 1);
    const DWORD size = sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t);
    FILE_NAME_INFO *info = static_cast<FILE_NAME_INFO *>(malloc(size));
    if (!info) {
        errno = ENOMEM;
        return false;
    }
    const bool ok = GetFileInformationByHandleEx(h, FileNameInfo, info, size);
    if (ok) {
        std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        out = folder + name.substr(name.find_last_of(L"\\/") + 1);
    } else {
        set_errno();
    }
    free(info);
    return ok;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_path(const char *path, DWORD access, DWORD disposition, DWORD flags) {
    std::wstring w;
    if (!system_path(path, w))
        return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(w.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        set_errno();
    return h;
}

HANDLE handle_of(int fd) { return (HANDLE)_get_osfhandle(fd); }

// A C runtime descriptor (binary) owning h; -1 (errno) and h closed when
// none is left.
int to_fd(HANDLE h, int flags) {
    const int fd = _open_osfhandle((intptr_t)h, flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int64_t unix_time(const FILETIME &ft) {
    const int64_t t = (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
    return (t - 116444736000000000LL) / 10000000;
}

// What the file of h is.  followed: h was opened through links.
bool info_of(HANDLE h, vmi_fileinfo *out, bool followed) {
    BY_HANDLE_FILE_INFORMATION bi;
    if (!GetFileInformationByHandle(h, &bi)) {
        const DWORD type = GetFileType(h);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {  // a device or pipe
            memset(out, 0, sizeof *out);
            out->kind = VMI_FILE_OTHER;
            return true;
        }
        set_errno();
        return false;
    }
    memset(out, 0, sizeof *out);
    out->kind = bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? VMI_FILE_FOLDER : VMI_FILE_REGULAR;
    if (GetFileType(h) != FILE_TYPE_DISK)
        out->kind = VMI_FILE_OTHER;
    if (!followed && (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Symbolic links and junctions are links; other reparse points
        // (deduplicated or cloud files) are the files they stand for.
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            out->kind = VMI_FILE_LINK;
    }
    out->size = ((uint64_t)bi.nFileSizeHigh << 32) | bi.nFileSizeLow;
    out->mtime = unix_time(bi.ftLastWriteTime);
    out->mode = bi.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
    out->dev = bi.dwVolumeSerialNumber;
    out->ino = ((uint64_t)bi.nFileIndexHigh << 32) | bi.nFileIndexLow;
    out->links = bi.nNumberOfLinks;
    return true;
}

// The folder part of path with its separator (empty for a bare name; "C:"
// for "C:x"), as a new string with room for extra more bytes; null when
// out of memory.
char *folder_of(const char *path, size_t extra) {
    size_t n = strlen(path);
    while (n > 0 && !vmi_is_separator(path[n - 1]))
        --n;
    if (n == 0 && vmi_colon_in_path(path, 1))
        n = 2;
    char *d = static_cast<char *>(malloc(n + extra + 1));
    if (!d)
        return nullptr;
    memcpy(d, path, n);
    d[n] = '\0';
    return d;
}

// Mark the file of h for removal when its last handle closes, or take the
// mark back.
bool mark_for_removal(HANDLE h, bool remove) {
    FILE_DISPOSITION_INFO d;
    d.DeleteFile = remove ? TRUE : FALSE;
    if (SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d))
        return true;
    set_errno();
    return false;
}

// Give the file of h the name to (long form) in place of whatever is there,
// with POSIX semantics: the old file goes even while others hold it open
// (they keep reading it).  Windows 10 1809 and later on NTFS; false
// elsewhere, where MoveFileExW serves.
bool replace_by_handle(HANDLE h, const std::wstring &to) {
    // The name as the kernel takes it: "\??\C:\..." for "\\?\C:\...".
    const std::wstring nt = L"\\??\\" + to.substr(4);
    const size_t bytes = sizeof(FILE_RENAME_INFO) + nt.size() * sizeof(wchar_t);
    FILE_RENAME_INFO *info = static_cast<FILE_RENAME_INFO *>(calloc(1, bytes));
    if (!info)
        return false;
    // Flags share their place with ReplaceIfExists: REPLACE_IF_EXISTS (1) |
    // POSIX_SEMANTICS (2).
    DWORD flags = 0x1 | 0x2;
    memcpy(info, &flags, sizeof flags);
    info->RootDirectory = nullptr;
    info->FileNameLength = (DWORD)(nt.size() * sizeof(wchar_t));
    memcpy(info->FileName, nt.c_str(), nt.size() * sizeof(wchar_t));
    const BOOL ok = SetFileInformationByHandle(h, (FILE_INFO_BY_HANDLE_CLASS)22 /* FileRenameInfoEx */, info, (DWORD)bytes);
    free(info);
    if (ok)
        FlushFileBuffers(h);
    return ok != FALSE;
}

}  // namespace

// ---- files the library writes and reads ----------------------------------------------

void vmi_random_bytes(unsigned char *p, size_t n, unsigned salt) {
    for (size_t i = 0; i < n; ++i) {
        unsigned int r;
        if (rand_s(&r) != 0)
            r = (unsigned)GetTickCount() * 2654435761u + (unsigned)GetCurrentProcessId() * 40503u + salt * 97u + (unsigned)i;
        p[i] = (unsigned char)(r >> 8);
    }
}

int vmi_write_all(int fd, const void *p, size_t n) {
    const char *c = static_cast<const char *>(p);
    while (n > 0) {
        const unsigned piece = n > (1u << 30) ? 1u << 30 : (unsigned)n;
        const int w = _write(fd, c, piece);
        if (w <= 0)
            return VMA_EWRITE;
        c += w;
        n -= (size_t)w;
    }
    return VMA_OK;
}

int vmi_newfile_make(vmi_newfile &f, const char *path, unsigned perm, vmi_maker *m) {
    (void)perm;  // the folder's permissions apply
    f.fd = -1;
    f.name = nullptr;
    char *dir = folder_of(path, VMI_TEMP_NAME_LEN + 1);
    if (!dir)
        return VMA_ENOMEM;
    // What a process that died left here goes first, once per folder (only
    // files whose mark for removal could not be set can be left).
    vmi_remove_stale_once(m, dir);
    HANDLE h = INVALID_HANDLE_VALUE;
    int r = vmi_with_hidden_name(dir, [&](const char *name) {
        h = open_path(*name ? name : ".", GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        return h == INVALID_HANDLE_VALUE ? -1 : 0;
    });
    if (r != 0) {
        vmi_keep_errno keep;
        free(dir);
        return VMA_EOPENTMP;
    }
    // Where the file system cannot mark it, it stays an ordinary hidden
    // name that the library removes itself.
    const bool anonymous = mark_for_removal(h, true);
    const int fd = to_fd(h, _O_RDWR);
    if (fd < 0) {
        vmi_keep_errno keep;
        if (!anonymous) {
            std::wstring w;
            if (system_path(dir, w))
                DeleteFileW(w.c_str());
        }
        free(dir);
        return VMA_EOPENTMP;
    }
    f.fd = fd;
    vmi_lock(fd, 0, nullptr);  // ours while we live (see vmi_remove_stale)
    if (anonymous)
        free(dir);
    else
        f.name = dir;
    return VMA_OK;
}

int vmi_newfile_place(vmi_newfile &f, const char *path, bool replace, const vmi_file_id *) {
    // No swap of two names here: the caller's look just before is all.
    HANDLE h = handle_of(f.fd);
    std::wstring from, to;
    if (!system_path(path, to))
        return VMA_ERENAME;
    const bool anonymous = !f.name;
    if (anonymous) {
        if (!name_beside(h, path, from) || !mark_for_removal(h, false))
            return VMA_ERENAME;
    } else if (!system_path(f.name, from)) {
        return VMA_ERENAME;
    }
    // Write-through: the new name is on disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if ((replace && replace_by_handle(h, to)) || MoveFileExW(from.c_str(), to.c_str(), flags)) {
        free(f.name);
        f.name = nullptr;
        return VMA_OK;
    }
    const DWORD e = GetLastError();
    const bool taken = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS;
    if (anonymous) {
        if (!replace && taken) {
            mark_for_removal(h, true);
            set_errno(e);
            return VMA_EEXIST;
        }
        // It keeps the hidden name it has.
        f.name = user_path(from);
        set_errno(e);
        return f.name ? VMA_ERENAME : VMA_ENOMEM;
    }
    set_errno(e);
    return !replace && taken ? VMA_EEXIST : VMA_ERENAME;
}

void vmi_newfile_discard(vmi_newfile &f) {
    vmi_keep_errno keep;
    if (f.fd >= 0)
        _close(f.fd);
    if (f.name) {
        std::wstring w;
        if (system_path(f.name, w))
            DeleteFileW(w.c_str());
    }
    free(f.name);
    f.fd = -1;
    f.name = nullptr;
}

char *vmi_resolve(const char *path) {
    // The file the links at path lead to, when there is one.
    HANDLE h = open_path(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h != INVALID_HANDLE_VALUE) {
        std::wstring w;
        const bool ok = final_path(h, w);
        CloseHandle(h);
        if (ok)
            return user_path(w);
    }
    return strdup(path);
}

FILE *vmi_open_regular(const char *path, vmi_fileinfo *st, int *rc) {
    vmi_fileinfo own;
    if (!st)
        st = &own;
    *rc = VMA_EOPENIN;
    HANDLE h = open_path(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!info_of(h, st, true)) {
        vmi_keep_errno keep;
        CloseHandle(h);
        return nullptr;
    }
    if (st->kind != VMI_FILE_REGULAR) {
        CloseHandle(h);
        *rc = VMA_ENOTREG;
        return nullptr;
    }
    const int fd = to_fd(h, _O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE *f = _fdopen(fd, "rb");
    if (!f) {
        vmi_keep_errno keep;
        _close(fd);
    }
    return f;
}

// ---- what is at a path ---------------------------------------------------------

int vmi_stat(const char *path, vmi_fileinfo *st, bool follow) {
    HANDLE h = open_path(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT));
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    const bool ok = info_of(h, st, follow);
    vmi_keep_errno keep;
    CloseHandle(h);
    return ok ? 0 : -1;
}

int vmi_fstat(int fd, vmi_fileinfo *st) {
    HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return info_of(h, st, true) ? 0 : -1;
}

bool vmi_read_only(const char *path, const vmi_fileinfo &st) {
    if ((st.mode & 0222) == 0)
        return true;
    // This process may not write it (its permissions say so).
    HANDLE h = open_path(path, FILE_WRITE_DATA, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(h);
    return false;
}

// ---- opening and removing ---------------------------------------------------------

FILE *vmi_fopen(const char *path, const char *mode) {
    const bool plus = strchr(mode, '+') != nullptr;
    DWORD access, disposition;
    int flags;
    switch (mode[0]) {
    case 'r':
        access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
        disposition = OPEN_EXISTING;
        flags = plus ? _O_RDWR : _O_RDONLY;
        break;
    case 'w':
        access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
        disposition = CREATE_ALWAYS;
        flags = plus ? _O_RDWR : _O_WRONLY;
        break;
    case 'a':
        access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
        disposition = OPEN_ALWAYS;
        flags = (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    HANDLE h = open_path(path, access, disposition, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    const int fd = to_fd(h, flags);
    if (fd < 0)
        return nullptr;
    const char *bin = mode[0] == 'r' ? (plus ? "r+b" : "rb") : mode[0] == 'w' ? (plus ? "w+b" : "wb") : (plus ? "a+b" : "ab");
    FILE *f = _fdopen(fd, bin);
    if (!f) {
        vmi_keep_errno keep;
        _close(fd);
    }
    return f;
}

int vmi_open_read(const char *path) {
    HANDLE h = open_path(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    return h == INVALID_HANDLE_VALUE ? -1 : to_fd(h, _O_RDONLY);
}

int vmi_open_truncate(const char *path) {
    HANDLE h = open_path(path, GENERIC_WRITE, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL);
    return h == INVALID_HANDLE_VALUE ? -1 : to_fd(h, _O_WRONLY);
}

int vmi_open_nonblocking(const char *path) { return vmi_open_read(path); }

int vmi_close(int fd) { return fd < 0 ? 0 : _close(fd); }

int vmi_unlink(const char *path) {
    std::wstring w;
    if (!system_path(path, w))
        return -1;
    if (DeleteFileW(w.c_str()))
        return 0;
    set_errno();
    return -1;
}

int vmi_mkdir(const char *path) {
    std::wstring w;
    if (!system_path(path, w))
        return -1;
    if (CreateDirectoryW(w.c_str(), nullptr))
        return 0;
    set_errno();
    return -1;
}

int vmi_make_folders_below(const char *base, const char *place, size_t *failed) {
    *failed = 0;
    std::string path = base;
    if (!path.empty() && !vmi_is_separator(path.back()))
        path += '\\';
    const size_t root = path.size(), n = strlen(place);
    for (size_t start = 0, end;; start = end + 1) {
        for (end = start; end < n && place[end] != '/'; ++end) {
        }
        *failed = end;
        path.assign(path, 0, root);
        path.append(place, end);
        vmi_fileinfo st;
        if ((vmi_mkdir(path.c_str()) != 0 && errno != EEXIST) || vmi_stat(path.c_str(), &st, false) != 0)
            return -1;
        if (st.kind != VMI_FILE_FOLDER) {
            errno = st.kind == VMI_FILE_LINK ? ELOOP : ENOTDIR;
            return -1;
        }
        if (end >= n)
            return 0;
    }
}

int vmi_rmdir(const char *path) {
    std::wstring w;
    if (!system_path(path, w))
        return -1;
    if (RemoveDirectoryW(w.c_str()))
        return 0;
    set_errno();
    return -1;
}

int vmi_folder_names(const char *path, int (*fn)(void *ctx, const char *name), void *ctx) {
    std::wstring w;
    if (!system_path(path, w))
        return -1;
    if (!w.empty() && w.back() != L'\\')
        w += L'\\';
    w += L'*';
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(w.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND)
            return 0;  // an empty drive
        set_errno(e);
        return -1;
    }
    do {
        if (wcscmp(d.cFileName, L".") == 0 || wcscmp(d.cFileName, L"..") == 0)
            continue;
        char *name = narrow(d.cFileName);
        const int stop = name ? fn(ctx, name) : 0;
        free(name);
        if (stop)
            break;
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return 0;
}

char *vmi_temporary_folder(void) {
    std::wstring dir;
    const wchar_t *env = _wgetenv(L"TMPDIR");
    if (env && *env) {
        dir = env;
    } else {
        wchar_t buf[MAX_PATH + 2];
        const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
        if (n == 0 || n > MAX_PATH + 1) {
            set_errno();
            return nullptr;
        }
        dir.assign(buf, n);
    }
    // Without its closing separator, as TMPDIR usually is.
    while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/'))
        dir.pop_back();
    return narrow(dir.c_str());
}

char *vmi_temporary_file(void) {
    char *d = vmi_temporary_folder();
    if (!d)
        return nullptr;
    size_t n = strlen(d);
    char *name = static_cast<char *>(realloc(d, n + sizeof "\\plovik-XXXXXX"));
    if (!name) {
        free(d);
        errno = ENOMEM;
        return nullptr;
    }
    if (n > 0 && !vmi_is_separator(name[n - 1]))
        name[n++] = '\\';
    memcpy(name + n, "plovik-", 7);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        vmi_fresh_name(name + n + 7, attempt);
        name[n + 13] = '\0';
        HANDLE h = open_path(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    vmi_keep_errno keep;
    free(name);
    return nullptr;
}

// ---- reading and writing through descriptors ------------------------------------

// The descriptor's position stays where it was, as pread and pwrite leave it.
int64_t vmi_read(int fd, void *p, size_t n) {
    return _read(fd, p, n > 0x40000000 ? 0x40000000u : (unsigned)n);
}

int vmi_seek(int fd, int64_t off) { return _lseeki64(fd, off, SEEK_SET) == off ? 0 : -1; }

bool vmi_holds_content(int fd) {
    vmi_fileinfo st;
    return vmi_fstat(fd, &st) == 0 && st.kind == VMI_FILE_REGULAR && st.size > 0;
}

int vmi_private_copy(const char *dir, char **path, char **name) {
    // A name in dir that the system removes on closing (Windows cannot open
    // a file by its descriptor's path once it has no name).
    *path = *name = nullptr;
    const size_t n = strlen(dir);
    char *made = static_cast<char *>(malloc(n + sizeof "\\plovik-XXXXXX"));
    if (!made) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(made, dir, n);
    size_t at = n;
    if (at > 0 && !vmi_is_separator(made[at - 1]))
        made[at++] = '\\';
    memcpy(made + at, "plovik-", 7);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        vmi_fresh_name(made + at + 7, attempt);
        made[at + 13] = '\0';
        // Removed by the system when its last handle closes, also when the
        // process is killed; others open it shared for removal.
        HANDLE h = open_path(made, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
        if (h != INVALID_HANDLE_VALUE) {
            const int fd = to_fd(h, _O_RDWR);
            if (fd < 0)
                break;
            *path = made;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    vmi_keep_errno keep;
    free(made);
    return -1;
}

namespace {

// One read or write at off that leaves the file's position where it was
// (Windows moves it even for a read at an offset).
template <class Io>
int64_t at_offset(int fd, int64_t off, Io &&io) {
    HANDLE h = handle_of(fd);
    LARGE_INTEGER zero = {}, was;
    if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) {
        set_errno();
        return -1;
    }
    OVERLAPPED o = {};
    o.Offset = (DWORD)((uint64_t)off & 0xFFFFFFFFu);
    o.OffsetHigh = (DWORD)((uint64_t)off >> 32);
    DWORD done = 0;
    const BOOL ok = io(h, &o, &done);
    const DWORD e = GetLastError();
    SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
    if (!ok) {
        if (e == ERROR_HANDLE_EOF)
            return 0;
        set_errno(e);
        return -1;
    }
    return done;
}

DWORD chunk(size_t n) { return n > (1u << 30) ? 1u << 30 : (DWORD)n; }

}  // namespace

int64_t vmi_pread(int fd, void *p, size_t n, int64_t off) {
    return at_offset(fd, off, [&](HANDLE h, OVERLAPPED *o, DWORD *got) { return ReadFile(h, p, chunk(n), got, o); });
}

int64_t vmi_pwrite(int fd, const void *p, size_t n, int64_t off) {
    return at_offset(fd, off, [&](HANDLE h, OVERLAPPED *o, DWORD *put) { return WriteFile(h, p, chunk(n), put, o); });
}

int64_t vmi_copy_range(int, int64_t *, int, size_t) {
    errno = ENOSYS;  // copied through the buffer
    return -1;
}

int vmi_truncate(int fd, int64_t size) {
    const int e = _chsize_s(fd, size);
    if (e == 0)
        return 0;
    errno = e;
    return -1;
}

int vmi_sync(int fd) {
    if (FlushFileBuffers(handle_of(fd)))
        return 0;
    set_errno();
    return -1;
}

void vmi_sync_folder_of(const char *) {
    // The rename was written through (MOVEFILE_WRITE_THROUGH).
}

void vmi_set_mtime(int fd, time_t t) {
    const uint64_t v = (uint64_t)((int64_t)t * 10000000LL + 116444736000000000LL);
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)(v & 0xFFFFFFFFu);
    ft.dwHighDateTime = (DWORD)(v >> 32);
    SetFileTime(handle_of(fd), nullptr, &ft, &ft);
}

void vmi_take_over(int, const vmi_fileinfo &) {
    // A new file gets the permissions its folder gives (see the README);
    // a read-only archive is refused before this.
}

void vmi_make_private(int) {
    // Files in a user's folders are that user's already.
}

// ---- space, time, terminal --------------------------------------------------------

int vmi_free_space(const char *folder, uint64_t *bytes) {
    std::wstring w;
    if (!system_path(folder, w))
        return -1;
    if (w.back() != L'\\')
        w += L'\\';
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExW(w.c_str(), &avail, nullptr, nullptr)) {
        set_errno();
        return -1;
    }
    *bytes = avail.QuadPart;
    return 0;
}

int vmi_free_space_fd(int fd, uint64_t *bytes) {
    std::wstring w;
    if (!final_path(handle_of(fd), w))
        return -1;
    const size_t slash = w.rfind(L'\\');
    if (slash == std::wstring::npos)
        return -1;
    w.resize(slash + 1);
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExW(w.c_str(), &avail, nullptr, nullptr)) {
        set_errno();
        return -1;
    }
    *bytes = avail.QuadPart;
    return 0;
}

struct tm *vmi_localtime(time_t t, struct tm *out) {
    // The C runtime keeps this result per thread.
    const struct tm *p = localtime(&t);
    if (!p)
        return nullptr;
    *out = *p;
    return out;
}

bool vmi_is_terminal(int fd) {
    DWORD mode;
    return GetConsoleMode(handle_of(fd), &mode) != 0;
}

void vmi_init_process(int *argc, char ***argv) {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    // UTF-8 on the console, and its escape sequences for the progress line.
    SetConsoleOutputCP(CP_UTF8);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        DWORD mode;
        if (GetConsoleMode(h, &mode))
            SetConsoleMode(h, mode | 0x0004 /* ENABLE_VIRTUAL_TERMINAL_PROCESSING */);
    }
    // The arguments as typed, in UTF-8 (the C runtime's are in the ANSI
    // code page, which cannot hold every name).  They live as long as the
    // process.
    int n = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide)
        return;
    char **args = static_cast<char **>(calloc((size_t)n + 1, sizeof *args));
    for (int i = 0; args && i < n; ++i)
        if (!(args[i] = narrow(wide[i]))) {
            args = nullptr;  // out of memory: the runtime's arguments stay
            break;
        }
    LocalFree(wide);
    if (args) {
        *argc = n;
        *argv = args;
    }
}

// ---- paths --------------------------------------------------------------------

bool vmi_program_name(int64_t pid, char *buf, size_t size) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid);
    if (!h)
        return false;
    wchar_t image[MAX_PATH + 1];
    DWORD n = MAX_PATH + 1;
    const bool ok = QueryFullProcessImageNameW(h, 0, image, &n) != 0;
    CloseHandle(h);
    if (!ok || size == 0)
        return false;
    const wchar_t *base = image;
    for (const wchar_t *p = image; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            base = p + 1;
    char *name = narrow(base);
    if (!name)
        return false;
    snprintf(buf, size, "%s", name);
    free(name);
    return true;
}

bool vmi_is_separator(char c) { return c == '/' || c == '\\'; }

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

size_t vmi_root_length(const char *path) {
    const size_t len = strlen(path);
    // "\\?\C:\", "\\?\UNC\server\share\", "\\server\share\"
    if (len >= 2 && vmi_is_separator(path[0]) && vmi_is_separator(path[1])) {
        size_t i = 2, pieces = 2;
        if (len >= 4 && (path[2] == '?' || path[2] == '.') && vmi_is_separator(path[3])) {
            i = 4;
            if (len >= 6 && is_letter(path[4]) && path[5] == ':')
                return len >= 7 && vmi_is_separator(path[6]) ? 7 : 6;
            if (strncmp(path + 4, "UNC", 3) == 0 && vmi_is_separator(path[7]))
                i = 8;
            else
                pieces = 1;
        }
        for (; pieces > 0 && i < len; --pieces) {
            while (i < len && !vmi_is_separator(path[i]))
                ++i;
            if (i < len)
                ++i;
        }
        return i;
    }
    if (len >= 2 && is_letter(path[0]) && path[1] == ':')
        return len >= 3 && vmi_is_separator(path[2]) ? 3 : 2;
    return len >= 1 && vmi_is_separator(path[0]) ? 1 : 0;
}

bool vmi_colon_in_path(const char *path, size_t i) {
    if (path[i] != ':')
        return false;
    if (i == 1 && is_letter(path[0]))
        return true;
    // "\\?\C:"
    return i == 5 && vmi_is_separator(path[0]) && vmi_is_separator(path[1]) && path[2] == '?' &&
           vmi_is_separator(path[3]) && is_letter(path[4]);
}

// ---- file states and the writer's lock -------------------------------------------

namespace {

// The writer's lock is one byte far beyond any file's end: Windows locks
// are mandatory for the bytes they cover, and readers must never wait.
constexpr DWORD kLockLow = 0xFFFFFFFEu, kLockHigh = 0x7FFFFFFFu;

bool try_lock(HANDLE h, DWORD &error) {
    OVERLAPPED o = {};
    o.Offset = kLockLow;
    o.OffsetHigh = kLockHigh;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o))
        return true;
    error = GetLastError();
    return false;
}

}  // namespace

bool vmi_same_state(const vmi_file_id &x, const vmi_file_id &y) {
    // A volume serial of 0 is unknown (Wine gives it for some handles, such
    // as that of a file just renamed): the file index then decides alone.
    const bool same_volume = x.device == y.device || x.device == 0 || y.device == 0;
    return same_volume && x.file == y.file && x.size == y.size && x.mtime_ns == y.mtime_ns &&
           x.fingerprint == y.fingerprint;
}

int vmi_identity(int fd, vmi_file_id &id, bool fingerprint) {
    BY_HANDLE_FILE_INFORMATION bi;
    if (!GetFileInformationByHandle(handle_of(fd), &bi)) {
        set_errno();
        return VMA_EREAD;
    }
    id.device = bi.dwVolumeSerialNumber;
    id.file = ((uint64_t)bi.nFileIndexHigh << 32) | bi.nFileIndexLow;
    id.size = ((uint64_t)bi.nFileSizeHigh << 32) | bi.nFileSizeLow;
    const int64_t t = (int64_t)(((uint64_t)bi.ftLastWriteTime.dwHighDateTime << 32) | bi.ftLastWriteTime.dwLowDateTime);
    id.mtime_ns = (t - 116444736000000000LL) * 100;
    id.links = bi.nNumberOfLinks;
    id.fingerprint = 0;
    if (!fingerprint)
        return VMA_OK;
    uint64_t h;
    if (!vmi_fingerprint(fd, (int64_t)id.size, h))
        return VMA_EREAD;
    id.fingerprint = h;
    return VMA_OK;
}

int vmi_identity_at(const char *path, vmi_file_id &id, bool fingerprint) {
    // A folder opens too: it is then another file than the archive read.
    HANDLE h = open_path(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE)
        return VMA_EOPENIN;
    const int fd = to_fd(h, _O_RDONLY);
    if (fd < 0)
        return VMA_EOPENIN;
    const int rc = vmi_identity(fd, id, fingerprint);
    vmi_keep_errno keep;
    _close(fd);
    return rc;
}

int vmi_lock(int fd, unsigned wait_ms, int64_t *holder) {
    if (holder)
        *holder = 0;  // Windows does not tell who holds a lock
    HANDLE h = handle_of(fd);
    const ULONGLONG end = GetTickCount64() + wait_ms;
    for (;;) {
        DWORD e = 0;
        if (try_lock(h, e))
            return VMA_OK;
        if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING)
            return VMA_OK;  // no locks here (a folder, a share without them)
        // Windows locks do not nest: one this descriptor holds already
        // counts as taken, as flock has it.
        OVERLAPPED o = {};
        o.Offset = kLockLow;
        o.OffsetHigh = kLockHigh;
        if (UnlockFileEx(h, 0, 1, 0, &o)) {
            try_lock(h, e);
            return VMA_OK;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        Sleep(end - now < 20 ? (DWORD)(end - now) : 20);
    }
    errno = EWOULDBLOCK;
    return VMA_ELOCKED;
}

void vmi_unlock(int fd) {
    vmi_keep_errno keep;
    OVERLAPPED o = {};
    o.Offset = kLockLow;
    o.OffsetHigh = kLockHigh;
    UnlockFileEx(handle_of(fd), 0, 1, 0, &o);
}

int vmi_open_folder(const char *path) {
    char *dir = folder_of(path, 0);
    if (!dir) {
        errno = ENOMEM;
        return -1;
    }
    HANDLE h = open_path(*dir ? dir : ".", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    vmi_keep_errno keep;
    free(dir);
    return h == INVALID_HANDLE_VALUE ? -1 : to_fd(h, _O_RDONLY);
}

void vmi_remove_stale(const char *dir) {
    vmi_keep_errno keep;
    struct Ctx {
        std::string dir;
    } ctx{*dir ? dir : ""};
    vmi_folder_names(*dir ? dir : ".", [](void *c, const char *name) -> int {
        if (!vmi_is_temp_name(name))
            return 0;
        const std::string path = static_cast<Ctx *>(c)->dir + name;
        // Never through a link; one marked for removal does not open.
        HANDLE h = open_path(path.c_str(), GENERIC_READ | DELETE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h == INVALID_HANDLE_VALUE)
            return 0;
        vmi_fileinfo st;
        DWORD e = 0;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        if (info_of(h, &st, false) && st.kind == VMI_FILE_REGULAR && unix_time(now) - st.mtime > 60 && try_lock(h, e))
            mark_for_removal(h, true);
        CloseHandle(h);
        return 0;
    }, &ctx);
}
