// Extraction: the decoding routine every decoding shares, the ASIS method,
// vma_extract and vma_extract_to.
#include "record_writer.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Pass over n bytes of in: 0, or VMA_ESHORT when the input ends first (the
// reader's own code when reading failed).  Whole buffers at a time.
int skip(vmi_reader &in, size_t n) {
    while (n > 0) {
        size_t k = in.end - in.pos < n ? in.end - in.pos : n;
        in.pos += k;
        n -= k;
        if (n > 0) {
            if (vmi_refill(in) < 0)
                return in.err ? in.err : VMA_ESHORT;
            --n;
        }
    }
    return VMA_OK;
}

// ASIS: records of a 16-bit big-endian length and that many bytes; a zero
// length or the end of the input ends the data.
template <class W>
int decode_asis(vmi_reader &in, bool fixed, W &w) {
    for (;;) {
        int hi = vmi_get(in);
        if (hi < 0) {
            if (in.err)
                return in.err;
            break;
        }
        int lo = vmi_get(in);
        if (lo < 0)
            return in.err ? in.err : VMA_ESHORT;
        unsigned len = (unsigned)hi << 8 | (unsigned)lo;
        if (len == 0)
            break;
        for (unsigned i = 0; i < len; ++i) {
            if constexpr (W::kCountOnly) {
                // The scan at open: once the content type is settled the
                // bytes only count.
                if (w.settled()) {
                    int rc = skip(in, len - i);
                    if (rc != VMA_OK)
                        return rc;
                    w.count(len - i, 0, 0, 0, false);
                    break;
                }
            }
            int c = vmi_get(in);
            if (c < 0)
                return in.err ? in.err : VMA_ESHORT;
            // An end-of-data answer does not stop ASIS: it reads on to its
            // own end, so the scan finds the next header after it.
            int rc = w.data((unsigned)c);
            if (rc > 0)
                return rc;
        }
        if (!fixed) {
            int rc = w.end();
            if (rc > 0)
                return rc;
        }
    }
    int rc = w.end();
    return rc > 0 ? rc : VMA_OK;
}

}  // namespace

int vmi_extract(vma_archive *a, vmi_entry *e, const vmi_run &run) {
    vmi_reader &in = a->in;
    if (vmi_seek(in, run.in, e->data_offset) != VMA_OK)
        return VMA_ESEEK;
    vmi_progress *outer = in.progress;
    in.progress = run.progress;

    vmi_tally t = {0, 0, VMA_TYPE_TEXT};
    int rc;
    if (e->method_flags & VMI_FLAG_ASIS) {
        const bool fixed = e->rec.recfm == 'F';
        rc = vmi_with_writer(a, e, run, t, [&](auto &w) { return decode_asis(in, fixed, w); });
    } else if (e->method_flags & VMI_FLAG_S2) {
        rc = vmi_decode_s2(a, e, run, t);
    } else {
        rc = vmi_decode_lzw(a, e, run, t);
    }
    int64_t consumed = vmi_tell(in) - e->data_offset;
    in.progress = outer;
    if (rc != VMA_OK)
        return rc;
    if (e->rec.type == VMA_TYPE_UNKNOWN)
        e->rec.type = t.detected;
    if (!run.detect) {
        e->rec.compressed = consumed;
        // F records are cut by length: a line feed between every two.
        const int64_t lrecl = e->rec.lrecl ? (int64_t)e->rec.lrecl : 1;
        const bool fixed = e->rec.recfm == 'F';
        int64_t data = t.delivered - (run.translate ? t.v_ends : 0);
        if (run.translate && fixed && data > 0)
            data -= (data - 1) / (lrecl + 1);
        // The records' bytes, whichever way they were decoded: the figure
        // stays what the scan found however the subfile is viewed later.
        e->rec.uncompressed = data;
        e->data_bytes = data;
        e->line_ends = fixed ? (data > 0 ? (data - 1) / lrecl : 0) : t.v_ends;
        e->measured = 1;
    }
    return VMA_OK;
}

