// LZW decoding: fixed 12-bit codes, 257 single-symbol codes, new codes from
// 257 upwards, and once all of 257..4095 are in use, recycling of codes that
// are no string's prefix (leaves) in cyclic order.  The encoder allocates
// entries with the same scan, so both sides number them identically.
#include "record_writer.h"

#include <cstring>

void vma_lzw_init(vma_archive *a, bool with_buckets) {
    for (unsigned i = 0; i < VMA_CODES; ++i) {
        lzw_entry &e = a->lzw[i];
        e.bnext = e.bprev = LZW_NONE;
        e.parent = LZW_NONE;
        e.children = 0;
        e.symbol = 0;
        e.depth = 0;
        e.first = 0;
        e.has_end = 0;
    }
    for (unsigned s = 0; s < VMA_FIRST_FREE; ++s) {
        lzw_entry &e = a->lzw[s];
        e.parent = LZW_ROOT;
        e.children = 1;  // roots are never recycled
        e.symbol = (uint16_t)s;
        e.depth = 1;
        e.first = (uint16_t)s;
        e.has_end = s == 0;
    }
    a->lzw_alloc = VMA_FIRST_FREE - 1;
    a->lzw_pending = LZW_NONE;
    if (with_buckets) {
        for (auto &h : a->hash_head)
            h = LZW_NONE;
        for (unsigned s = 0; s < VMA_FIRST_FREE; ++s)
            vma_lzw_link(a, (uint16_t)s);
    }
}

uint16_t vma_lzw_alloc(vma_archive *a) {
    for (unsigned i = a->lzw_alloc + 1u; i < VMA_CODES; ++i)
        if (a->lzw[i].children == 0)
            return a->lzw_alloc = (uint16_t)i;
    for (unsigned i = VMA_FIRST_FREE; i <= a->lzw_alloc; ++i)
        if (a->lzw[i].children == 0)
            return a->lzw_alloc = (uint16_t)i;
    return LZW_NONE;
}

namespace {

// The pending entry's last symbol becomes known: the first symbol of the
// string decoded after it.
inline void complete(lzw_entry *t, uint16_t e, uint16_t first) {
    t[e].symbol = first;
    uint16_t p = t[e].parent;
    t[e].has_end = first == 0 || (p < VMA_CODES && t[p].has_end);
}

template <class W>
int decode(vma_archive *a, W &w) {
    vma_lzw_init(a, false);
    lzw_entry *t = a->lzw;
    // Entry 257 waits for the first code's first symbol.
    t[VMA_FIRST_FREE].parent = LZW_ROOT;
    t[VMA_FIRST_FREE].depth = 1;
    a->lzw_pending = VMA_FIRST_FREE;
    uint16_t *str = a->strbuf;

    for (;;) {
        int code = vma_getcode(a);
        if (code < 0)
            return vma_fail(a, a->rc == VMA_EREAD ? VMA_EREAD : VMA_EBADDATA), 0;
        if (t[code].parent == LZW_NONE)
            return vma_fail(a, VMA_EBADDATA), 0;

        // The pending entry is completed by this string's first symbol
        // before anything is output: it may be the code itself.
        size_t n = t[code].depth;
        if (a->lzw_pending != LZW_NONE)
            complete(t, a->lzw_pending, t[code].first);
        bool counted = false;
        if constexpr (W::kCountOnly) {
            // Only counting, and no record end in the string: its length is
            // all that matters.
            if (!t[code].has_end && w.settled()) {
                w.count(n);
                counted = true;
            }
        }
        if (!counted) {
            // Spell the string from its last symbol back to its root.  Every
            // entry is one longer than its parent, and the entries form a
            // forest, so the walk takes depth steps and stays in the table
            // (the mask only keeps it there should that ever not hold).
            uint16_t c = (uint16_t)code;
            for (size_t i = n; i-- > 0;) {
                str[i] = t[c].symbol;
                c = t[c].parent & (VMA_CODES - 1);
            }
            int r = w.run(str, n);
            if (r == 0)
                return 1;
            if (r < 0)
                return 0;
        }

        ++t[code].children;
        uint16_t e = vma_lzw_alloc(a);
        if (e != LZW_NONE) {
            uint16_t old = t[e].parent;
            if (old < VMA_CODES)
                --t[old].children;
            t[e].parent = (uint16_t)code;
            t[e].depth = (uint16_t)(t[code].depth + 1);
            t[e].first = t[code].first;
            a->lzw_pending = e;
        } else {
            --t[code].children;
            a->lzw_pending = LZW_NONE;
        }
    }
}

}  // namespace

int vma_decode_lzw(vma_archive *a) {
    return vma_with_writer(a, [a](auto &w) { return decode(a, w); });
}
