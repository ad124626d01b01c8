// Committing: write every listed subfile, a fresh header and its stored data
// copied unchanged, to a new file beside the archive, make it durable, and
// rename it over the archive in one step.  The archive path therefore always
// names either the complete old archive or the complete new one; until the
// rename nothing of the handle changes, so a failed commit can be repeated.
#include "vma_private.h"

#include <cerrno>

#include <cstdlib>
#include <cstring>

// Two decimal digits, one per nibble.  Headers read from elsewhere may hold
// digits above 9 (0x1A reads as 20), which makes values up to 165 possible;
// those keep a high nibble of at most 15 so that they read back the same.
static unsigned char bcd(unsigned v) {
    unsigned hi = v / 10 > 15 ? 15 : v / 10;
    return (unsigned char)((hi << 4) | (v - 10 * hi));
}

// A name field: translated with the built-in table, padded with blanks.
static void put_name(unsigned char *dst, const char *s, size_t width) {
    size_t i = 0;
    for (; i < width && s[i]; ++i)
        dst[i] = vmi_a2e_tab[(unsigned char)s[i]];
    for (; i < width; ++i)
        dst[i] = 0x40;
}

// The marker and header of one subfile: 38 bytes, or 50 when the record
// length needs the extension's 32 bits.
static size_t build_header(const vmi_entry *e, unsigned char *h) {
    const subfile &r = e->rec;
    memcpy(h, vmi_hid, 8);
    h[8] = r.version;
    h[9] = r.release;
    put_name(h + 10, r.fn, 8);
    put_name(h + 18, r.ft, 8);
    put_name(h + 26, r.fm, 2);
    h[28] = (unsigned char)(r.lrecl >> 8);
    h[29] = (unsigned char)r.lrecl;
    uint8_t flags = e->method_flags;
    // Two year digits: 1900..1999 plain, later years with the 2000s flag.
    // Years 1900..1959 read back as 2000..2059; vma_setdate documents it.
    int y = r.year - 1900;
    if (y > 99) {
        y = r.year - 2000;
        flags |= VMI_FLAG_2000;
    }
    h[30] = bcd(y < 0 ? 0 : (unsigned)y);
    h[31] = bcd(r.month);
    h[32] = bcd(r.day);
    h[33] = bcd(r.hour);
    h[34] = bcd(r.minute);
    h[35] = bcd(r.second);
    h[36] = vmi_a2e_tab[(unsigned char)r.recfm];
    if (r.lrecl <= 0xFFFF) {
        h[37] = flags;
        return 38;
    }
    h[37] = flags | VMI_FLAG_EXT;
    h[38] = (unsigned char)(r.lrecl >> 24);
    h[39] = (unsigned char)(r.lrecl >> 16);
    h[40] = (unsigned char)(r.lrecl >> 8);
    h[41] = (unsigned char)r.lrecl;
    memset(h + 42, 0, 8);
    return 50;
}

// A subfile that never received complete data (vma_new without a
// successful vma_add) is written as a valid empty subfile of its method and
// record format, never with partial data: ASIS the end marker 00 00; LZW
// (and S2) the codes 0,0 for V and 0 for F.
static size_t empty_data(const vmi_entry *e) {
    if ((e->method_flags & VMI_FLAG_ASIS) || e->rec.recfm == 'F')
        return 2;
    return 3;
}

// Bytes of stored data written for an entry.
static int64_t data_size(const vmi_entry *e) { return e->complete ? e->rec.compressed : (int64_t)empty_data(e); }

// Size of the new archive, for progress reports.
static uint64_t archive_size(const vma_archive *a) {
    int64_t pos = 0;
    for (const vmi_entry *e = a->first; e; e = e->next) {
        pos += vmi_header_size(e->rec.lrecl) + data_size(e);
        pos += (80 - pos % 80) % 80;
    }
    return (uint64_t)pos;
}

namespace {

// The new archive on its way to its file descriptor: headers, padding and
// small pieces of data are collected in a buffer; large stored data is
// copied by the kernel straight from file to file (copy_file_range, which
// shares the blocks on file systems that can).
struct Writer {
    int fd;
    unsigned char *buf;  // VMI_READ_AREA bytes
    size_t n;            // bytes waiting in buf
    int64_t pos;         // bytes of the archive so far, those waiting included
    vmi_progress *progress;

    int flush() {
        int rc = vmi_write_all(fd, buf, n);
        n = 0;
        return rc != VMA_OK ? rc : progress->report((uint64_t)pos);
    }

    int put(const void *p, size_t len) {
        if (n + len > VMI_READ_AREA) {
            int rc = flush();
            if (rc != VMA_OK)
                return rc;
        }
        memcpy(buf + n, p, len);
        n += len;
        pos += (int64_t)len;
        return VMA_OK;
    }