namespace {

// The subfile's date and time as local time; -1 when there is none.
time_t stamp(const subfile &r) {
    struct tm tm = {};
    tm.tm_year = r.year - 1900;
    tm.tm_mon = r.month - 1;
    tm.tm_mday = r.day;
    tm.tm_hour = r.hour;
    tm.tm_min = r.minute;
    tm.tm_sec = r.second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// The checks both extractions start with, then the choice of text or
// binary; in automatic mode a subfile of unknown type first gets its
// detection pass.  0 or a code.
int prepare(vma_archive *a, bool *text) {
    vmi_entry *e = a->active;
    if (!e)
        return VMA_ENOACTIVE;
    // A subfile without complete data (never added, or its add failed) has
    // nothing to decode.
    if (!e->complete)
        return VMA_EBADARG;
    *text = a->mode == VMA_MODE_TEXT;
    if (a->mode == VMA_MODE_AUTO) {
        if (e->rec.type == VMA_TYPE_UNKNOWN) {
            vmi_run detect = {e->in_temp ? a->temp : a->archive, {nullptr, nullptr}, false, true, nullptr};
            int rc = vmi_extract(a, e, detect);
            if (rc != VMA_OK)
                return rc;
        }
        *text = e->rec.type == VMA_TYPE_TEXT;
    }
    return VMA_OK;
}

// Text on its way out as UTF-8: each host byte becomes its character's
// UTF-8 sequence, handed on in pieces.
struct Utf8Out {
    vmi_sink next;
    const vmi_host *host;
    uint64_t substituted;
    bool ascii_same;  // every byte below 80 is its own character: passed on as it is
};

// The bytes from p on below 80, up to end, 32 and then eight at a time.
const unsigned char *ascii_run(const unsigned char *p, const unsigned char *end) {
    for (; end - p >= 32; p += 32) {
        uint64_t w[4];
        memcpy(w, p, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080u)
            break;
    }
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        if (w & 0x8080808080808080u)
            break;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

int write_utf8(void *ctx, const void *data, size_t len) {
    Utf8Out &u = *static_cast<Utf8Out *>(ctx);
    unsigned char buf[16384];
    size_t n = 0;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < len; ++i) {
        if (u.ascii_same && p[i] < 0x80) {
            // ASCII is the same in UTF-8: handed on without copying.
            const size_t run = (size_t)(ascii_run(p + i, p + len) - (p + i));
            if (run >= 64 || n + run > sizeof buf) {
                int rc = n ? u.next.fn(u.next.ctx, buf, n) : VMA_OK;
                if (rc == VMA_OK)
                    rc = u.next.fn(u.next.ctx, p + i, run);
                if (rc != VMA_OK)
                    return rc;
                n = 0;
            } else {
                memcpy(buf + n, p + i, run);
                n += run;
            }
            i += run - 1;
            continue;
        }
        if (n + 4 > sizeof buf) {
            int rc = u.next.fn(u.next.ctx, buf, n);
            if (rc != VMA_OK)
                return rc;
            n = 0;
        }
        uint32_t c = u.host->to_cp[p[i]];
        if (c == 0xFFFD)
            ++u.substituted;
        if (c < 0x80) {
            buf[n++] = (unsigned char)c;
        } else if (c < 0x800) {
            buf[n++] = (unsigned char)(0xC0 | c >> 6);
            buf[n++] = (unsigned char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            buf[n++] = (unsigned char)(0xE0 | c >> 12);
            buf[n++] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
            buf[n++] = (unsigned char)(0x80 | (c & 0x3F));
        } else {
            buf[n++] = (unsigned char)(0xF0 | c >> 18);
            buf[n++] = (unsigned char)(0x80 | (c >> 12 & 0x3F));
            buf[n++] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
            buf[n++] = (unsigned char)(0x80 | (c & 0x3F));
        }
    }
    return n ? u.next.fn(u.next.ctx, buf, n) : VMA_OK;
}

// Text with CR LF line ends: a CR before every LF, the rest as it comes.
int write_crlf(void *ctx, const void *data, size_t len) {
    const vmi_sink &next = *static_cast<const vmi_sink *>(ctx);
    const unsigned char *p = static_cast<const unsigned char *>(data), *end = p + len;
    static const unsigned char crlf[2] = {0x0D, 0x0A};
    while (p < end) {
        const unsigned char *lf = static_cast<const unsigned char *>(memchr(p, 0x0A, (size_t)(end - p)));
        const unsigned char *stop = lf ? lf : end;
        int rc = stop > p ? next.fn(next.ctx, p, (size_t)(stop - p)) : VMA_OK;
        if (rc == VMA_OK && lf)
            rc = next.fn(next.ctx, crlf, 2);
        if (rc != VMA_OK)
            return rc;
        p = lf ? lf + 1 : end;
    }
    return VMA_OK;
}

// The full decoding of the active subfile into out, reporting progress;
// UTF-8 text goes through the converter, and CR LF text through its own.
int extract_into(vma_archive *a, bool text, vmi_sink out) {
    vmi_entry *e = a->active;
    vmi_progress p = vmi_progress_of(a->progress_fn, a->progress_ctx, (uint64_t)e->rec.compressed);
    p.base = e->data_offset;
    const vmi_sink lines = out;
    if (text && a->line_ends == VMA_LINES_CRLF)
        out = vmi_sink{write_crlf, const_cast<vmi_sink *>(&lines)};
    Utf8Out u = {out, &a->host, 0, true};
    for (unsigned c = 0; c < 0x80; ++c)
        u.ascii_same = u.ascii_same && a->host.to_cp[c] == c;
    if (text && a->encoding == VMA_HOST_UTF8)
        out = vmi_sink{write_utf8, &u};
    vmi_run run = {e->in_temp ? a->temp : a->archive, out, text, false, &p};
    int rc = vmi_extract(a, e, run);
    a->substituted = u.substituted;
    return rc;
}

// Bytes the extraction of the active subfile delivers at least, once
// prepare has chosen text or binary.
uint64_t output_size(const vma_archive *a, const vmi_entry *e, bool text) {
    const uint64_t ends = text ? (uint64_t)e->line_ends * (a->line_ends == VMA_LINES_CRLF ? 2 : 1) : 0;
    return (uint64_t)e->data_bytes + ends;
}

int write_fd(void *ctx, const void *data, size_t len) {
    return vmi_write_all(*static_cast<const int *>(ctx), data, len);
}

struct Callback {
    vma_write_fn fn;
    void *ctx;
};

int write_callback(void *ctx, const void *data, size_t len) {
    const Callback *c = static_cast<const Callback *>(ctx);
    return c->fn(c->ctx, data, len) ? VMA_ECANCEL : VMA_OK;
}

// What is at path may be replaced by an extracted file: a regular file
// or a symbolic link (the link itself is replaced, never its target), but
// never the archive (its stream archive, or the file archive_info tells of
// when given).  0 or a code.
int check_output(const char *path, unsigned flags, FILE *archive, const vmi_fileinfo *archive_info) {
    vmi_fileinfo st;
    if (vmi_stat(path, &st, false) != 0)
        return errno == ENOENT ? VMA_OK : VMA_EOPENOUT;
    if (st.kind == VMI_FILE_FOLDER) {
        errno = EISDIR;  // as opening a folder for writing says
        return VMA_EOPENOUT;
    }
    if (st.kind != VMI_FILE_REGULAR && st.kind != VMI_FILE_LINK)
        return VMA_ENOTREG;
    vmi_fileinfo arc;
    if (!archive_info && archive && vmi_fstat(fileno(archive), &arc) == 0)
        archive_info = &arc;
    if (archive_info && vmi_same_file(*archive_info, st))
        return VMA_ESELF;
    return flags & VMA_EXTRACT_REPLACE ? VMA_OK : VMA_EEXIST;
}

// Room for size more bytes on the file system of fd (what the system
// reserves for root counts for root).  Nothing is asked for a size not
// known (0), which every file system has room for.
bool room_for(int fd, uint64_t size) {
    uint64_t free;
    if (size == 0 || vmi_free_space_fd(fd, &free) != 0)
        return true;  // nothing known: the writes will tell
    return size <= free;
}

// The end of a host file whose bytes are all written: dated with rec's
// date through the descriptor (no path is followed), then named path.
int finish_file(vmi_newfile &out, const char *path, unsigned flags, const subfile &rec) {
    time_t t = stamp(rec);
    if (t != (time_t)-1)
        vmi_set_mtime(out.fd, t);
    int rc = vmi_newfile_place(out, path, flags & VMA_EXTRACT_REPLACE);
    return rc == VMA_ERENAME ? VMA_EOPENOUT : rc;
}

}  // namespace

int vma_extract_file(vma_archive *a, const char *path, unsigned int flags) {
    if (!a || !path)
        return VMA_EBADARG;
    bool text;
    int rc = prepare(a, &text);
    if (rc != VMA_OK)
        return rc;
    if ((rc = check_output(path, flags, a->archive, nullptr)) != VMA_OK)
        return rc;
    // The file is written without a name and named once it is complete:
    // a failure leaves nothing, and a file replaced stays whole until then.
    vmi_newfile out;
    if ((rc = vmi_newfile_create(out, path, 0666, a)) != VMA_OK)
        return rc == VMA_EOPENTMP ? VMA_EOPENOUT : rc;
    if (!room_for(out.fd, output_size(a, a->active, text))) {
        vmi_newfile_discard(out);
        return VMA_ENOSPACE;
    }
    rc = extract_into(a, text, vmi_sink{write_fd, &out.fd});
    if (rc == VMA_OK)
        rc = finish_file(out, path, flags, a->active->rec);
    vmi_newfile_discard(out);
    return rc;
}

// A maker of host files apart from any decoding: what it needs of the
// archive handle is copied when it is made, so that it shares nothing with
// the handle afterwards.
struct vma_hostfile {
    vmi_maker maker;
    bool has_archive;
    vmi_fileinfo archive;  // the archive file, never replaced
    vmi_newfile out;       // fd -1: no file begun
    char *path;            // of the file begun (owned)
    unsigned flags;
};

int vma_hostfile_new(vma_archive *a, vma_hostfile **out) {
    if (!out)
        return VMA_EBADARG;
    *out = nullptr;
    if (!a)
        return VMA_EBADARG;
    vma_hostfile *f = static_cast<vma_hostfile *>(calloc(1, sizeof(vma_hostfile)));
    if (!f)
        return VMA_ENOMEM;
    f->out.fd = -1;
    f->has_archive = a->archive && vmi_fstat(fileno(a->archive), &f->archive) == 0;
    *out = f;
    return VMA_OK;
}

int vma_hostfile_begin(vma_hostfile *f, const char *path, unsigned int flags) {
    if (!f || !path || f->out.fd >= 0)
        return VMA_EBADARG;
    int rc = check_output(path, flags, nullptr, f->has_archive ? &f->archive : nullptr);
    if (rc != VMA_OK)
        return rc;
    if (!(f->path = strdup(path)))
        return VMA_ENOMEM;
    if ((rc = vmi_newfile_make(f->out, path, 0666, &f->maker)) != VMA_OK) {
        vmi_keep_errno keep;
        free(f->path);
        f->path = nullptr;
        return rc == VMA_EOPENTMP ? VMA_EOPENOUT : rc;
    }
    f->flags = flags;
    return VMA_OK;
}

int vma_hostfile_write(vma_hostfile *f, const void *data, size_t len) {
    if (!f || f->out.fd < 0 || (!data && len))
        return VMA_EBADARG;
    return len ? vmi_write_all(f->out.fd, data, len) : VMA_OK;
}

int vma_hostfile_end(vma_hostfile *f, const subfile *rec) {
    if (!f || f->out.fd < 0)
        return VMA_EBADARG;
    const int rc = rec ? finish_file(f->out, f->path, f->flags, *rec) : VMA_OK;
    vmi_newfile_discard(f->out);
    free(f->path);
    f->path = nullptr;
    return rc;
}

void vma_hostfile_free(vma_hostfile *f) {
    if (!f)
        return;
    if (f->out.fd >= 0)
        vma_hostfile_end(f, nullptr);
    free(f->maker.cleaned);
    free(f);
}

int vma_extract(vma_archive *a, const char *path) { return vma_extract_file(a, path, VMA_EXTRACT_REPLACE); }

int vma_extract_to(vma_archive *a, vma_write_fn fn, void *ctx) {
    if (!a || !fn)
        return VMA_EBADARG;
    bool text;
    int rc = prepare(a, &text);
    if (rc != VMA_OK)
        return rc;
    Callback c = {fn, ctx};
    return extract_into(a, text, vmi_sink{write_callback, &c});
}

int vma_extractsize(vma_archive *a, uint64_t *bytes) {
    if (!a || !bytes)
        return VMA_EBADARG;
    const vmi_entry *e = a->active;
    if (!e)
        return VMA_ENOACTIVE;
    bool text = a->mode == VMA_MODE_TEXT || (a->mode == VMA_MODE_AUTO && e->rec.type == VMA_TYPE_TEXT);
    *bytes = e->complete ? output_size(a, e, text) : 0;
    return VMA_OK;
}
