// S2 decoding: a dictionary coder whose entries join two earlier entries.
// Only ever read; subfiles added with method S2 are stored as LZW.
#include "record_writer.h"

// Output the string of entry code, left part before right part, through the
// record writer: its answer, or VMA_EBADDATA.  The symbols are
// collected left to right at the end of the string buffer while the right
// parts still to be walked wait on a stack at its start.  No string is longer
// than 2049 symbols and no tree deeper, so the two never meet; the bound is
// checked all the same.
template <class W>
static int walk(vma_archive *a, W &w, uint16_t code) {
    const vmi_s2_entry *t = a->s2;
    uint16_t *buf = a->strbuf;
    const size_t size = VMI_CODES + 1, half = size / 2;
    uint16_t *syms = buf + half;
    size_t sp = 0, n = 0;
    buf[sp++] = code;
    while (sp > 0) {
        uint16_t e = buf[--sp];
        while (t[e].left != VMI_S2_NONE) {
            if (sp >= half)
                return VMA_EBADDATA;
            buf[sp++] = t[e].right;
            e = t[e].left;
        }
        if (n == size - half)
            return VMA_EBADDATA;
        syms[n++] = t[e].symbol;
    }
    return w.run(syms, n);
}

template <class W>
static int decode(vma_archive *a, W &w) {
    vmi_s2_entry *t = a->s2;
    for (unsigned i = 0; i < VMI_CODES; ++i) {
        t[i].left = t[i].right = VMI_S2_NONE;
        t[i].weight = 0;
        t[i].uses = i < VMI_FIRST_FREE ? 1 : 0;
        t[i].symbol = i < VMI_FIRST_FREE ? (uint16_t)i : 0;
    }
    uint16_t last = VMI_S2_NONE;  // the last created entry
    vmi_reader &in = a->in;
    int held = -1;

    int prev = vmi_getcode(in, held);
    if (prev < 0)
        return in.err ? in.err : VMA_ESHORT;
    if (prev >= (int)VMI_FIRST_FREE)
        return VMA_EBADDATA;
    int r = w.putbyte((unsigned)prev);
    if (r != VMA_OK)
        return r;

    for (;;) {
        int cur = vmi_getcode(in, held);
        if (cur < 0)
            return in.err ? in.err : VMA_EBADDATA;
        // A valid stream only names entries made before the code is read: a
        // code for an entry never created is corrupt data.
        if (cur >= (int)VMI_FIRST_FREE && t[cur].left == VMI_S2_NONE)
            return VMA_EBADDATA;
        r = walk(a, w, (uint16_t)cur);
        if (r != VMA_OK)
            return r;

        if (t[prev].weight + t[cur].weight <= 4094) {
            ++t[prev].uses;
            ++t[cur].uses;
            unsigned start = last == VMI_S2_NONE ? VMI_FIRST_FREE : last + 1u;
            unsigned span = VMI_CODES - VMI_FIRST_FREE;
            uint16_t found = VMI_S2_NONE;
            for (unsigned k = 0; k < span; ++k) {
                unsigned i = start + k;
                if (i >= VMI_CODES)
                    i -= span;
                if (t[i].uses == 0) {
                    found = (uint16_t)i;
                    break;
                }
            }
            if (found == VMI_S2_NONE) {
                --t[prev].uses;
                --t[cur].uses;
            } else {
                vmi_s2_entry &n = t[found];
                if (n.left != VMI_S2_NONE) {
                    --t[n.left].uses;
                    --t[n.right].uses;
                }
                if (cur == last && t[cur].left == prev) {
                    n.left = (uint16_t)cur;
                    n.right = (uint16_t)prev;
                } else {
                    n.left = (uint16_t)prev;
                    n.right = (uint16_t)cur;
                }
                n.weight = (uint16_t)(t[n.left].weight + t[n.right].weight + 2);
                last = found;
            }
        }
        prev = cur;
    }
}

int vmi_decode_s2(vma_archive *a, const vmi_entry *e, const vmi_run &run, vmi_tally &t) {
    return vmi_with_writer(a, e, run, t, [a](auto &w) { return decode(a, w); });
}
