// LZW encoding of host files, and the symbol source that turns a host file
// into the symbols every writer stores: 0 a record end, n (1 to 256) the data
// byte n-1.
//
// The encoder is the exact counterpart of the LZW decoder: fixed 12-bit
// codes, entries allocated with the decoder's scan (so both sides number them
// identically, leaf recycling included), strings found through the hash
// buckets of the shared dictionary.  Everything lives in the handle: encoding
// allocates nothing, and memory does not grow with the host file.
#include "vma_private.h"

#include <cstring>

namespace {

// How host bytes become symbols; fixed for one vma_add.
enum Kind {
    BINARY,  // bytes as they are, no record ends
    FTEXT,   // fixed-length text: every byte translated, line ends included
    VTEXT    // variable-length text: one record per line
};

// State of the symbol source.  The encoder keeps it in locals while it runs;
// between calls from the ASIS writer it lives in the handle's adding state
// and read position (the read area is the handle's input buffer, which the
// decoders share: vma_add drops it afterwards).
struct Src {
    vma_archive *a;
    FILE *host;
    size_t pos, end;   // next and one past the last byte in a->inbuf
    uint64_t read;     // bytes read into the buffer so far
    uint64_t cur;      // length of the current record (VTEXT)
    uint64_t longest;  // longest record (VTEXT)
    bool pending;      // a record end is due (VTEXT, after an empty line)
};

// A record length the header's 32-bit field cannot hold.
const uint64_t MAX_RECORD = 0xFFFFFFFFu;

// Read the next 64 KiB: 1 bytes came, 0 end of input, -1 read error.
int refill(Src &s) {
    unsigned char *area = s.a->inbuf + VMA_PUSHBACK;
    size_t n = fread(area, 1, VMA_READ_AREA, s.host);
    if (ferror(s.host))
        return -1;
    if (n == 0)
        return 0;
    s.pos = VMA_PUSHBACK;
    s.end = VMA_PUSHBACK + n;
    s.read += n;
    return 1;
}

// The next symbol into sym (-1 at the end of the input).  Returns 0, or the
// code of a failure: 1 read error, 18 a V text line too long for the header.
template <Kind K>
inline int next_symbol(Src &s, int &sym) {
    if (K == VTEXT && s.pending) {
        s.pending = false;
        s.cur = 0;
        sym = 0;
        return VMA_OK;
    }
    for (;;) {
        if (s.pos == s.end) {
            int r = refill(s);
            if (r <= 0) {
                sym = -1;
                return r < 0 ? VMA_EREAD : VMA_OK;
            }
        }
        unsigned b = s.a->inbuf[s.pos++];
        if (K == BINARY) {
            sym = (int)b + 1;
            return VMA_OK;
        }
        if (K == VTEXT) {
            if (b == '\r')
                continue;
            if (b == '\n') {
                if (s.cur) {
                    s.cur = 0;
                    sym = 0;
                    return VMA_OK;
                }
                // A record of length 0 would end the data: an empty line
                // becomes one blank.
                b = ' ';
                s.pending = true;
            }
            if (++s.cur > s.longest) {
                s.longest = s.cur;
                if (s.longest > MAX_RECORD)
                    return VMA_ELRECLZOS;
            }
        }
        sym = (int)s.a->a2e[b] + 1;
        return VMA_OK;
    }
}

Kind kind_of(const vma_archive *a) { return !a->translate ? BINARY : a->recfm == 'F' ? FTEXT : VTEXT; }

Src load(vma_archive *a, FILE *host) {
    return Src{a, host, a->in_pos, a->in_end, a->add_read, a->cur_rec, a->longest, a->pending_end != 0};
}

void store(const Src &s) {
    vma_archive *a = s.a;
    a->in_pos = s.pos;
    a->in_end = s.end;
    a->add_read = s.read;
    a->cur_rec = s.cur;
    a->longest = s.longest;
    a->pending_end = s.pending;
}

// Output of packed codes, staged in a local buffer and written in pieces.
struct Out {
    FILE *f;
    int held;           // low 4 bits of the first code of a pair, -1 none
    size_t n;           // bytes waiting in buf
    uint64_t written;   // bytes that reached the stream
    unsigned char buf[8192];
};

bool flush(Out &o) {
    size_t w = o.n ? fwrite(o.buf, 1, o.n, o.f) : 0;
    o.written += w;
    bool ok = w == o.n;
    o.n = 0;
    return ok;
}

inline bool emit(Out &o, unsigned byte) {
    if (o.n == sizeof o.buf && !flush(o))
        return false;
    o.buf[o.n++] = (unsigned char)byte;
    return true;
}

// Two codes go into three bytes, most significant bits first; the first
// code of a pair leaves its low 4 bits held for the middle byte.
inline int putcode(Out &o, unsigned code) {
    bool ok;
    if (o.held < 0) {
        ok = emit(o, code >> 4);
        o.held = (int)(code & 0x0F);
    } else {
        ok = emit(o, ((unsigned)o.held << 4) | (code >> 8)) && emit(o, code & 0xFF);
        o.held = -1;
    }
    return ok ? VMA_OK : VMA_EWRITE;
}

template <Kind K>
int encode(vma_archive *a, FILE *host) {
    Src s = load(a, host);
    Out o;
    o.f = a->temp;
    o.held = -1;
    o.n = 0;
    o.written = 0;

    vma_lzw_init(a, true);
    lzw_dict &d = a->lzw;

    int sym = -1, last = -1;
    uint16_t cur = LZW_NONE;  // the current string; none before the first symbol
    int rc = next_symbol<K>(s, sym);
    if (rc == VMA_OK && sym >= 0) {
        // A single symbol is always its own root entry: no lookup needed.
        cur = (uint16_t)sym;
        last = sym;
        for (;;) {
            rc = next_symbol<K>(s, sym);
            if (rc != VMA_OK || sym < 0)
                break;
            last = sym;
            const uint32_t want = lzw_key(cur, (uint16_t)sym);
            uint16_t head = d.head[vma_lzw_hash(want)], e = head;
            bool found = false;
            if (e != LZW_NONE) {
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
            e = vma_lzw_alloc(a);
            if (e != LZW_NONE) {
                uint16_t old = lzw_parent(d.key[e]);
                if (old < VMA_CODES) {  // a recycled leaf
                    vma_lzw_unlink(d, e);
                    --d.children[old];
                }
                d.key[e] = want;
                d.children[e] = 0;
                vma_lzw_link(d, e);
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
        if (cur != LZW_NONE)
            rc = putcode(o, cur);
        if (rc == VMA_OK)
            rc = putcode(o, 0);
        if (rc == VMA_OK && a->recfm == 'V' && last != 0)
            rc = putcode(o, 0);
        // An odd number of codes: the last is 0, its low half a zero nibble.
        if (rc == VMA_OK && o.held >= 0 && !emit(o, (unsigned)o.held << 4))
            rc = VMA_EWRITE;
    }
    if (!flush(o) && rc == VMA_OK)
        rc = VMA_EWRITE;

    // Binary input has no record ends: its one record is the whole file.
    if (K == BINARY) {
        s.longest = s.read - (s.end - s.pos);
        if (rc == VMA_OK && a->recfm == 'V' && s.longest > MAX_RECORD)
            rc = VMA_ELRECLZOS;
    }
    store(s);
    a->held_half = o.held;
    a->add_written += o.written;
    return rc;
}

}  // namespace

int getbyte(vma_archive *a, FILE *host, int *sym) {
    Src s = load(a, host);
    int rc;
    switch (kind_of(a)) {
    case BINARY:
        rc = next_symbol<BINARY>(s, *sym);
        break;
    case FTEXT:
        rc = next_symbol<FTEXT>(s, *sym);
        break;
    default:
        rc = next_symbol<VTEXT>(s, *sym);
        break;
    }
    store(s);
    return rc == VMA_OK ? VMA_OK : vma_fail(a, rc);
}

int add_lzw(vma_archive *a, FILE *host) {
    int rc;
    switch (kind_of(a)) {
    case BINARY:
        rc = encode<BINARY>(a, host);
        break;
    case FTEXT:
        rc = encode<FTEXT>(a, host);
        break;
    default:
        rc = encode<VTEXT>(a, host);
        break;
    }
    return vma_fail(a, rc);
}
