// Creating subfiles: vma_new, vma_add, the ASIS writer and the temporary file
// where added data waits until the next commit.
#include "source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

int vma_new(vma_archive *a, subfile **rec) {
    if (!a)
        return VMA_EBADARG;
    vmi_entry *e = vmi_append_entry(a);
    if (!e)
        return VMA_ENOMEM;
    vmi_set_active(a, e);
    if (rec)
        *rec = &e->rec;
    return VMA_OK;
}

namespace {

// Text when every byte of the first 1024 is a tab, line feed, carriage
// return or lies in 0x20..0x7F; an empty file is text.  The file is
// rewound.  0 or VMA_EREAD.
int detect_text(unsigned char *buf, FILE *host, bool *text) {
    size_t n = fread(buf, 1, VMI_DETECT_LIMIT, host);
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

// One ASIS record onto temp: its length, big-endian, then its bytes.
// 0 or VMA_EWRITE.
int put_record(FILE *temp, const unsigned char *rec, size_t n, uint64_t *written) {
    unsigned char len[2] = {(unsigned char)(n >> 8), (unsigned char)n};
    size_t w = fwrite(len, 1, 2, temp);
    if (w == 2 && n)
        w += fwrite(rec, 1, n, temp);
    *written += w;
    return w == n + 2 ? VMA_OK : VMA_EWRITE;
}

// ASIS writer.  V text: one record per line (the symbol source ends them);
// a line longer than lrecl fails with VMA_ELRECLZOS, after the records before
// it.  Everything else: the symbols cut into records of exactly lrecl bytes,
// the last one shorter.  A record of length 0 ends the data.  The record is
// collected in rec, which has room for VMI_OUT_AREA bytes.  0 or a code.
template <vmi_kind K>
int add_asis(vmi_source &src, FILE *temp, uint32_t record_length, unsigned char *rec, uint64_t *written) {
    // Setters keep lrecl within 1..65535; the bound keeps rec inside its area.
    const size_t lrecl = record_length < VMI_OUT_AREA ? record_length : VMI_OUT_AREA;
    size_t n = 0;
    int rc;
    for (;;) {
        int sym;
        if ((rc = vmi_next_symbol<K>(src, sym)) != VMA_OK)
            return rc;
        if (sym < 0)
            break;
        if (sym == 0) {
            if ((rc = put_record(temp, rec, n, written)) != VMA_OK)
                return rc;
            n = 0;
            continue;
        }
        if (n >= lrecl) {
            if (K == VMI_VTEXT)
                return VMA_ELRECLZOS;
            if ((rc = put_record(temp, rec, n, written)) != VMA_OK)
                return rc;
            n = 0;
        }
        rec[n++] = (unsigned char)(sym - 1);
    }
    if (n && (rc = put_record(temp, rec, n, written)) != VMA_OK)
        return rc;
    return put_record(temp, rec, 0, written);
}

}  // namespace

int vma_add(vma_archive *a, const char *path) {
    if (!a)
        return VMA_EBADARG;
    vmi_entry *e = a->active;
    if (!e)
        return VMA_ENOACTIVE;
    if (e->written || e->in_temp)
        return VMA_EBADARG;
    if (!path)
        return VMA_ENONAME;

    struct stat st;
    FILE *host = vmi_open_regular(path, &st);
    if (!host)
        return VMA_EOPENIN;

    // The read area is used for the host file from here on: whatever the
    // decoder had buffered there is gone.
    vmi_reader_drop(a->in);
    unsigned char *area = a->in.buf + VMI_PUSHBACK;
    bool text = a->mode == VMA_MODE_TEXT;
    if (a->mode == VMA_MODE_AUTO) {
        int rc = detect_text(area, host, &text);
        if (rc != VMA_OK) {
            fclose(host);
            return rc;
        }
    }
    subfile &r = e->rec;
    const bool asis = e->method_flags & VMI_FLAG_ASIS;

    // LZW stores binary V data as one record as long as the file; its length
    // must fit the header.  Refused before anything is written.
    if (!asis && !text && r.recfm == 'V' && (uint64_t)st.st_size > VMI_MAX_RECORD) {
        fclose(host);
        return VMA_ELRECLZOS;
    }

    if (!a->temp) {
        int rc = vmi_create_unique(a->path, ".", vmi_archive_perm(a), &a->temp_path, &a->temp);
        if (rc != VMA_OK) {
            a->temp = nullptr;
            a->temp_path = nullptr;
            fclose(host);
            return rc == VMA_EWRITE ? VMA_ENOMEM : rc;
        }
    }
    // A write error of an earlier add must not fail this one.
    clearerr(a->temp);
    off_t start = fseeko(a->temp, 0, SEEK_END) == 0 ? ftello(a->temp) : (off_t)-1;
    if (start < 0) {
        fclose(host);
        return VMA_EWRITE;
    }

    if (!asis && e->method_flags == VMI_FLAG_S2) {
        // S2 is only read; it is stored as LZW.
        strcpy(r.method, "LZW");
        e->method_flags = 0;
    }
    vmi_progress progress = vmi_progress_of(a->progress_fn, a->progress_ctx, (uint64_t)st.st_size);
    const vmi_kind kind = !text ? VMI_BINARY : r.recfm == 'F' ? VMI_FTEXT : VMI_VTEXT;
    vmi_source src = {host, area, a->a2e, &progress, kind, 0, 0, 0, 0, 0, false};
    uint64_t written = 0;
    int rc;
    if (asis)
        rc = vmi_with_kind(kind, [&](auto k) { return add_asis<decltype(k)::value>(src, a->temp, r.lrecl, a->outbuf, &written); });
    else
        rc = vmi_add_lzw(a, src, a->temp, r.recfm, &written);
    if (fflush(a->temp) != 0 && rc == VMA_OK)
        rc = VMA_EWRITE;

    e->data_offset = start;
    e->in_temp = 1;
    r.type = text ? VMA_TYPE_TEXT : VMA_TYPE_BINARY;
    // Binary input has no record ends: its one record is the whole file.
    uint64_t longest = kind == VMI_BINARY ? src.consumed() : src.longest;
    if (r.recfm == 'V' && (!asis || text))
        r.lrecl = (uint32_t)(longest > VMI_MAX_RECORD ? VMI_MAX_RECORD : longest);
    r.compressed = (int64_t)written;
    r.uncompressed = (int64_t)src.consumed();
    fclose(host);

    if (rc == VMA_OK) {
        e->complete = 1;
        a->dirty = 1;
        // A retention of this subfile must not take the new data back out
        // of the list of changes.
        if (a->retained == e)
            a->saved_dirty = 1;
    }
    return rc;
}
