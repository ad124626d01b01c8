// Creating subfiles: vma_new, vma_add, the ASIS writer and the temporary file
// where added data waits until the next commit.
#include "source.h"


#include <cstdlib>
#include <cstring>

int vma_new(vma_archive *a, subfile **rec) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    vmi_entry *e = vmi_append_entry(a);
    if (!e)
        return VMA_ENOMEM;
    vmi_set_active(a, e);
    if (rec)
        *rec = &e->rec;
    return VMA_OK;
}

namespace {

// The length of the valid UTF-8 sequence at p (n bytes available), 0 when
// it is invalid, or -1 when the bytes end inside a sequence that is valid so
// far.  Overlong forms, surrogates and code points above 10FFFF are
// invalid.
int utf8_length(const unsigned char *p, size_t n) {
    unsigned c = p[0];
    size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if (i >= n)
            return -1;
        unsigned b = p[i];
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80)
            return 0;
    }
    return (int)len;
}

// Text when every byte of the first 1024 is a tab, line feed, carriage
// return or lies in 0x20..0x7F or 0xA0..0xFF (ISO 8859-1 host text); for
// UTF-8 host text, bytes from 0x80 on must form valid UTF-8 instead (a
// sequence cut off at the end of the 1024 counts).  An empty file is text.
// The bytes are read at their offset: the stream stays at the start.  0 or
// VMA_EREAD.
int detect_text(unsigned char *buf, FILE *host, bool utf8, bool *text) {
    const int64_t got = vmi_pread_all(fileno(host), buf, VMI_DETECT_LIMIT, 0);
    if (got < 0)
        return VMA_EREAD;
    const size_t n = (size_t)got;
    *text = true;
    for (size_t i = 0; i < n && *text;) {
        unsigned c = buf[i];
        if (c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7F)) {
            ++i;
        } else if (!utf8 || c < 0x80) {
            // Control codes are binary in either encoding.
            *text = !utf8 && c >= 0xA0;
            ++i;
        } else {
            int len = utf8_length(buf + i, n - i);
            if (len < 0)
                break;
            *text = len > 0;
            i += (size_t)len;
        }
    }
    return VMA_OK;
}

}  // namespace

int vmi_source_refill_utf8(vmi_source &s) {
    const vmi_host &h = *s.utf8;
    for (;;) {
        memcpy(s.buf, s.carry, s.ncarry);
        size_t n = feof(s.host) ? 0 : fread(s.buf + s.ncarry, 1, VMI_READ_AREA - s.ncarry, s.host);
        if (ferror(s.host))
            return VMA_EREAD;
        s.raw += n;
        const bool eof = n == 0;
        const size_t avail = s.ncarry + n;
        s.ncarry = 0;
        // Each sequence becomes one byte, so the bytes are turned in place.
        size_t w = 0;
        for (size_t i = 0; i < avail;) {
            // Where ASCII is its own host byte, runs of it stay as they
            // are, 8 bytes at a time.
            if (h.ascii_same) {
                for (uint64_t v; i + 8 <= avail; i += 8, w += 8) {
                    memcpy(&v, s.buf + i, 8);
                    if (v & 0x8080808080808080u)
                        break;
                    memcpy(s.buf + w, &v, 8);
                }
                if (i == avail)
                    break;
            }
            unsigned c = s.buf[i];
            if (c < 0x80) {
                // ASCII, most of most text: one byte each, looked up directly.
                const int b = h.from_low[c];
                if (b < 0)
                    ++s.substituted;
                s.buf[w++] = (unsigned char)(b < 0 ? h.sub : b);
                ++i;
                continue;
            }
            int len = utf8_length(s.buf + i, avail - i);
            if (len < 0 && !eof) {
                s.ncarry = (unsigned)(avail - i);
                memcpy(s.carry, s.buf + i, s.ncarry);
                break;
            }
            int b = -1;
            if (len > 0) {
                uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
                for (int k = 1; k < len; ++k)
                    cp = cp << 6 | (s.buf[i + k] & 0x3Fu);
                b = vmi_host_byte(h, cp);
                i += (size_t)len;
            } else {
                ++i;  // a byte that starts no valid sequence
            }
            if (b < 0) {
                b = h.sub;
                ++s.substituted;
            }
            s.buf[w++] = (unsigned char)b;
        }
        s.pos = 0;
        s.end = w;
        s.read += w;
        if (w == 0 && !eof)
            continue;  // only the start of a sequence came
        return n && s.progress ? s.progress->report(s.raw) : VMA_OK;
    }
}