    // len bytes of src from offset off on.
    int copy(int src, int64_t off, int64_t len) {
        if (len < (int64_t)VMI_READ_AREA) {
            // Small: through the buffer, saving the kernel calls.
            if (n + (size_t)len > VMI_READ_AREA) {
                int rc = flush();
                if (rc != VMA_OK)
                    return rc;
            }
            int rc = read_at(src, off, buf + n, (size_t)len);
            if (rc != VMA_OK)
                return rc;
            n += (size_t)len;
            pos += len;
            return VMA_OK;
        }
        int rc = flush();
        bool kernel = true;
        while (rc == VMA_OK && len > 0) {
            // Pieces of 256 KiB keep progress reports and cancelling going.
            // They end at multiples of 256 KiB of the source: where the data
            // keeps its offset (an unchanged start of the archive) the pieces
            // are whole blocks in both files, which a file system that can
            // shares rather than copies.
            const int64_t step = 256 << 10;
            size_t piece = (size_t)(len < step - off % step ? len : step - off % step);
            if (kernel) {
                int64_t in = off;
                int64_t c = vmi_copy_range(src, &in, fd, piece);
                if (c < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                        kernel = false;  // not between these two files: by hand
                        continue;
                    }
                    return errno == EIO ? VMA_EREAD : VMA_EWRITE;
                }
                if (c == 0)
                    return VMA_EREAD;  // the data ends early
                off += c;
                len -= c;
                pos += c;
                rc = progress->report((uint64_t)pos);
            } else {
                piece = piece < (size_t)VMI_READ_AREA ? piece : (size_t)VMI_READ_AREA;
                if ((rc = read_at(src, off, buf, piece)) != VMA_OK)
                    return rc;
                n = piece;
                off += (int64_t)piece;
                len -= (int64_t)piece;
                pos += (int64_t)piece;
                rc = flush();
            }
        }
        return rc;
    }

    // Exactly len bytes of src at off into p: 0 or VMA_EREAD (also when the
    // file ends first).
    static int read_at(int src, int64_t off, unsigned char *p, size_t len) {
        return vmi_pread_all(src, p, len, off) == (int64_t)len ? VMA_OK : VMA_EREAD;
    }
};

}  // namespace

// Write the whole new archive through w.  Only new_offset of each entry is
// set; everything else stays as it is until the commit has succeeded.
static int write_archive(vma_archive *a, Writer &w) {
    static const unsigned char zeros[80] = {0};
    unsigned char hdr[50];
    int rc;
    for (vmi_entry *e = a->first; e; e = e->next) {
        if ((rc = w.put(hdr, build_header(e, hdr))) != VMA_OK)
            return rc;
        e->new_offset = w.pos;
        if (!e->complete) {
            rc = w.put(zeros, empty_data(e));
        } else {
            FILE *src = e->in_temp ? a->temp : a->archive;
            rc = src ? w.copy(fileno(src), e->data_offset, e->rec.compressed) : VMA_EREAD;
        }
        if (rc != VMA_OK)
            return rc;
        // Zeros up to the next multiple of 80, as on a card-image medium.
        if (w.pos % 80 && (rc = w.put(zeros, (size_t)(80 - w.pos % 80))) != VMA_OK)
            return rc;
    }
    return w.flush();
}

// Whether the temporary file already is the new archive but for its headers:
// every subfile was added since the archive was read and its data lies
// where the new archive has it (vma_add leaves room for the headers and
// the padding), which *size receives the new archive's size.  Only an
// anonymous temporary file qualifies: it was made as the archive would be.
static bool temp_is_archive(const vma_archive *a, int64_t *size) {
    if (!a->temp || a->temp_path || !a->first)
        return false;
    int64_t pos = 0;
    for (const vmi_entry *e = a->first; e; e = e->next) {
        if (!e->in_temp || !e->complete)
            return false;
        pos += vmi_header_size(e->rec.lrecl);
        if (e->data_offset != pos)
            return false;
        pos += e->rec.compressed;
        pos += (80 - pos % 80) % 80;
    }
    *size = pos;
    return true;
}

// Write the headers into the room before each subfile's data and end the
// file after the last padding (whatever followed, from subfiles added and
// deleted again, goes; the padding reads as zeros, as nothing was ever
// written there).  The data itself is not touched, so after a failure the
// temporary file still serves.
static int complete_in_place(vma_archive *a, int fd, int64_t size, vmi_progress &progress) {
    unsigned char hdr[50];
    for (vmi_entry *e = a->first; e; e = e->next) {
        const size_t n = build_header(e, hdr);
        if (vmi_pwrite(fd, hdr, n, e->data_offset - (int64_t)n) != (int64_t)n)
            return VMA_EWRITE;
        e->new_offset = e->data_offset;
    }
    if (vmi_truncate(fd, size) != 0)
        return VMA_EWRITE;
    return progress.report((uint64_t)size);
}

