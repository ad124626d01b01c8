// The scan that finds every subfile of an archive.  The file has no directory and no lengths: a header is recognised
// by its marker and the plausibility of the bytes after it, and a subfile's
// data ends where its own encoding says.
#include "vma_private.h"

#include <cstring>

// Header bytes are classified as ISO 8859-1 characters, whatever the
// process's locale, so an archive lists the same everywhere.
static bool latin1_print(unsigned c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

static bool latin1_alpha(unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

static unsigned bcd(unsigned b) { return (b >> 4) * 10 + (b & 0x0F); }

namespace {

enum HeaderResult { HDR_OK, HDR_BAD, HDR_END };

// Reads and checks the header bytes after the version byte into h (h[0] is
// the release byte, h[29] the flags, h[30..41] the extension).
HeaderResult read_header(vmi_reader &in, unsigned char *h, size_t *n) {
    *n = 0;
    for (size_t i = 0; i < 29; ++i) {
        int b = vmi_get(in);
        if (b < 0)
            return HDR_END;
        h[(*n)++] = (unsigned char)b;
        unsigned t = vmi_e2a_tab[b];
        bool ok = true;
        if (i == 0)
            ok = b <= 2;                                   // release
        else if (i <= 16)
            ok = latin1_print(t);                          // file name, file type
        else if (i == 17)
            ok = latin1_alpha(t);                          // mode letter
        else if (i == 18)
            ok = t >= '0' && t <= '9';                     // mode digit
        else if (i == 22)
            ok = bcd(b) >= 1 && bcd(b) <= 12;              // month
        else if (i == 23)
            ok = bcd(b) >= 1 && bcd(b) <= 31;              // day
        else if (i == 24)
            ok = bcd(b) <= 23;                             // hour
        else if (i == 25 || i == 26)
            ok = bcd(b) <= 59;                             // minute, second
        else if (i == 27)
            ok = b == 0xC6 || b == 0xE5;                   // record format
        else if (i == 28)
            ok = (b & ~VMI_FLAG_ALLOWED) == 0;             // flags
        if (!ok)
            return HDR_BAD;
    }
    if (h[28] & VMI_FLAG_EXT) {
        for (size_t i = 0; i < 12; ++i) {
            int b = vmi_get(in);
            if (b < 0)
                return HDR_END;
            h[(*n)++] = (unsigned char)b;
        }
    }
    return HDR_OK;
}

// Copies a blank-padded EBCDIC name up to its first blank.
void copy_name(char *dst, const unsigned char *src, size_t len) {
    size_t i = 0;
    for (; i < len; ++i) {
        unsigned char t = vmi_e2a_tab[src[i]];
        if (t == ' ')
            break;
        dst[i] = (char)t;
    }
    dst[i] = '\0';
}

void fill_record(vmi_entry *e, const unsigned char *h) {
    subfile &r = e->rec;
    r.version = 1;
    r.release = h[0];
    copy_name(r.fn, h + 1, 8);
    copy_name(r.ft, h + 9, 8);
    r.fm[0] = (char)vmi_e2a_tab[h[17]];
    r.fm[1] = (char)vmi_e2a_tab[h[18]];
    r.fm[2] = '\0';
    uint8_t flags = h[28];
    r.lrecl = (uint32_t)h[19] << 8 | h[20];
    if (flags & VMI_FLAG_EXT)
        r.lrecl = (uint32_t)h[29] << 24 | (uint32_t)h[30] << 16 | (uint32_t)h[31] << 8 | h[32];
    int year = 1900 + (int)bcd(h[21]) + ((flags & VMI_FLAG_2000) ? 100 : 0);
    if (year < 1960)
        year += 100;
    r.year = year;
    r.month = (uint8_t)bcd(h[22]);
    r.day = (uint8_t)bcd(h[23]);
    r.hour = (uint8_t)bcd(h[24]);
    r.minute = (uint8_t)bcd(h[25]);
    r.second = (uint8_t)bcd(h[26]);
    r.recfm = (char)vmi_e2a_tab[h[27]];
    e->method_flags = flags & (VMI_FLAG_ASIS | VMI_FLAG_S2);
    if (flags & VMI_FLAG_ASIS) {
        e->method_flags = VMI_FLAG_ASIS;
        strcpy(r.method, "ASIS");
    } else if (flags & VMI_FLAG_S2) {
        strcpy(r.method, "S2");
    } else {
        strcpy(r.method, "LZW");
    }
}

}  // namespace

// Padding between subfiles: zeros, or EBCDIC blanks.
static bool padding(int b) { return b == 0x00 || b == 0x40; }

// Bytes of the marker that are not padding: a marker that starts a subfile
// is taken back out of the count of unrecognised bytes.
static unsigned marker_weight() {
    unsigned n = 0;
    for (unsigned char b : vmi_hid)
        n += !padding(b);
    return n;
}

// A failure to decode that means the data is damaged, not that reading it
// failed.
static bool damaged(int rc) { return rc == VMA_EBADDATA || rc == VMA_ESHORT; }

// Hands the subfile whose header was just read to the open's callback
// (vma_open_each), active, before the scan reads on: when the callback
// extracts it, that one decoding also tells where the data ends, so the scan
// need not decode it again (*measured).  Its content type is learnt first,
// from the stored data, exactly as the scan learns it.  0, or VMA_ECANCEL
// when the callback says stop.
static int hand_over(vma_archive *a, vmi_entry *e, bool *measured) {
    const vmi_run detect = {a->archive, {nullptr, nullptr}, false, true, nullptr};
    if (vmi_extract(a, e, detect) != VMA_OK)
        return VMA_OK;  // damaged or unreadable: the scan's own decoding tells
    e->complete = 1;
    e->written = 1;
    vmi_set_active(a, e);
    const int stop = a->found_fn(a->found_ctx, a, &e->rec);
    vmi_set_active(a, nullptr);
    *measured = e->measured;
    if (!e->measured)
        e->complete = e->written = 0;
    return stop ? VMA_ECANCEL : VMA_OK;
}

int vmi_scan(vma_archive *a, vmi_progress *progress) {
    static const unsigned char aid[8] = {0x3A, 0x43, 0x46, 0x46, 0x20, 0x20, 0x20, 0x20};
    vmi_reader &in = a->in;
    int rc = vmi_seek(in, a->archive, 0);
    if (rc != VMA_OK)
        return rc;
    in.progress = progress;
    const vmi_run run = {a->archive, {nullptr, nullptr}, false, false, progress};
    const unsigned weight = marker_weight();

    // Bytes that are not padding since the last subfile's data, and where
    // the first of them lies.
    uint64_t gap = 0;
    int64_t gap_first = -1;
    auto note = [&](int b) {
        if (!padding(b) && gap++ == 0)
            gap_first = vmi_tell(in) - 1;
    };
    auto keep_stray = [&](uint64_t n) {
        if (n && a->stray == 0)
            a->stray_first = gap_first;
        a->stray += n;
    };

    bool ascii_found = false;
    for (;;) {
        // Marker search.
        unsigned i = 0;
        bool ascii = false;
        int b;
        while (i < 8 && (b = vmi_get(in)) >= 0) {
            note(b);
            if (b == vmi_hid[i]) {
                ++i;
            } else if (b == aid[i]) {
                ++i;
                ascii = true;
            } else if (b == 0x7A) {
                i = 1;
                ascii = false;
            } else if (b == 0x3A) {
                i = 1;
                ascii = true;
            } else {
                i = 0;
                ascii = false;
            }
        }
        if (i < 8)
            break;  // end of the file
        if (ascii) {
            // Translated to ASCII in transfer: the data cannot be read.
            ascii_found = true;
            break;
        }
        const int64_t marker = vmi_tell(in) - 8;
        int version = vmi_get(in);
        unsigned char h[41];
        size_t n = 0;
        HeaderResult hr = version < 0 ? HDR_END : version != 1 ? HDR_BAD : read_header(in, h, &n);
        if (hr == HDR_END) {
            // A header cut short by the end of the file: the archive was.
            if (in.err)
                break;
            a->damage = VMA_ESHORT;
            a->damage_offset = marker;
            break;
        }
        if (hr == HDR_BAD) {
            note(version);
            vmi_pushback(in, h, n);
            continue;
        }
        // Everything before the marker that is not padding is unrecognised.
        keep_stray(gap - weight);
        gap = 0;

        vmi_entry *e = vmi_append_entry(a);
        if (!e) {
            rc = VMA_ENOMEM;
            break;
        }
        fill_record(e, h);
        e->data_offset = vmi_tell(in);
        bool measured = false;
        if (a->found_fn && (rc = hand_over(a, e, &measured)) != VMA_OK)
            break;
        // A subfile the callback decoded whole is passed over: its data ends
        // where that decoding found.
        rc = measured ? vmi_seek(in, a->archive, e->data_offset + e->rec.compressed) : vmi_extract(a, e, run);
        if (rc != VMA_OK) {
            if (damaged(rc) && !in.err) {
                // The subfiles before it can still be read.
                vmi_delete_entry(a, e);
                a->damage = rc;
                a->damage_offset = marker;
                rc = VMA_OK;
            }
            break;
        }
        e->written = 1;
        e->complete = 1;
    }
    in.progress = nullptr;
    if (rc != VMA_OK)
        return rc;
    if (in.err == VMA_EREAD)
        return VMA_EREAD;
    if (in.err)
        return in.err;  // cancelled
    if (ascii_found)
        return VMA_EASCII;
    if (!a->damage)
        keep_stray(gap);
    return VMA_OK;
}
