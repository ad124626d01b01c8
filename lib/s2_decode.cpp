// S2 decoding: a dictionary coder whose entries join two earlier entries.
// Only ever read; subfiles added with method S2 are stored as LZW.
#include "record_writer.h"

// Output the string of entry code, left part before right part, through the
// record writer: 1 continue, 0 end of data, -1 failure.  The symbols are
// collected left to right at the end of the string buffer while the right
// parts still to be walked wait on a stack at its start.  No string is longer
// than 2049 symbols and no tree deeper, so the two never meet; the bound is
// checked all the same.
template <class W>
static int walk(vma_archive *a, W &w, uint16_t code) {
    const s2_entry *t = a->s2;
    uint16_t *buf = a->strbuf;
    const size_t size = VMA_CODES + 1, half = size / 2;
    uint16_t *syms = buf + half;
    size_t sp = 0, n = 0;
    buf[sp++] = code;
    while (sp > 0) {
        uint16_t e = buf[--sp];
        while (t[e].left != S2_NONE) {
            if (sp >= half)
                return vma_fail(a, VMA_EBADDATA), -1;
            buf[sp++] = t[e].right;
            e = t[e].left;
        }
        if (n == size - half)
            return vma_fail(a, VMA_EBADDATA), -1;
        syms[n++] = t[e].symbol;
    }
    return w.run(syms, n);
}

template <class W>
static int decode(vma_archive *a, W &w) {
    s2_entry *t = a->s2;
    for (unsigned i = 0; i < VMA_CODES; ++i) {
        t[i].left = t[i].right = S2_NONE;
        t[i].weight = 0;
        t[i].uses = i < VMA_FIRST_FREE ? 1 : 0;
        t[i].symbol = i < VMA_FIRST_FREE ? (uint16_t)i : 0;
    }
    a->s2_last = S2_NONE;

    int prev = vma_getcode(a);
    if (prev < 0)
        return vma_fail(a, a->rc == VMA_EREAD ? VMA_EREAD : VMA_ESHORT), 0;
    if (prev >= (int)VMA_FIRST_FREE)
        return vma_fail(a, VMA_EBADDATA), 0;
    int r = w.putbyte((unsigned)prev);
    if (r <= 0)
        return r == 0;

    for (;;) {
        int cur = vma_getcode(a);
        if (cur < 0)
            return vma_fail(a, a->rc == VMA_EREAD ? VMA_EREAD : VMA_EBADDATA), 0;
        // A valid stream only names entries made before the code is read: a
        // code for an entry never created is corrupt data.
        if (cur >= (int)VMA_FIRST_FREE && t[cur].left == S2_NONE)
            return vma_fail(a, VMA_EBADDATA), 0;
        r = walk(a, w, (uint16_t)cur);
        if (r == 0)
            return 1;
        if (r < 0)
            return 0;

        if (t[prev].weight + t[cur].weight <= 4094) {
            ++t[prev].uses;
            ++t[cur].uses;
            unsigned start = a->s2_last == S2_NONE ? VMA_FIRST_FREE : a->s2_last + 1u;
            unsigned span = VMA_CODES - VMA_FIRST_FREE;
            uint16_t found = S2_NONE;
            for (unsigned k = 0; k < span; ++k) {
                unsigned i = start + k;
                if (i >= VMA_CODES)
                    i -= span;
                if (t[i].uses == 0) {
                    found = (uint16_t)i;
                    break;
                }
            }
            if (found == S2_NONE) {
                --t[prev].uses;
                --t[cur].uses;
            } else {
                s2_entry &n = t[found];
                if (n.left != S2_NONE) {
                    --t[n.left].uses;
                    --t[n.right].uses;
                }
                if (cur == a->s2_last && t[cur].left == prev) {
                    n.left = (uint16_t)cur;
                    n.right = (uint16_t)prev;
                } else {
                    n.left = (uint16_t)prev;
                    n.right = (uint16_t)cur;
                }
                n.weight = (uint16_t)(t[n.left].weight + t[n.right].weight + 2);
                a->s2_last = found;
            }
        }
        prev = cur;
    }
}

int vma_decode_s2(vma_archive *a) {
    return vma_with_writer(a, [a](auto &w) { return decode(a, w); });
}