// Whether the new archive copies subfiles from the archive file read.
static bool reads_archive(const vma_archive *a) {
    for (const vmi_entry *e = a->first; e; e = e->next)
        if (e->complete && !e->in_temp)
            return true;
    return false;
}

// The writer's lock for one commit of a handle that does not hold it: on
// the archive file read, or on the folder of a new one.  The descriptor
// locked (fd, and whether it is a folder of our own to close), or fd -1 when
// there is nothing to lock (the folder is missing: creating the file fails
// anyway).  0 or VMA_ELOCKED.
struct commit_lock {
    int fd = -1;
    bool folder = false;

    int take(vma_archive *a, const char *target) {
        if (a->archive) {
            const int rc = vmi_lock(fileno(a->archive), 0, nullptr);
            if (rc == VMA_OK)
                fd = fileno(a->archive);
            return rc;
        }
        const int dir = vmi_open_folder(target);
        if (dir < 0)
            return VMA_OK;
        const int rc = vmi_lock(dir, 0, nullptr);
        if (rc != VMA_OK) {
            vmi_close(dir);
            return rc;
        }
        fd = dir;
        folder = true;
        return VMA_OK;
    }
    void release() {
        if (fd >= 0) {
            if (folder)
                vmi_close(fd);
            else
                vmi_unlock(fd);
        }
        fd = -1;
    }
};

