// LZW encoding of host files.
//
// The encoder is the exact counterpart of the LZW decoder: fixed 12-bit
// codes, entries allocated with the decoder's scan (so both sides number them
// identically, leaf recycling included), strings found through the hash
// buckets of the shared dictionary.  Everything lives in the handle: encoding
// allocates nothing, and memory does not grow with the host file.
#include "source.h"

#include <cstring>

namespace {

// Encoder hash bucket of an entry's key (parent and symbol).  The bucket only
// decides where lookups search, never which codes are emitted; a
// multiplicative hash spreads the keys over all 5003 buckets.
inline unsigned hash(uint32_t key) { return (unsigned)(((uint64_t)(key * 0x9E3779B1u) * VMI_HASH) >> 32); }

// Put entry e (its key set) at the front of its bucket.
inline void bucket_link(vmi_lzw &d, uint16_t e) {
    unsigned h = hash(d.key[e]);
    uint16_t head = d.head[h];
    if (head == VMI_LZW_NONE) {
        d.bnext[e] = d.bprev[e] = e;
    } else {
        uint16_t tail = d.bprev[head];
        d.bnext[e] = head;
        d.bprev[e] = tail;
        d.bnext[tail] = e;
        d.bprev[head] = e;
    }
    d.head[h] = e;
}

// Take entry e out of its bucket (its key still as linked).
inline void bucket_unlink(vmi_lzw &d, uint16_t e) {
    unsigned h = hash(d.key[e]);
    if (d.bnext[e] == e) {
        d.head[h] = VMI_LZW_NONE;
    } else {
        d.bnext[d.bprev[e]] = d.bnext[e];
        d.bprev[d.bnext[e]] = d.bprev[e];
        if (d.head[h] == e)
            d.head[h] = d.bnext[e];
    }
    d.bnext[e] = d.bprev[e] = VMI_LZW_NONE;
}

// The dictionary as the decoder starts it, with every root in its bucket.
void init(vmi_lzw &d) {
    vmi_lzw_init(d);
    for (auto &h : d.head)
        h = VMI_LZW_NONE;
    for (unsigned i = 0; i < VMI_CODES; ++i)
        d.bnext[i] = d.bprev[i] = VMI_LZW_NONE;
    for (unsigned s = 0; s < VMI_FIRST_FREE; ++s)
        bucket_link(d, (uint16_t)s);
}

// Output of packed codes, staged in a local buffer and written in pieces.
struct Out {
    FILE *f;
    int held;           // low 4 bits of the first code of a pair, -1 none
    size_t n;           // bytes waiting in buf
    uint64_t written;   // bytes that reached the stream
    unsigned char buf[8192];
};

// Write the waiting bytes: 0 or VMA_EWRITE.
int flush(Out &o) {
    size_t w = o.n ? fwrite(o.buf, 1, o.n, o.f) : 0;
    o.written += w;
    bool ok = w == o.n;
    o.n = 0;
    return ok ? VMA_OK : VMA_EWRITE;
}

// One byte: 0 or VMA_EWRITE.
inline int emit(Out &o, unsigned byte) {
    if (o.n == sizeof o.buf) {
        int rc = flush(o);
        if (rc != VMA_OK)
            return rc;
    }
    o.buf[o.n++] = (unsigned char)byte;
    return VMA_OK;
}

// Two codes go into three bytes, most significant bits first; the first
// code of a pair leaves its low 4 bits held for the middle byte.  0 or
// VMA_EWRITE.
inline int putcode(Out &o, unsigned code) {
    if (o.held < 0) {
        o.held = (int)(code & 0x0F);
        return emit(o, code >> 4);
    }
    unsigned held = (unsigned)o.held;
    o.held = -1;
    int rc = emit(o, (held << 4) | (code >> 8));
    return rc != VMA_OK ? rc : emit(o, code & 0xFF);
}

template <vmi_kind K>
int encode(vmi_lzw &d, vmi_source &s, FILE *temp, char recfm, uint64_t *written) {
    Out o;
    o.f = temp;
    o.held = -1;
    o.n = 0;
    o.written = 0;

    init(d);

    int sym = -1, last = -1;
    uint16_t cur = VMI_LZW_NONE;  // the current string; none before the first symbol
    int rc = vmi_next_symbol<K>(s, sym);
    if (rc == VMA_OK && sym >= 0) {
        // A single symbol is always its own root entry: no lookup needed.
        cur = (uint16_t)sym;
        last = sym;
        for (;;) {
            rc = vmi_next_symbol<K>(s, sym);
            if (rc != VMA_OK || sym < 0)
                break;
            last = sym;
            const uint32_t want = vmi_lzw_key(cur, (uint16_t)sym);
            uint16_t head = d.head[hash(want)], e = head;
            bool found = false;
            if (e != VMI_LZW_NONE) {
                do {
                    if (d.key[e] == want) {
                        found = true;
                        break;
                    }
                    e = d.bnext[e];
                } while (e != head);
            }
            if (found) {
                cur = e;
                continue;
            }
            // New string: the current one plus this symbol.  Allocate it just
            // as the decoder will when it reads the current string's code.
            ++d.children[cur];
            e = vmi_lzw_alloc(d);
            if (e != VMI_LZW_NONE) {
                uint16_t old = vmi_lzw_parent(d.key[e]);
                if (old < VMI_CODES) {  // a recycled leaf
                    bucket_unlink(d, e);
                    --d.children[old];
                }
                d.key[e] = want;
                d.children[e] = 0;
                bucket_link(d, e);
            } else {
                --d.children[cur];
            }
            if ((rc = putcode(o, cur)) != VMA_OK)
                break;
            cur = (uint16_t)sym;
        }
    }

    if (rc == VMA_OK) {
        // The data ends with a record end; V data with two in a row.
        if (cur != VMI_LZW_NONE)
            rc = putcode(o, cur);
        if (rc == VMA_OK)
            rc = putcode(o, 0);
        if (rc == VMA_OK && recfm == 'V' && last != 0)
            rc = putcode(o, 0);
        // An odd number of codes: the last is 0, its low half a zero nibble.
        if (rc == VMA_OK && o.held >= 0)
            rc = emit(o, (unsigned)o.held << 4);
    }
    int frc = flush(o);
    if (rc == VMA_OK)
        rc = frc;
    *written = o.written;

    // Binary input has no record ends: its one record is the whole file.
    if (K == VMI_BINARY && rc == VMA_OK && recfm == 'V' && s.consumed() > VMI_MAX_RECORD)
        rc = VMA_ELRECLZOS;
    return rc;
}

}  // namespace

int vmi_add_lzw(vma_archive *a, vmi_source &src, FILE *temp, char recfm, uint64_t *written) {
    return vmi_with_kind(src.kind, [&](auto k) { return encode<decltype(k)::value>(a->lzw, src, temp, recfm, written); });
}
