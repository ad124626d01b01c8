// LZW decoding: fixed 12-bit codes, 257 single-symbol codes, new codes from
// 257 upwards, and once all of 257..4095 are in use, recycling of codes that
// are no string's prefix (leaves) in cyclic order.  The encoder allocates
// entries with the same scan, so both sides number them identically.
#include "record_writer.h"

#include <cstring>

void vmi_lzw_init(vmi_lzw &d) {
    for (unsigned i = 0; i < VMI_CODES; ++i) {
        bool root = i < VMI_FIRST_FREE;
        d.key[i] = root ? vmi_lzw_key(VMI_LZW_ROOT, (uint16_t)i) : vmi_lzw_key(VMI_LZW_NONE, 0);
        d.children[i] = root ? 1 : 0;  // roots are never recycled
        d.depth[i] = root ? 1 : 0;
        d.first[i] = root ? (uint16_t)i : 0;
        d.has_end[i] = i == 0;
    }
    d.alloc = VMI_FIRST_FREE - 1;
    d.pending = VMI_LZW_NONE;
}

uint16_t vmi_lzw_alloc(vmi_lzw &d) {
    for (unsigned i = d.alloc + 1u; i < VMI_CODES; ++i)
        if (d.children[i] == 0)
            return d.alloc = (uint16_t)i;
    for (unsigned i = VMI_FIRST_FREE; i <= d.alloc; ++i)
        if (d.children[i] == 0)
            return d.alloc = (uint16_t)i;
    return VMI_LZW_NONE;
}

namespace {

// The pending entry's last symbol becomes known: the first symbol of the
// string decoded after it.
inline void complete(vmi_lzw &d, uint16_t e, uint16_t first) {
    uint16_t p = vmi_lzw_parent(d.key[e]);
    d.key[e] = vmi_lzw_key(p, first);
    d.has_end[e] = first == 0 || (p < VMI_CODES && d.has_end[p]);
}

template <class W>
int decode(vma_archive *a, W &w) {
    vmi_lzw &d = a->lzw;
    vmi_lzw_init(d);
    vmi_reader &in = a->in;
    int held = -1;
    const uint32_t *key = d.key;
    // Entry 257 waits for the first code's first symbol.
    d.key[VMI_FIRST_FREE] = vmi_lzw_key(VMI_LZW_ROOT, 0);
    d.depth[VMI_FIRST_FREE] = 1;
    d.pending = VMI_FIRST_FREE;
    uint16_t *str = a->strbuf;

    for (;;) {
        int code = vmi_getcode(in, held);
        if (code < 0)
            return in.err ? in.err : VMA_EBADDATA;
        if (vmi_lzw_parent(key[code]) == VMI_LZW_NONE)
            return VMA_EBADDATA;

        // The pending entry is completed by this string's first symbol
        // before anything is output: it may be the code itself.
        size_t n = d.depth[code];
        if (d.pending != VMI_LZW_NONE)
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
                    unsigned b = vmi_lzw_symbol(k) - 1u;
                    out[i] = W::kTranslate ? xl[b & 0xFF] : (unsigned char)b;
                    k = key[vmi_lzw_parent(k) & (VMI_CODES - 1)];
                }
                done = true;
            }
        }
        if (!done) {
            uint32_t k = key[code];
            for (size_t i = n; i-- > 0;) {
                str[i] = vmi_lzw_symbol(k);
                k = key[vmi_lzw_parent(k) & (VMI_CODES - 1)];
            }
            int r = w.run(str, n);
            if (r != VMA_OK)
                return r;
        }

        ++d.children[code];
        uint16_t e = vmi_lzw_alloc(d);
        if (e != VMI_LZW_NONE) {
            uint16_t old = vmi_lzw_parent(d.key[e]);
            if (old < VMI_CODES)
                --d.children[old];
            d.key[e] = vmi_lzw_key((uint16_t)code, 0);
            d.depth[e] = (uint16_t)(d.depth[code] + 1);
            d.first[e] = d.first[code];
            d.pending = e;
        } else {
            --d.children[code];
            d.pending = VMI_LZW_NONE;
        }
    }
}

}  // namespace

int vmi_decode_lzw(vma_archive *a, const vmi_entry *e, const vmi_run &run, vmi_tally &t) {
    return vmi_with_writer(a, e, run, t, [a](auto &w) { return decode(a, w); });
}