namespace {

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
// the last one shorter (F text: the source fills each line to lrecl).  A record of length 0 ends the data.  The record is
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

// The temporary file of added data, beside the archive (the file a
// symbolic link names) so that a commit copies within one file system.
// Nothing but the handle ever sees it: where the system allows, it has no
// name at all.  0, VMA_ENOMEM or VMA_EOPENTMP.
int open_temp(vma_archive *a) {
    char *target = vmi_resolve(a->path);
    if (!target)
        return VMA_ENOMEM;
    // An anonymous file may become the archive itself (see vma_commit), so
    // it is made as the archive would be; one with a name stays private.
    vmi_newfile f;
    int rc = vmi_newfile_create(f, target, 0644, a);
    free(target);
    if (rc != VMA_OK)
        return rc;
    if (f.name)
        vmi_make_private(f.fd);
    // Only written through the stream: reading goes by offset (vmi_refill),
    // and a stream that may read fills its buffer on every seek.
    a->temp = fdopen(f.fd, "wb");
    if (!a->temp) {
        vmi_newfile_discard(f);
        return VMA_ENOMEM;
    }
    a->temp_path = f.name;
    return VMA_OK;
}

}  // namespace

namespace {

// Where the temporary file's data ends, once its buffered writes are out:
// its size (asked of the system alone; seeking the stream to its end
// would read its last block back), or -1.
off_t temp_end(vma_archive *a) {
    vmi_fileinfo st;
    return fflush(a->temp) == 0 && vmi_fstat(fileno(a->temp), &st) == 0 ? (off_t)st.size : (off_t)-1;
}

// Stores the host file (at its start) into the active subfile e, as text or
// binary, with the subfile's method, record format and record length, after
// the data already in the temporary file (which ends at end, -1 unknown);
// fills in what describes the stored data.  *asis_size (if given) receives the bytes ASIS would store
// the same records in.  0 or a code.
int store(vma_archive *a, vmi_entry *e, FILE *host, const vmi_fileinfo &st, bool text, vmi_progress &progress,
          off_t end, uint64_t *asis_size) {
    subfile &r = e->rec;
    const bool utf8 = a->encoding == VMA_HOST_UTF8;
    unsigned char *area = a->in.buf + VMI_PUSHBACK;
    const bool asis = e->method_flags & VMI_FLAG_ASIS;
    // A write error of an earlier add must not fail this one.
    clearerr(a->temp);
    // The data goes where a new archive of the added subfiles alone would
    // hold it: after the previous data's padding to a multiple of 80 and
    // room for the header the record length is expected to need.  Such an
    // archive is then written without copying the data (see vma_commit).
    off_t start = end;
    if (start >= 0) {
        const uint64_t lrecl = r.recfm == 'V' && text ? 0 : r.recfm == 'V' && !asis ? st.size : r.lrecl;
        start += (80 - start % 80) % 80 + (off_t)vmi_header_size(lrecl);
        // LZW writes at offsets; ASIS writes through the stream.
        if (asis && fseeko(a->temp, start, SEEK_SET) != 0)
            start = -1;
    }
    if (start < 0)
        return VMA_EWRITE;

    const vmi_kind kind = !text ? VMI_BINARY : r.recfm == 'F' ? VMI_FTEXT : VMI_VTEXT;
    vmi_source src = {host, area, a->a2e, &progress, kind, 0, 0, 0, 0, 0, false};
    src.lrecl = r.lrecl;
    if (utf8 && text)
        src.utf8 = &a->host;
    uint64_t written = 0;
    int rc;
    if (asis)
        rc = vmi_with_kind(kind, [&](auto k) { return add_asis<decltype(k)::value>(src, a->temp, r.lrecl, a->outbuf, &written); });
    else
        rc = vmi_add_lzw(a, src, a->temp, start, r.recfm, &written);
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
    r.uncompressed = (int64_t)src.record_bytes();
    e->data_bytes = (int64_t)src.consumed();
    e->line_ends = 0;
    a->substituted = src.substituted;
    if (kind == VMI_VTEXT) {
        a->added.crs = src.crs;
        a->added.blanks = src.blanks;
        // No line end after the last line, or no line at all: text
        // extraction ends every line with one.
        a->added.unended = src.cur > 0 || src.consumed() == 0;
        a->added.padded = 0;
    } else if (kind == VMI_FTEXT) {
        a->added.crs = src.crs;
        a->added.blanks = 0;
        a->added.unended = src.unended;
        a->added.padded = src.padded;
    } else {
        a->added.crs = a->added.blanks = a->added.padded = 0;
        a->added.unended = 0;
    }
    if (asis_size) {
        // ASIS: two length bytes before each record and after the last.
        uint64_t records;
        if (kind == VMI_VTEXT) {
            records = src.vrecords + (src.cur ? 1 : 0);
        } else {
            const uint64_t lrecl = r.lrecl ? (r.lrecl < VMI_OUT_AREA ? r.lrecl : VMI_OUT_AREA) : 1;
            records = (src.record_bytes() + lrecl - 1) / lrecl;
        }
        *asis_size = src.record_bytes() + 2 * records + 2;
    }
    return rc;
}

}  // namespace

