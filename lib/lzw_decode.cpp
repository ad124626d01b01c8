// LZW decoding: fixed 12-bit codes, 257 single-symbol codes, new codes from
// 257 upwards, and once all of 257..4095 are in use, recycling of codes that
// are no string's prefix (leaves) in cyclic order.  The encoder allocates
// entries the same way (vmi_lzw_tree), so both sides number them identically.
#include "record_writer.h"

#include <cstring>

namespace {

inline uint32_t key_of(unsigned parent, unsigned sym) { return (uint32_t)parent << 16 | sym; }
inline unsigned parent_of(uint32_t key) { return key >> 16; }
inline unsigned sym_of(uint32_t key) { return key & 0xFFFF; }

void init(vmi_lzw_dec &d) {
    d.tree.init();
    for (unsigned i = 0; i < VMI_CODES; ++i) {
        bool root = i < VMI_FIRST_FREE;
        d.key[i] = root ? key_of(VMI_LZW_ROOT, i) : key_of(VMI_LZW_NONE, 0);
        d.info[i] = vmi_lzw_info{(uint16_t)root, (uint16_t)(root ? i : 0), (uint16_t)(i == 0), (uint16_t)(root && i)};
    }
}

// The pending entry's last symbol becomes known: the first symbol of the
// string decoded after it.
inline void complete(vmi_lzw_dec &d, unsigned pending, unsigned sym) {
    unsigned p = parent_of(d.key[pending]);
    d.key[pending] = key_of(p, sym);
    vmi_lzw_info &e = d.info[pending];
    if (p == VMI_LZW_ROOT) {
        e.ends = sym == 0;
        e.tail = sym != 0;
        return;
    }
    const vmi_lzw_info &pi = d.info[p];
    e.ends = (uint16_t)(pi.ends + (sym == 0));
    if (sym == 0 && sym_of(d.key[p]) == 0)
        e.ends |= VMI_LZW_DOUBLE;
    e.tail = sym == 0 ? 0 : (uint16_t)(pi.tail + 1);
}

template <class W>
int decode(vma_archive *a, W &w) {
    vmi_lzw_dec &d = a->lzw_dec;
    init(d);
    // Entry 257 waits for the first code's first symbol.
    d.key[VMI_FIRST_FREE] = key_of(VMI_LZW_ROOT, 0);
    d.info[VMI_FIRST_FREE] = vmi_lzw_info{1, 0, 1, 0};
    unsigned pending = VMI_FIRST_FREE;
    const uint32_t *key = d.key;
    uint16_t *str = a->strbuf;
    vmi_reader &in = a->in;
    int held = -1;

    for (;;) {
        int code = vmi_getcode(in, held);
        if (code < 0)
            return in.err ? in.err : VMA_EBADDATA;
        if (parent_of(key[code]) == VMI_LZW_NONE)
            return VMA_EBADDATA;

        // The pending entry is completed by this string's first symbol
        // before anything is output: it may be the code itself.
        if (pending != VMI_LZW_NONE)
            complete(d, pending, d.info[code].first);
        const vmi_lzw_info c = d.info[code];
        const size_t n = c.len;
        // Counting takes the string's summary; otherwise it is spelt from
        // its last symbol back to its root.  Every entry is one longer than
        // its parent, and the entries form a forest, so the walk takes len
        // steps and stays in the table (the mask only keeps it there should
        // that ever not hold).  Strings without a record end usually go
        // straight into the output.
        bool done = false;
        if constexpr (W::kCountOnly)
            done = w.count(n, c.ends & ~VMI_LZW_DOUBLE, c.first, sym_of(key[code]), c.ends & VMI_LZW_DOUBLE);
        if constexpr (W::kWrites) {
            unsigned char *out;
            if (!c.ends && (out = w.reserve(n)) != nullptr) {
                const unsigned char *xl = w.table();
                uint32_t k = key[code];
                for (size_t i = n; i-- > 0;) {
                    unsigned b = sym_of(k) - 1u;
                    out[i] = W::kTranslate ? xl[b & 0xFF] : (unsigned char)b;
                    k = key[parent_of(k) & (VMI_CODES - 1)];
                }
                done = true;
            }
        }
        if (!done) {
            uint32_t k = key[code];
            for (size_t i = n; i-- > 0;) {
                str[i] = (uint16_t)sym_of(k);
                k = key[parent_of(k) & (VMI_CODES - 1)];
            }
            int r = w.run(str, n);
            if (r != VMA_OK)
                return r;
        }

        d.tree.add_child(code);
        unsigned e = d.tree.take();
        if (e != VMI_LZW_NONE) {
            unsigned old = parent_of(key[e]);
            if (old < VMI_CODES)  // a recycled leaf
                d.tree.drop_child(old);
            d.key[e] = key_of(code, 0);
            d.info[e].len = (uint16_t)(c.len + 1);
            d.info[e].first = c.first;
            pending = e;
        } else {
            d.tree.drop_child(code);
            pending = VMI_LZW_NONE;
        }
    }
}

}  // namespace

int vmi_decode_lzw(vma_archive *a, const vmi_entry *e, const vmi_run &run, vmi_tally &t) {
    return vmi_with_writer(a, e, run, t, [a](auto &w) { return decode(a, w); });
}
