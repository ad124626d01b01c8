// Extraction: the decoding routine every decoding shares, the ASIS method,
// vma_extract and vma_extract_to.
#include "record_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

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

    vmi_tally t = {0, VMA_TYPE_TEXT};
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
        e->rec.uncompressed = t.delivered;
    }
    return VMA_OK;
}

namespace {

// Give the host file the subfile's date and time as local time; failures
// are ignored, as the data is already safe.
void set_times(const char *path, const subfile &r) {
    struct tm tm = {};
    tm.tm_year = r.year - 1900;
    tm.tm_mon = r.month - 1;
    tm.tm_mday = r.day;
    tm.tm_hour = r.hour;
    tm.tm_min = r.minute;
    tm.tm_sec = r.second;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == (time_t)-1)
        return;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = t;
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path, ts, 0);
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

// The full decoding of the active subfile into out, reporting progress.
int extract_into(vma_archive *a, bool text, vmi_sink out) {
    vmi_entry *e = a->active;
    vmi_progress p = vmi_progress_of(a->progress_fn, a->progress_ctx, (uint64_t)e->rec.compressed);
    p.base = e->data_offset;
    vmi_run run = {e->in_temp ? a->temp : a->archive, out, text, false, &p};
    return vmi_extract(a, e, run);
}

int write_file(void *ctx, const void *data, size_t len) {
    return fwrite(data, 1, len, static_cast<FILE *>(ctx)) == len ? VMA_OK : VMA_EWRITE;
}

struct Callback {
    vma_write_fn fn;
    void *ctx;
};

int write_callback(void *ctx, const void *data, size_t len) {
    const Callback *c = static_cast<const Callback *>(ctx);
    return c->fn(c->ctx, data, len) ? VMA_ECANCEL : VMA_OK;
}

}  // namespace

int vma_extract(vma_archive *a, const char *path) {
    if (!a || !path)
        return VMA_EBADARG;
    bool text;
    int rc = prepare(a, &text);
    if (rc != VMA_OK)
        return rc;
    FILE *out = fopen(path, "wb");
    if (!out)
        return VMA_EOPENOUT;
    rc = extract_into(a, text, vmi_sink{write_file, out});
    // A write that fails only when the stream is flushed at its close (a full
    // disk, say) is still a failed extraction.
    if (fclose(out) != 0 && rc == VMA_OK)
        rc = VMA_EWRITE;
    if (rc == VMA_OK)
        set_times(path, a->active->rec);
    return rc;
}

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
