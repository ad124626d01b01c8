// The buffered byte reader every decoding and the scan read through.
#include "vma_private.h"

#include <cstring>

int vmi_refill(vmi_reader &r) {
    FILE *f = r.f;
    if (!f || feof(f))
        return -1;
    off_t off = ftello(f);
    size_t n = fread(r.buf + VMI_PUSHBACK, 1, VMI_READ_AREA, f);
    if (ferror(f) || off < 0) {
        vmi_reader_drop(r);
        r.err = VMA_EREAD;
        return -1;
    }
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
    clearerr(f);
    if (fseeko(f, (off_t)off, SEEK_SET) != 0)
        return VMA_ESEEK;
    r.f = f;
    r.area_off = off;
    return VMA_OK;
}
