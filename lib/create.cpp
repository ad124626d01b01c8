// Creating subfiles: vma_new, vma_add, the ASIS writer and the temporary file
// where added data waits until the next commit.
#include "vma_private.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// The symbol source and the LZW encoder (lzw_encode.cpp).
int getbyte(vma_archive *a, FILE *host, int *sym);
int add_lzw(vma_archive *a, FILE *host);

// The longest record the header can describe (its 32-bit record length).
static const uint64_t MAX_RECORD = 0xFFFFFFFFu;

int vma_new(vma_archive *a, subfile **rec) {
    if (!a)
        return VMA_EBADARG;
    vma_entry *e = vma_append_entry(a);
    if (!e)
        return vma_fail(a, VMA_ENOMEM);
    vma_set_active(a, e);
    if (rec)
        *rec = &e->rec;
    return vma_fail(a, VMA_OK);
}

// Text when every byte of the first 1024 is a tab, line feed, carriage
// return or lies in 0x20..0x7F; an empty file is text.  The file is
// rewound.  Returns 0 or 1 (read error).
static int detect_text(vma_archive *a, FILE *host, bool *text) {
    unsigned char *buf = a->inbuf + VMA_PUSHBACK;
    size_t n = fread(buf, 1, VMA_DETECT_LIMIT, host);
    if (ferror(host))
        return VMA_EREAD;
    *text = true;
    for (size_t i = 0; i < n; ++i) {
        unsigned c = buf[i];
        if (!(c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7F))) {
            *text = false;
            break;
        }
    }
    return fseeko(host, 0, SEEK_SET) == 0 ? VMA_OK : VMA_EREAD;
}

// One ASIS record: its length, big-endian, then its bytes.
static bool put_record(vma_archive *a, const unsigned char *rec, size_t n) {
    unsigned char len[2] = {(unsigned char)(n >> 8), (unsigned char)n};
    size_t w = fwrite(len, 1, 2, a->temp);
    if (w == 2 && n)
        w += fwrite(rec, 1, n, a->temp);
    a->add_written += w;
    return w == n + 2;
}

// ASIS writer.  V text: one record per line (the symbol source ends them);
// a line longer than lrecl fails with 18, after the records before it.
// Everything else: the symbols cut into records of exactly lrecl bytes, the
// last one shorter.  A record of length 0 ends the data.  The record is
// collected in the record writer's output area, which is idle while adding.
static int add_asis(vma_archive *a, FILE *host) {
    unsigned char *rec = a->outbuf;
    const bool lines = a->translate && a->recfm == 'V';
    // Setters keep lrecl within 1..65535; the bound keeps rec inside outbuf.
    const size_t lrecl = a->lrecl < VMA_OUT_AREA ? a->lrecl : VMA_OUT_AREA;
    size_t n = 0;
    for (;;) {
        int sym;
        int rc = getbyte(a, host, &sym);
        if (rc != VMA_OK)
            return rc;
        if (sym < 0)
            break;
        if (sym == 0) {
            if (!put_record(a, rec, n))
                return vma_fail(a, VMA_EWRITE);
            n = 0;
            continue;
        }
        if (n >= lrecl) {
            if (lines)
                return vma_fail(a, VMA_ELRECLZOS);
            if (!put_record(a, rec, n))
                return vma_fail(a, VMA_EWRITE);
            n = 0;
        }
        rec[n++] = (unsigned char)(sym - 1);
    }
    if (n && !put_record(a, rec, n))
        return vma_fail(a, VMA_EWRITE);
    if (!put_record(a, rec, 0))
        return vma_fail(a, VMA_EWRITE);
    return vma_fail(a, VMA_OK);
}

int vma_add(vma_archive *a, const char *path) {
    if (!a)
        return VMA_EBADARG;
    vma_entry *e = a->active;
    if (!e)
        return vma_fail(a, VMA_ENOACTIVE);
    if (e->written || e->in_temp)
        return vma_fail(a, VMA_EBADARG);
    if (!path)
        return vma_fail(a, VMA_ENONAME);

    struct stat st;
    FILE *host = vma_open_regular(path, &st);
    if (!host)
        return vma_fail(a, VMA_EOPENIN);

    // The read area is used for the host file from here on: whatever the
    // decoder had buffered there is gone.
    vma_drop_input(a);
    bool text = a->mode == VMA_MODE_TEXT;
    if (a->mode == VMA_MODE_AUTO) {
        int rc = detect_text(a, host, &text);
        if (rc != VMA_OK) {
            fclose(host);
            return vma_fail(a, rc);
        }
    }
    subfile &r = e->rec;
    const bool asis = e->method_flags & VMA_FLAG_ASIS;

    // LZW stores binary V data as one record as long as the file; its length
    // must fit the header.  Refused before anything is written.
    if (!asis && !text && r.recfm == 'V' && (uint64_t)st.st_size > MAX_RECORD) {
        fclose(host);
        return vma_fail(a, VMA_ELRECLZOS);
    }

    if (!a->temp) {
        int rc = vma_create_unique(a->path, ".", vma_archive_perm(a), &a->temp_path, &a->temp);
        if (rc != VMA_OK) {
            a->temp = nullptr;
            a->temp_path = nullptr;
            fclose(host);
            return vma_fail(a, rc == VMA_EWRITE ? VMA_ENOMEM : rc);
        }
    }
    // A write error of an earlier add must not fail this one.
    clearerr(a->temp);
    off_t start = fseeko(a->temp, 0, SEEK_END) == 0 ? ftello(a->temp) : (off_t)-1;
    if (start < 0) {
        fclose(host);
        return vma_fail(a, VMA_EWRITE);
    }

    a->translate = text;
    a->recfm = r.recfm;
    a->lrecl = r.lrecl;
    a->add_read = a->add_written = 0;
    a->cur_rec = a->longest = 0;
    a->pending_end = 0;
    a->held_half = -1;
    a->rc = VMA_OK;

    if (!asis && e->method_flags == VMA_FLAG_S2) {
        // S2 is only read; it is stored as LZW.
        strcpy(r.method, "LZW");
        e->method_flags = 0;
    }
    int rc = asis ? add_asis(a, host) : add_lzw(a, host);
    if (fflush(a->temp) != 0 && rc == VMA_OK)
        rc = VMA_EWRITE;

    e->data_offset = start;
    e->in_temp = 1;
    r.type = text ? VMA_TYPE_TEXT : VMA_TYPE_BINARY;
    if (r.recfm == 'V' && (!asis || text))
        r.lrecl = (uint32_t)(a->longest > MAX_RECORD ? MAX_RECORD : a->longest);
    r.compressed = (int64_t)a->add_written;
    r.uncompressed = (int64_t)(a->add_read - (a->in_end - a->in_pos));
    fclose(host);
    vma_drop_input(a);
    a->translate = 0;

    if (rc == VMA_OK) {
        e->complete = 1;
        a->dirty = 1;
        // A retention of this subfile must not take the new data back out
        // of the list of changes.
        if (a->retained == e)
            a->saved_dirty = 1;
    }
    return vma_fail(a, rc);
}
