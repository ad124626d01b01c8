// The buffered byte reader every decoding and the scan read through.
#include "vma_private.h"

#include <cstring>

int vmi_refill(vmi_reader &r) {
    FILE *f = r.f;
    if (!f || r.at_end)
        return -1;
    // Read at an offset of the stream's file, never through the stream:
    // a stream that is only written then never turns to reading, which
    // costs the C library a seek and a read each time it turns back.  Its
    // writes are flushed before anything here reads them.  A short read is
    // no end: the next refill reads on, and only no bytes at all is one.
    const int64_t off = r.next;
    int64_t got;
    do
        got = vmi_pread(fileno(f), r.buf + VMI_PUSHBACK, VMI_READ_AREA, off);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        vmi_reader_drop(r);
        r.err = VMA_EREAD;
        return -1;
    }
    const size_t n = (size_t)got;
    r.at_end = n == 0;
    r.next = off + got;
    r.area_off = off;
    r.pos = VMI_PUSHBACK;
    r.end = VMI_PUSHBACK + n;
    if (n == 0)
        return -1;
    if (r.progress) {
        int rc = r.progress->report((uint64_t)(off + (int64_t)n - r.progress->base));
        if (rc != VMA_OK) {
            vmi_reader_drop(r);
            r.err = rc;
            return -1;
        }
    }
    return r.buf[r.pos++];
}

void vmi_pushback(vmi_reader &r, const unsigned char *bytes, size_t n) {
    // At most 29 header bytes come back, and they were the last bytes read,
    // so they fit in front of the read position.
    if (n > r.pos)
        n = r.pos;
    r.pos -= n;
    memcpy(r.buf + r.pos, bytes, n);
}

int vmi_seek(vmi_reader &r, FILE *f, int64_t off) {
    if (!f || off < 0)
        return VMA_ESEEK;
    r.err = VMA_OK;
    // The scan decodes each subfile right where it stands: its data is
    // usually in the read area already, so there is nothing to read again.
    if (r.f == f && off >= r.area_off && off <= r.area_off + (int64_t)(r.end - VMI_PUSHBACK)) {
        r.pos = VMI_PUSHBACK + (size_t)(off - r.area_off);
        return VMA_OK;
    }
    vmi_reader_drop(r);
    r.f = f;
    r.area_off = r.next = off;
    r.at_end = false;
    return VMA_OK;
}
