// Extraction: the decoding routine every decoding shares, the ASIS method,
// and vma_extract.
#include "record_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

bool vma_flush_out(vma_archive *a) {
    if (a->out_fill == 0)
        return true;
    size_t n = fwrite(a->outbuf, 1, a->out_fill, a->out);
    bool ok = n == a->out_fill;
    a->out_fill = 0;
    if (!ok)
        vma_fail(a, VMA_EWRITE);
    return ok;
}

namespace {

// ASIS: records of a 16-bit big-endian length and that many bytes; a zero
// length or the end of the input ends the data.
template <class W>
int decode_asis(vma_archive *a, W &w) {
    for (;;) {
        int hi = get(a);
        if (hi < 0) {
            if (a->rc == VMA_EREAD)
                return 0;
            break;
        }
        int lo = get(a);
        if (lo < 0)
            return vma_fail(a, a->rc == VMA_EREAD ? VMA_EREAD : VMA_ESHORT), 0;
        unsigned len = (unsigned)hi << 8 | (unsigned)lo;
        if (len == 0)
            break;
        for (unsigned i = 0; i < len; ++i) {
            int c = get(a);
            if (c < 0)
                return vma_fail(a, a->rc == VMA_EREAD ? VMA_EREAD : VMA_ESHORT), 0;
            // An end-of-data answer does not stop ASIS: it reads on to its
            // own end, so the scan finds the next header after it.
            if (w.data((unsigned)c) < 0)
                return 0;
        }
        if (a->recfm != 'F' && w.end() < 0)
            return 0;
    }
    return w.end() < 0 ? 0 : 1;
}

}  // namespace

int extract(vma_archive *a) {
    vma_entry *e = a->active;
    if (!vma_seek(a, e->data_offset)) {
        vma_fail(a, VMA_ESEEK);
        return 0;
    }
    a->recfm = e->rec.recfm;
    a->lrecl = e->rec.lrecl;
    a->consumed = 0;
    a->delivered = 0;
    a->f_count = 0;
    a->rec_ends = 0;
    a->rec_fill = 0;
    a->held = -1;
    a->detected = VMA_TYPE_TEXT;
    a->rc = VMA_OK;

    int ok;
    if (e->method_flags & VMA_FLAG_ASIS)
        ok = vma_with_writer(a, [a](auto &w) { return decode_asis(a, w); });
    else if (e->method_flags & VMA_FLAG_S2)
        ok = vma_decode_s2(a);
    else
        ok = vma_decode_lzw(a);
    if (!ok)
        return 0;
    a->rc = VMA_OK;
    if (e->rec.type == VMA_TYPE_UNKNOWN)
        e->rec.type = a->detected;
    if (!a->detect) {
        e->rec.compressed = a->consumed;
        e->rec.uncompressed = a->delivered;
    }
    return 1;
}

// Give the host file the subfile's date and time as local time; failures
// are ignored, as the data is already safe.
static void set_times(const char *path, const subfile &r) {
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

int vma_extract(vma_archive *a, const char *path) {
    if (!a)
        return VMA_EBADARG;
    if (!path)
        return vma_fail(a, VMA_EBADARG);
    if (!a->active)
        return vma_fail(a, VMA_ENOACTIVE);
    vma_entry *e = a->active;
    // A subfile without complete data (never added, or its add failed) has
    // nothing to decode.
    if (!e->complete)
        return vma_fail(a, VMA_EBADARG);
    a->rc = VMA_OK;
    a->cur = e->in_temp ? a->temp : a->archive;

    bool text = a->mode == VMA_MODE_TEXT;
    if (a->mode == VMA_MODE_AUTO) {
        if (e->rec.type == VMA_TYPE_UNKNOWN) {
            a->translate = 0;
            a->write_out = 0;
            a->detect = 1;
            int ok = extract(a);
            a->detect = 0;
            if (!ok)
                return a->rc;
        }
        text = e->rec.type == VMA_TYPE_TEXT;
    }

    a->write_out = 1;
    a->translate = text;
    a->rec_cap = (uint64_t)e->rec.lrecl + (e->rec.recfm == 'F' ? 0 : 4) + (text ? 1 : 0);
    a->out_fill = 0;
    a->out = fopen(path, "wb");
    if (!a->out) {
        a->write_out = a->translate = 0;
        return vma_fail(a, VMA_EOPENOUT);
    }
    int ok = extract(a);
    if (!vma_flush_out(a))
        ok = 0;
    // A write that fails only when the stream is flushed at its close (a full
    // disk, say) is still a failed extraction.
    if (fclose(a->out) != 0 && ok) {
        ok = 0;
        vma_fail(a, VMA_EWRITE);
    }
    a->out = nullptr;
    a->write_out = a->translate = 0;
    if (ok)
        set_times(path, e->rec);
    return a->rc;
}