int vma_add(vma_archive *a, const char *path) { return vma_add_flags(a, path, 0); }

int vma_add_flags(vma_archive *a, const char *path, unsigned int flags) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    vmi_entry *e = a->active;
    if (!e)
        return VMA_ENOACTIVE;
    if (e->written || e->in_temp)
        return VMA_EBADARG;
    if (!path)
        return VMA_ENONAME;

    vmi_fileinfo st;
    int rc;
    FILE *host = vmi_open_regular(path, &st, &rc);
    if (!host)
        return rc;
    // The host file is read in large pieces straight into the handle's
    // area: a stream buffer would only add a copy, and the system call
    // that sizes it.
    setvbuf(host, nullptr, _IONBF, 0);
    a->substituted = 0;
    a->added = vma_addreport{};
    const bool utf8 = a->encoding == VMA_HOST_UTF8;

    // The read area is used for the host file from here on: whatever the
    // decoder had buffered there is gone.
    vmi_reader_drop(a->in);
    unsigned char *area = a->in.buf + VMI_PUSHBACK;
    bool text = a->mode == VMA_MODE_TEXT;
    if (a->mode == VMA_MODE_AUTO) {
        rc = detect_text(area, host, utf8, &text);
        if (rc != VMA_OK) {
            vmi_keep_errno keep;
            fclose(host);
            return rc;
        }
    }
    subfile &r = e->rec;

    // LZW stores binary V data as one record as long as the file; its length
    // must fit the header.  Refused before anything is written (ASIS, which
    // LZW may give way to, cuts records of the record length).
    if (!(e->method_flags & VMI_FLAG_ASIS) && !text && r.recfm == 'V' && st.size > VMI_MAX_RECORD) {
        fclose(host);
        return VMA_ELRECLZOS;
    }

    if (!a->temp && (rc = open_temp(a)) != VMA_OK) {
        vmi_keep_errno keep;
        fclose(host);
        return rc;
    }
    // Where the temporary file ends before this subfile, for storing it
    // again.  A helper holding no other subfile writes over the room of the
    // one it gave up: its file is never committed, and the room is there
    // already (asking for the file's size and cutting it back cost two
    // system calls per file).
    const off_t before = a->helper && a->first == e && a->last == e ? 0 : temp_end(a);

    if (!(e->method_flags & VMI_FLAG_ASIS) && e->method_flags == VMI_FLAG_S2) {
        // S2 is only read; it is stored as LZW.
        strcpy(r.method, "LZW");
        e->method_flags = 0;
    }
    const uint32_t lrecl = r.lrecl;
    const bool lzw = !(e->method_flags & VMI_FLAG_ASIS);
    vmi_progress progress = vmi_progress_of(a->progress_fn, a->progress_ctx, st.size);
    uint64_t asis_size = 0;
    rc = store(a, e, host, st, text, progress, before, &asis_size);
    if (rc == VMA_OK && lzw && (flags & VMA_ADD_SMALLER) && (uint64_t)r.compressed > asis_size) {
        // LZW made the data grow: it is stored again, ASIS, in place of the
        // LZW data.  The progress goes on where it was, never back.
        if (before < 0 || fflush(a->temp) != 0 || vmi_truncate(fileno(a->temp), before) != 0 ||
            fseeko(host, 0, SEEK_SET) != 0) {
            rc = VMA_EWRITE;
        } else {
            clearerr(host);
            e->method_flags = VMI_FLAG_ASIS;
            strcpy(r.method, "ASIS");
            r.lrecl = lrecl;
            a->added.asis = 1;
            rc = store(a, e, host, st, text, progress, before, nullptr);
        }
    }
    {
        vmi_keep_errno keep;
        fclose(host);
    }

    if (rc == VMA_OK) {
        // How reading in mode 0 will take the stored data: the reading
        // side's own test on the bytes as stored.  The record shows that
        // type, as it will after the archive is read again.
        a->added.stored = r.type;
        r.type = VMA_TYPE_UNKNOWN;
        const vmi_run detect = {a->temp, {nullptr, nullptr}, false, true, nullptr};
        rc = vmi_extract(a, e, detect);
        vmi_reader_drop(a->in);
        if (rc != VMA_OK)
            r.type = a->added.stored;
        a->added.read = r.type;
        a->added.substituted = a->substituted;
    }
    if (rc == VMA_OK) {
        e->complete = 1;
        a->dirty = 1;
        // A retention of this subfile must not take the new data back out
        // of the list of changes.
        if (a->retained == e)
            a->saved_dirty = 1;
    } else {
        a->added = vma_addreport{};
    }
    return rc;
}

