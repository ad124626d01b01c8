// Committing: write every listed subfile, a fresh header and its stored data
// copied unchanged, to a new file beside the archive, make it durable, and
// rename it over the archive in one step.  The archive path therefore always
// names either the complete old archive or the complete new one; until the
// rename nothing of the handle changes, so a failed commit can be repeated.
#include "vma_private.h"

#include <fcntl.h>
#include <unistd.h>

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

// n bytes onto m, counted in pos: 0 or VMA_EWRITE.
static int put(FILE *m, const void *p, size_t n, int64_t &pos) {
    size_t w = fwrite(p, 1, n, m);
    pos += (int64_t)w;
    return w == n ? VMA_OK : VMA_EWRITE;
}

// Bytes of stored data written for an entry.
static int64_t data_size(const vmi_entry *e) { return e->complete ? e->rec.compressed : (int64_t)empty_data(e); }

// Size of the new archive, for progress reports.
static uint64_t archive_size(const vma_archive *a) {
    int64_t pos = 0;
    for (const vmi_entry *e = a->first; e; e = e->next) {
        pos += (e->rec.lrecl <= 0xFFFF ? 38 : 50) + data_size(e);
        pos += (80 - pos % 80) % 80;
    }
    return (uint64_t)pos;
}

// Write the whole new archive to m.  Only new_offset of each entry is set;
// everything else stays as it is until the commit has succeeded.
static int write_archive(vma_archive *a, FILE *m, vmi_progress &progress) {
    static const unsigned char zeros[80] = {0};
    unsigned char *buf = a->in.buf + VMI_PUSHBACK;
    unsigned char hdr[50];
    int64_t pos = 0;
    for (vmi_entry *e = a->first; e; e = e->next) {
        FILE *src = nullptr;
        if (e->complete) {
            src = e->in_temp ? a->temp : a->archive;
            if (!src)
                return VMA_EREAD;
            clearerr(src);
            if (fseeko(src, (off_t)e->data_offset, SEEK_SET) != 0)
                return VMA_EREAD;
        }
        size_t hl = build_header(e, hdr);
        int rc = put(m, hdr, hl, pos);
        if (rc != VMA_OK)
            return rc;
        e->new_offset = pos;
        if (!src) {
            if ((rc = put(m, zeros, empty_data(e), pos)) != VMA_OK)
                return rc;
        } else {
            for (int64_t left = e->rec.compressed; left > 0;) {
                size_t n = left < (int64_t)VMI_READ_AREA ? (size_t)left : (size_t)VMI_READ_AREA;
                if (fread(buf, 1, n, src) != n)
                    return VMA_EREAD;  // a read error, or the data ends early
                if ((rc = put(m, buf, n, pos)) != VMA_OK)
                    return rc;
                left -= (int64_t)n;
                if ((rc = progress.report((uint64_t)pos)) != VMA_OK)
                    return rc;
            }
        }
        // Zeros up to the next multiple of 80, as on a card-image medium.
        if (pos % 80 && (rc = put(m, zeros, (size_t)(80 - pos % 80), pos)) != VMA_OK)
            return rc;
    }
    return VMA_OK;
}

// Make a rename in the folder of name durable.  Best effort: the rename has
// happened either way, and the new archive is complete on disk.
static void sync_dir(char *name) {
    char *slash = strrchr(name, '/');
    int fd;
    if (!slash) {
        fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (slash == name) {
        fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        *slash = '\0';
        fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        *slash = '/';
    }
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int vma_commit(vma_archive *a) {
    if (!a)
        return VMA_EBADARG;
    if (!a->dirty)
        return VMA_OK;

    char *mname = nullptr;
    FILE *m = nullptr;
    int rc = vmi_create_unique(a->path, ".merged.", vmi_archive_perm(a), &mname, &m);
    if (rc != VMA_OK)
        return rc;

    // The copy goes through the read area: the decoder must not trust it.
    vmi_reader_drop(a->in);
    vmi_progress progress = vmi_progress_of(a->progress_fn, a->progress_ctx, archive_size(a));
    rc = write_archive(a, m, progress);
    if (rc == VMA_OK && (fflush(m) != 0 || fsync(fileno(m)) != 0))
        rc = VMA_EWRITE;
    if (fclose(m) != 0 && rc == VMA_OK)
        rc = VMA_EWRITE;
    if (rc != VMA_OK) {
        unlink(mname);
        free(mname);
        if (a->archive)
            clearerr(a->archive);
        if (a->temp)
            clearerr(a->temp);
        return rc;
    }

    // One atomic step: the archive path names the old file or the new one.
    bool renamed = rename(mname, a->path) == 0;
    sync_dir(mname);

    // The new archive is complete: the handle now describes it.
    for (vmi_entry *e = a->first; e; e = e->next) {
        if (!e->complete) {
            e->rec.compressed = (int64_t)empty_data(e);
            e->rec.uncompressed = 0;
            e->complete = 1;
        }
        e->data_offset = e->new_offset;
        e->in_temp = 0;
        e->written = 1;
    }
    a->dirty = 0;
    if (a->temp) {
        fclose(a->temp);
        unlink(a->temp_path);
        a->temp = nullptr;
    }
    free(a->temp_path);
    a->temp_path = nullptr;
    if (a->archive)
        fclose(a->archive);
    a->archive = nullptr;

    if (renamed) {
        free(mname);
    } else {
        // The old archive stays untouched; the handle works with the new
        // one under the merged name until the caller renames it.
        free(a->path);
        a->path = mname;
    }
    a->archive = fopen(a->path, "rb");
    if (!a->archive)
        return VMA_EOPENIN;
    return renamed ? VMA_OK : VMA_ERENAME;
}
