// LZW decoding: fixed 12-bit codes, 257 single-symbol codes, new codes from
// 257 upwards, and once all of 257..4095 are in use, recycling of codes that
// are no string's prefix (leaves) in cyclic order.  The encoder allocates
// entries the same way (vmi_lzw_tree), so both sides number them identically.
//
// Most strings are never spelt symbol by symbol: counting takes each
// string's summary (length, record ends), and extraction copies a string
// from where it came out last, which the record writer keeps as history.
// Codes are read two at a time, three bytes for a pair.
#include "record_writer.h"

#include <climits>
#include <cstring>
#include <type_traits>

namespace {

inline uint32_t key_of(unsigned parent, unsigned sym) { return (uint32_t)parent << 16 | sym; }
inline unsigned parent_of(uint32_t key) { return key >> 16; }
inline unsigned sym_of(uint32_t key) { return key & 0xFFFF; }

// The roots.  The other entries are given their values as they are
// allocated (every one above the highest allocated so far is unused), so
// starting a subfile costs the same whatever the previous one left behind.
// The tree is only needed where entries may be recycled.
void init(vmi_lzw_dec &d, bool tree, bool positions) {
    if (tree)
        d.tree.init();
    for (unsigned i = 0; i < VMI_FIRST_FREE; ++i) {
        d.key[i] = key_of(VMI_LZW_ROOT, i);
        d.info[i] = vmi_lzw_info{1, (uint16_t)i, (uint16_t)(i == 0), (uint16_t)(i != 0)};
    }
    // Entry 257 waits for the first code's first symbol; should that code be
    // 257 itself, its first symbol reads as 0.
    d.info[VMI_FIRST_FREE].first = 0;
    // No copy yet of a root or of entry 257, which the first code may name
    // before anything is allocated; every other entry gets its position
    // when it is allocated, before any code can name it.
    if (positions)
        for (unsigned i = 0; i <= VMI_FIRST_FREE; ++i)
            d.pos[i] = INT64_MIN;
}

// Copy n bytes forward from src to dst (src before dst).  When the two
// overlap, bytes written early are read again, as a string that repeats
// its own beginning needs.  Whole 16-byte pieces may write up to 15 bytes
// past dst + n, which the caller has room for.
inline void copy(unsigned char *dst, const unsigned char *src, size_t n) {
    if ((size_t)(dst - src) >= 16) {
        for (size_t i = 0; i < n; i += 16)
            memcpy(dst + i, src + i, 16);
    } else {
        for (size_t i = 0; i < n; ++i)
            dst[i] = src[i];
    }
}

template <class W>
class Decoder {
public:
    Decoder(vma_archive *a, W &w) : d_(a->lzw_dec), w_(w), str_(a->strbuf) {
        init(d_, !W::kDetect, W::kCopies);
        if constexpr (W::kDetect)
            for (unsigned i = 0; i < VMI_FIRST_FREE; ++i)
                control_[i] = w_.control_symbol(i);
    }

    // Decode the string of one code: 0 to continue, VMI_DONE at the end of
    // the data, or a code.
    __attribute__((always_inline)) int code(unsigned code) {
        vmi_lzw_dec &d = d_;
        // Above the highest entry allocated so far, nothing was assigned.
        if (code > hw_)
            return VMA_EBADDATA;
        // The pending entry is completed by this string's first symbol
        // before anything is output: it may be the code itself.
        // (The pending entry's first symbol is its prefix's.)
        if (pending_ != VMI_LZW_NONE)
            complete(code == pending_ ? prev_info_.first : d.info[code].first);
        const vmi_lzw_info c = d.info[code];
        const unsigned last = sym_of(d.key[code]);
        const unsigned ends = c.ends & ~VMI_LZW_DOUBLE;
        const bool dbl = c.ends & VMI_LZW_DOUBLE;
        int64_t start = 0;
        bool done = false;
        if constexpr (W::kCountOnly) {
            done = w_.count(c.len, ends, c.first, last, dbl);
        } else if constexpr (W::kDetect) {
            done = w_.detect(c.len, ends, c.first, last, dbl, control_[code]);
        } else if constexpr (W::kCopies) {
            start = w_.position();
            size_t n;
            unsigned char *out = w_.place(c.len, ends, c.tail, c.first, last, dbl, &n);
            if (out) {
                if (const unsigned char *from = w_.history(d.pos[code]))
                    copy(out, from, n);
                else
                    spell(out, n, code, c.len);
                done = true;
            }
        } else if constexpr (W::kWrites) {
            unsigned char *out;
            if (!ends && (out = w_.reserve(c.len)) != nullptr) {
                spell(out, c.len, code, c.len);
                done = true;
            }
        }
        if (!done) {
            // Symbol by symbol, spelt from the last back to the root.
            uint32_t k = d.key[code];
            for (size_t i = c.len; i-- > 0;) {
                str_[i] = (uint16_t)sym_of(k);
                k = d.key[parent_of(k) & (VMI_CODES - 1)];
            }
            int r = w_.run(str_, c.len);
            if (r != VMA_OK)
                return r;
        }
        if constexpr (W::kCopies)
            d.pos[code] = start;

        unsigned e;
        if constexpr (W::kDetect) {
            e = take_unrecycled(code);
        } else {
            d.tree.add_child(code);
            e = d.tree.take();
        }
        if (e != VMI_LZW_NONE) {
            if (e > hw_) {  // the first use of this entry
                hw_ = e;
            } else if constexpr (!W::kDetect) {  // a recycled leaf; entry 257 starts out a single symbol
                unsigned old = parent_of(d.key[e]);
                if (old < VMI_CODES)
                    d.tree.drop_child(old);
            }
            if constexpr (W::kCopies)
                d.pos[e] = start;  // its string came out just there, with the next first symbol behind it
            pending_ = e;
        } else {
            d.tree.drop_child(code);
            pending_ = VMI_LZW_NONE;
        }
        prev_ = code;
        prev_info_ = c;
        prev_last_ = last;
        if constexpr (W::kDetect)
            prev_control_ = control_[code];
        return VMA_OK;
    }

private:
    // The entry allocated after the string of code while no entry can have
    // been recycled, which the detection pass stops before (below): the tree
    // would take the first childless entry after the last one taken, which
    // is the one above the highest, as every entry above it is unused.  Only
    // the first allocation may find that one a prefix: entry 257, when the
    // first code named it.
    unsigned take_unrecycled(unsigned code) {
        unsigned e = alloc_ + 1;
        if (e == code)
            ++e;
        alloc_ = e;
        return e;
    }
    // The detection pass stops at the 1025th data byte or where the data
    // ends, so it decodes at most one record end for each data byte and one
    // more, each code a symbol at least: far fewer codes than entries.
    static_assert(VMI_FIRST_FREE + 2 * (VMI_DETECT_LIMIT + 2) < VMI_CODES, "the detection pass recycles no entry");