// Write the archive to path and go on with the new file.  path is the
// archive's own, or a new name for it (owned; it becomes the handle's path
// once the new file has it, and is freed otherwise).
static int commit_to(vma_archive *a, char *path, unsigned flags) {
    char *const new_name = path != a->path ? path : nullptr;
    // A symbolic link is written through: its target is replaced, and the
    // new file takes over the owner, group and mode of the old one.
    char *target = vmi_resolve(path);
    if (!target) {
        free(new_name);
        return VMA_ENOMEM;
    }
    vmi_fileinfo old;
    const int found = vmi_stat(target, &old, true) == 0 ? 0 : errno;
    const bool replacing = found == 0 && old.kind == VMI_FILE_REGULAR, absent = found == ENOENT;
    // Written only where it was read from, unchanged, unless the caller
    // says otherwise; and by one writer at a time.
    const bool check = !new_name && !(flags & VMA_COMMIT_CHANGED);
    commit_lock lock;
    int rc = VMA_OK;
    if (!new_name && !a->locked)
        rc = lock.take(a, target);
    if (rc == VMA_OK && check && !vmi_unchanged(a, target))
        rc = VMA_ECHANGED;
    // Subfiles are copied from the file read at the offsets the scan found:
    // a file written in place since then would give other bytes.
    if (rc == VMA_OK && a->archive && reads_archive(a)) {
        vmi_file_id now;
        if (vmi_identity(fileno(a->archive), now) != VMA_OK || !vmi_same_state(now, a->opened))
            rc = VMA_ECHANGED;
    }
    if (rc == VMA_OK && replacing && vmi_read_only(target, old))
        rc = VMA_EREADONLY;
    // Renaming over a file with other names leaves them the old archive:
    // refused rather than split.
    if (rc == VMA_OK && replacing && old.links > 1)
        rc = VMA_ELINKED;
    if (rc != VMA_OK) {
        lock.release();
        free(target);
        free(new_name);
        return rc;
    }
    if (a->temp && fflush(a->temp) != 0)
        rc = VMA_EWRITE;
    // A new archive of added subfiles only is its temporary file with the
    // headers written in: no second copy of the data.
    int64_t in_place_size = 0;
    // (Under its own name only: the temporary file lies beside it.)
    const bool in_place = rc == VMA_OK && absent && !new_name && temp_is_archive(a, &in_place_size);
    vmi_newfile m = {-1, nullptr};
    if (in_place) {
        m.fd = fileno(a->temp);
    } else if (rc == VMA_OK && (rc = vmi_newfile_create(m, target, replacing ? old.mode & 0777 : 0644, a)) != VMA_OK) {
        lock.release();
        free(target);
        free(new_name);
        return rc;
    }
    // The new file gets the old one's owner, group and mode where permitted.
    if (replacing)
        vmi_take_over(m.fd, old);

    // The copy goes through the read area: the decoder must not trust it.
    vmi_reader_drop(a->in);
    vmi_progress progress = vmi_progress_of(a->progress_fn, a->progress_ctx, archive_size(a));
    Writer w = {m.fd, a->in.buf + VMI_PUSHBACK, 0, 0, &progress};
    if (rc == VMA_OK)
        rc = in_place ? complete_in_place(a, m.fd, in_place_size, progress) : write_archive(a, w);
    if (rc == VMA_OK && vmi_sync(m.fd) != 0)
        rc = VMA_EWRITE;
    // The writer keeps the lock: the new file has it before anyone can open
    // it, and the old one's goes when it is closed.
    if (rc == VMA_OK && a->locked)
        vmi_lock(m.fd, 0, nullptr);
    // Writing took a while: once more just before the new file goes in, by
    // the file's status alone, so that the moment between this look and the
    // rename stays as short as can be.  (A program that ignores the lock
    // and puts a file in place within that moment is seen where the system
    // swaps names in one step; elsewhere it is not.)
    if (rc == VMA_OK && check && !vmi_unchanged(a, target, true))
        rc = VMA_ECHANGED;
    // One step puts it in place: the archive path names the old file or the
    // new one.  A new archive only goes where still nothing is.
    // Where the system cannot put a file in place of one that is open (Windows),
    // the old archive is closed first, and opened again (and locked again)
    // should that fail.
    const bool reopen = vmi_close_before_replace && rc == VMA_OK && replacing && a->archive;
    if (reopen) {
        if (lock.fd == fileno(a->archive))
            lock.fd = -1;  // its lock goes with it
        fclose(a->archive);
        a->archive = nullptr;
    }
    if (rc == VMA_OK) {
        rc = vmi_newfile_place(m, target, !(check && a->absent), check && !a->absent ? &a->opened : nullptr);
        if (rc == VMA_EEXIST)
            rc = VMA_ECHANGED;
    }
    if (reopen && rc != VMA_OK && (rc != VMA_ERENAME || !m.name)) {
        int orc;
        vmi_keep_errno keep;
        a->archive = vmi_open_regular(a->path, nullptr, &orc);
        if (a->archive && a->locked)
            vmi_lock(fileno(a->archive), 0, nullptr);
    }
    if (rc != VMA_OK && (rc != VMA_ERENAME || !m.name)) {
        if (rc == VMA_ERENAME)
            rc = VMA_EWRITE;  // it has no name at all: as if never written
        if (in_place) {
            free(m.name);  // the temporary file keeps the data for another try
            if (!a->locked)
                vmi_unlock(m.fd);
        } else {
            vmi_newfile_discard(m);
        }
        lock.release();
        free(target);
        free(new_name);
        if (a->archive)
            clearerr(a->archive);
        if (a->temp)
            clearerr(a->temp);
        return rc;
    }
    if (rc == VMA_OK)
        vmi_sync_folder_of(target);
    free(target);

    // The new archive is complete: the handle now describes it.
    vmi_file_id written;
    if (vmi_identity(m.fd, written) == VMA_OK) {
        a->opened = written;
        a->absent = 0;
    }
    if (a->locked) {
        // The lock is the new file's now.
        vmi_close(a->lock_folder);
        a->lock_folder = -1;
    } else if (rc != VMA_ERENAME) {
        // A hidden name's lock, taken while it was made.  (Left under that
        // name, the file keeps it: it is the handle's archive now.)
        vmi_unlock(m.fd);
    }
    lock.release();
    for (vmi_entry *e = a->first; e; e = e->next) {
        if (!e->complete) {
            e->rec.compressed = (int64_t)empty_data(e);
            e->rec.uncompressed = 0;
            e->data_bytes = e->line_ends = 0;
            e->complete = 1;
        }
        e->data_offset = e->new_offset;
        e->in_temp = 0;
        e->written = 1;
    }
    a->dirty = 0;
    a->stray = 0;
    a->stray_first = -1;
    if (a->archive)
        fclose(a->archive);
    a->archive = nullptr;
    if (in_place) {
        // The temporary file is the archive now.
        a->archive = a->temp;
        a->temp = nullptr;
    } else if (a->temp) {
        fclose(a->temp);
        if (a->temp_path)
            vmi_unlink(a->temp_path);
        a->temp = nullptr;
    }
    free(a->temp_path);
    a->temp_path = nullptr;
    if (rc == VMA_ERENAME) {
        // The old archive stays untouched; the handle works with the new
        // one under the hidden name until the caller renames it.
        free(a->path);
        a->path = m.name;
        free(new_name);
    } else if (new_name) {
        free(a->path);
        a->path = new_name;
    }
    // The handle reads the file it wrote, whatever its name.
    if (!in_place)
        a->archive = fdopen(m.fd, "rb");
    if (!a->archive) {
        vmi_close(m.fd);
        return VMA_EOPENIN;
    }
    return rc;
}

int vma_commit_flags(vma_archive *a, unsigned int flags) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    if (!a->dirty)
        return VMA_OK;
    return commit_to(a, a->path, flags);
}

int vma_commit(vma_archive *a) { return vma_commit_flags(a, 0); }

int vma_commit_as(vma_archive *a, const char *path) {
    if (!a || !path || !*path)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    char *name = strdup(path);
    return name ? commit_to(a, name, 0) : VMA_ENOMEM;
}
