// LZW decoding: fixed 12-bit codes, 257 single-symbol codes, new codes from
// 257 upwards, and once all of 257..4095 are in use, recycling of codes that
// are no string's prefix (leaves) in cyclic order.  The encoder allocates
// entries with the same scan, so both sides number them identically.
#include "record_writer.h"

#include <cstring>

void vma_lzw_init(vma_archive *a, bool with_buckets) {
    lzw_dict &d = a->lzw;
    for (unsigned i = 0; i < VMA_CODES; ++i) {
        bool root = i < VMA_FIRST_FREE;
        d.key[i] = root ? lzw_key(LZW_ROOT, (uint16_t)i) : lzw_key(LZW_NONE, 0);
        d.children[i] = root ? 1 : 0;  // roots are never recycled
        d.depth[i] = root ? 1 : 0;
        d.first[i] = root ? (uint16_t)i : 0;
        d.has_end[i] = i == 0;
        d.bnext[i] = d.bprev[i] = LZW_NONE;
    }
    d.alloc = VMA_FIRST_FREE - 1;
    d.pending = LZW_NONE;
    if (with_buckets) {
        for (auto &h : d.head)
            h = LZW_NONE;
        for (unsigned s = 0; s < VMA_FIRST_FREE; ++s)
            vma_lzw_link(d, (uint16_t)s);
    }
}

uint16_t vma_lzw_alloc(vma_archive *a) {
    lzw_dict &d = a->lzw;
    for (unsigned i = d.alloc + 1u; i < VMA_CODES; ++i)
        if (d.children[i] == 0)
            return d.alloc = (uint16_t)i;
    for (unsigned i = VMA_FIRST_FREE; i <= d.alloc; ++i)
        if (d.children[i] == 0)
            return d.alloc = (uint16_t)i;
    return LZW_NONE;
}

namespace {

// The pending entry's last symbol becomes known: the first symbol of the
// string decoded after it.
inline void complete(lzw_dict &d, uint16_t e, uint16_t first) {
    uint16_t p = lzw_parent(d.key[e]);
    d.key[e] = lzw_key(p, first);
    d.has_end[e] = first == 0 || (p < VMA_CODES && d.has_end[p]);
}

template <class W>
int decode(vma_archive *a, W &w) {
    vma_lzw_init(a, false);
    lzw_dict &d = a->lzw;
    const uint32_t *key = d.key;
    // Entry 257 waits for the first code's first symbol.
    d.key[VMA_FIRST_FREE] = lzw_key(LZW_ROOT, 0);
    d.depth[VMA_FIRST_FREE] = 1;
    d.pending = VMA_FIRST_FREE;
    uint16_t *str = a->strbuf;

    for (;;) {
        int code = vma_getcode(a);
        if (code < 0)
            return vma_fail(a, a->rc == VMA_EREAD ? VMA_EREAD : VMA_EBADDATA), 0;
        if (lzw_parent(key[code]) == LZW_NONE)
            return vma_fail(a, VMA_EBADDATA), 0;

        // The pending entry is completed by this string's first symbol
        // before anything is output: it may be the code itself.
        size_t n = d.depth[code];
        if (d.pending != LZW_NONE)
            complete(d, d.pending, d.first[code]);
        // The string is spelt from its last symbol back to its root.  Every
        // entry is one longer than its parent, and the entries form a forest,
        // so the walk takes depth steps and stays in the table (the mask only
        // keeps it there should that ever not hold).  Strings without a
        // record end usually take a shortcut: while scanning only their
        // length counts, and extraction spells them straight into the output.
        bool done = false;
        if constexpr (W::kCountOnly) {
            if (!d.has_end[code] && w.settled()) {
                w.count(n);
                done = true;
            }
        }
        if constexpr (W::kWrites) {
            unsigned char *out;
            if (!d.has_end[code] && (out = w.reserve(n)) != nullptr) {
                const unsigned char *xl = w.table();
                uint32_t k = key[code];
                for (size_t i = n; i-- > 0;) {
                    unsigned b = lzw_symbol(k) - 1u;
                    out[i] = W::kTranslate ? xl[b & 0xFF] : (unsigned char)b;
                    k = key[lzw_parent(k) & (VMA_CODES - 1)];
                }
                done = true;
            }
        }
        if (!done) {
            uint32_t k = key[code];
            for (size_t i = n; i-- > 0;) {
                str[i] = lzw_symbol(k);
                k = key[lzw_parent(k) & (VMA_CODES - 1)];
            }
            int r = w.run(str, n);
            if (r == 0)
                return 1;
            if (r < 0)
                return 0;
        }

        ++d.children[code];
        uint16_t e = vma_lzw_alloc(a);
        if (e != LZW_NONE) {
            uint16_t old = lzw_parent(d.key[e]);
            if (old < VMA_CODES)
                --d.children[old];
            d.key[e] = lzw_key((uint16_t)code, 0);
            d.depth[e] = (uint16_t)(d.depth[code] + 1);
            d.first[e] = d.first[code];
            d.pending = e;
        } else {
            --d.children[code];
            d.pending = LZW_NONE;
        }
    }
}

}  // namespace

int vma_decode_lzw(vma_archive *a) {
    return vma_with_writer(a, [a](auto &w) { return decode(a, w); });
}