int vma_lastadd(vma_archive *a, vma_addreport *report) {
    if (!a || !report)
        return VMA_EBADARG;
    *report = a->added;
    return VMA_OK;
}

int vma_helper(vma_archive *a, vma_archive **out) {
    if (!a || !out)
        return VMA_EBADARG;
    *out = nullptr;
    vma_archive *h = static_cast<vma_archive *>(calloc(1, sizeof(vma_archive)));
    if (!h)
        return VMA_ENOMEM;
    h->path = strdup(a->path);
    if (!h->path) {
        free(h);
        return VMA_ENOMEM;
    }
    // Everything that decides how a host file is encoded, as a has it.
    memcpy(h->a2e, a->a2e, sizeof h->a2e);
    memcpy(h->e2a, a->e2a, sizeof h->e2a);
    h->host = a->host;
    h->encoding = a->encoding;
    h->line_ends = a->line_ends;
    h->mode = a->mode;
    h->damage_offset = h->stray_first = -1;
    h->lock_folder = -1;
    h->absent = 1;
    h->helper = 1;
    vmi_reader_drop(h->in);
    *out = h;
    return VMA_OK;
}

int vma_sharetables(vma_archive *a, vma_archive *with) {
    if (!a || a == with)
        return VMA_EBADARG;
    a->shared_enc = with ? (with->shared_enc ? with->shared_enc : &with->lzw_enc) : nullptr;
    return VMA_OK;
}

int vma_adopt(vma_archive *a, vma_archive *from, subfile *rec, const vma_addreport *report) {
    if (!a || !from || !rec || a == from)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    vmi_entry *src = vmi_entry_of(rec);
    if (!src->in_temp || !src->complete || !from->temp)
        return VMA_EBADARG;
    if (fflush(from->temp) != 0)
        return VMA_EREAD;
    int rc;
    if (!a->temp && (rc = open_temp(a)) != VMA_OK)
        return rc;
    vmi_entry *e = vmi_append_entry(a);
    if (!e)
        return VMA_ENOMEM;
    // Where vma_add would have put it: after the padding of the data
    // before, with room for the header its record length needs.
    off_t start = temp_end(a);
    rc = start < 0 ? VMA_EWRITE : VMA_OK;
    if (rc == VMA_OK) {
        start += (80 - start % 80) % 80 + (off_t)vmi_header_size(src->rec.lrecl);
        // Bytes of the temporary files themselves; a's buffered writes are
        // flushed above and its stream seeks before its next use.
        int64_t at = src->data_offset, left = src->rec.compressed, to = start;
        unsigned char *buf = a->outbuf;
        while (rc == VMA_OK && left > 0) {
            const size_t n = left < (int64_t)VMI_OUT_AREA ? (size_t)left : (size_t)VMI_OUT_AREA;
            const int64_t got = vmi_pread(fileno(from->temp), buf, n, at);
            if (got <= 0)
                rc = VMA_EREAD;
            else if (vmi_pwrite(fileno(a->temp), buf, (size_t)got, to) != got)
                rc = VMA_EWRITE;
            at += got;
            to += got;
            left -= got;
        }
        // An empty subfile's room still counts: the next one comes after it.
        if (rc == VMA_OK && src->rec.compressed == 0 && vmi_truncate(fileno(a->temp), start) != 0)
            rc = VMA_EWRITE;
    }
    if (rc != VMA_OK) {
        vmi_keep_errno keep;
        vmi_delete_entry(a, e);
        return rc;
    }
    e->rec = src->rec;
    e->method_flags = src->method_flags;
    e->data_offset = start;
    e->in_temp = 1;
    e->complete = 1;
    e->data_bytes = src->data_bytes;
    e->line_ends = src->line_ends;
    vmi_set_active(a, e);
    a->added = report ? *report : vma_addreport{};
    a->substituted = a->added.substituted;
    a->dirty = 1;
    vmi_reader_drop(a->in);
    // The helper gives its copy up; its next subfile goes into the same
    // room.
    vmi_delete_entry(from, src);
    if (!from->first && !from->helper && fflush(from->temp) == 0)
        vmi_truncate(fileno(from->temp), 0);
    return VMA_OK;
}