    // The pending entry, the previous string plus one symbol, gets its last
    // symbol: the first symbol of the string decoded after it.  Until then
    // it has no values of its own.
    void complete(unsigned sym) {
        const vmi_lzw_info &p = prev_info_;
        unsigned ends = (p.ends & ~VMI_LZW_DOUBLE) + (sym == 0);
        if ((p.ends & VMI_LZW_DOUBLE) || (sym == 0 && prev_last_ == 0))
            ends |= VMI_LZW_DOUBLE;
        d_.key[pending_] = key_of(prev_, sym);
        d_.info[pending_] = vmi_lzw_info{(uint16_t)(p.len + 1), p.first, (uint16_t)ends,
                                         (uint16_t)(sym == 0 ? 0 : p.tail + 1)};
        if constexpr (W::kDetect)
            control_[pending_] = prev_control_ || control_[sym];
    }

    // The n output bytes of the string of code (len symbols) into out, from
    // its last symbol back to its root: data bytes translated or not, a
    // line feed for a record end of text, nothing for one of binary.  Every
    // entry is one longer than its parent, and the entries form a forest,
    // so the walk takes len steps and stays in the table (the mask only
    // keeps it there should that ever not hold).
    void spell(unsigned char *out, size_t n, unsigned code, size_t len) {
        const unsigned char *xl = w_.table();
        unsigned char *q = out + n;
        uint32_t k = d_.key[code];
        for (size_t i = len; i-- > 0;) {
            unsigned s = sym_of(k);
            if (W::kTranslate)
                *--q = s ? xl[(s - 1) & 0xFF] : 0x0A;
            else if (s)
                *--q = (unsigned char)(s - 1);
            k = d_.key[parent_of(k) & (VMI_CODES - 1)];
        }
    }

    vmi_lzw_dec &d_;
    W &w_;
    uint16_t *str_;
    unsigned pending_ = VMI_FIRST_FREE;  // entry waiting for its last symbol
    unsigned hw_ = VMI_FIRST_FREE;       // the highest entry allocated so far
    // The string decoded last: the pending entry's prefix.  Before the first
    // code entry 257 waits as a single symbol, as if after an empty string.
    unsigned prev_ = VMI_LZW_ROOT;
    vmi_lzw_info prev_info_ = {0, 0, 0, 0};
    unsigned prev_last_ = 1;
    // The detection pass: whether each entry's string holds a data byte
    // that makes the content binary (the roots' from the writer), so that
    // a whole string is looked at without spelling it.
    struct None {};
    std::conditional_t<W::kDetect, bool[VMI_CODES], None> control_;
    bool prev_control_ = false;
    unsigned alloc_ = VMI_FIRST_FREE - 1;  // the detection pass: the last entry allocated
};

template <class W>
int decode(vma_archive *a, W &w) {
    Decoder<W> dec(a, w);
    vmi_reader &in = a->in;
    int held = -1;
    for (;;) {
        // Two codes from three bytes straight from the read area.
        if (held < 0) {
            const unsigned char *b = in.buf + in.pos, *end = in.buf + in.end;
            for (; end - b >= 3; b += 3) {
                int r = dec.code((unsigned)b[0] << 4 | b[1] >> 4);
                if (r != VMA_OK) {
                    in.pos = (size_t)(b + 2 - in.buf);  // the first code of the pair ends in the second byte
                    return r;
                }
                r = dec.code(((unsigned)b[1] & 0x0F) << 8 | b[2]);
                if (r != VMA_OK) {
                    in.pos = (size_t)(b + 3 - in.buf);
                    return r;
                }
            }
            in.pos = (size_t)(b - in.buf);
        }
        int code = vmi_getcode(in, held);
        if (code < 0)
            return in.err ? in.err : VMA_EBADDATA;
        int r = dec.code((unsigned)code);
        if (r != VMA_OK)
            return r;
    }
}

}  // namespace

int vmi_decode_lzw(vma_archive *a, const vmi_entry *e, const vmi_run &run, vmi_tally &t) {
    return vmi_with_writer(a, e, run, t, [a](auto &w) { return decode(a, w); });
}
