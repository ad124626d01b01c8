// LZW encoding of host files.
//
// The encoder is the exact counterpart of the LZW decoder: fixed 12-bit
// codes, entries allocated as the decoder allocates them (vmi_lzw_tree), so
// both sides number them identically, leaf recycling included.
//
// Speed comes from the shape of the hot loop, one input byte per step while
// the current string grows: the entry of the string plus the next byte is
// one load from a table with a row per byte and a column per entry
// (vmi_lzw_enc), and only a new string leaves the loop.  The host file is
// taken a buffer at a time, a text line at a time, and codes leave through
// a 64-bit bit buffer.  Everything lives in the handle: encoding allocates
// nothing, and memory does not grow with the host file.
#include "source.h"

#include <cstring>

namespace {

// Codes go out through a bit buffer, most significant bits first: two codes
// make three bytes.  The buffer is written 8 bytes at a time; of those only
// the whole bytes count, the rest is written again by the next code.
struct Out {
    int fd;              // the temporary file, written at offsets: a small
                         // subfile's codes take one system call
    int64_t at;          // where the next bytes go
    unsigned char *buf;  // VMI_OUT_AREA bytes
    unsigned char *p;    // next byte to fill
    uint64_t acc;        // bits not yet whole bytes, in the low bits
    unsigned bits;       // how many (0 to 7)
    uint64_t written;    // bytes that reached the stream
    int rc;              // 0, or VMA_EWRITE once a write failed

    void put(unsigned code) {
        acc = acc << 12 | code;
        bits += 12;
        uint64_t v = __builtin_bswap64(acc << (64 - bits));  // most significant byte first
        memcpy(p, &v, 8);
        p += bits / 8;
        bits %= 8;
        if (p > buf + VMI_OUT_AREA - 16)
            flush();
    }
    // Write the whole bytes waiting: 0 or VMA_EWRITE.  After a failed
    // write nothing more is written.
    int flush() {
        const size_t n = rc == VMA_OK ? (size_t)(p - buf) : 0;
        if (n) {
            const int64_t put = vmi_pwrite_all(fd, buf, n, at);
            at += put;
            written += (uint64_t)put;
            if (put != (int64_t)n)
                rc = VMA_EWRITE;
        }
        if (bits)  // the partial byte moves to the front
            buf[0] = *p;
        p = buf;
        return rc;
    }
    // The last partial byte (an odd number of codes leaves the last code's
    // low half in the high half of a byte), then everything: 0 or VMA_EWRITE.
    int finish() {
        if (bits) {
            ++p;
            bits = 0;
        }
        return flush();
    }
};

// One encoding: the current string and the dictionary.
class Encoder {
public:
    Encoder(vmi_lzw_enc &d, Out &o) : d_(d), o_(o) {
        // The previous encoding's entries leave the table; the table is
        // never cleared whole, so a small file costs little.
        for (unsigned e = VMI_FIRST_FREE; e <= d.high; ++e)
            d.child[d.key[e] & 0x1FF][d.key[e] >> 9] = 0;
        d.high = VMI_FIRST_FREE - 1;
        d.tree.init();
    }

    // The data symbols of bytes [p, end), each the byte xl[b] (or b itself
    // when xl is null) plus one.
    template <bool Translate>
    void run(const unsigned char *p, const unsigned char *end, const unsigned char *xl) {
        if (p == end)
            return;
        unsigned cur = cur_;
        if (cur == VMI_LZW_NONE) {  // the first symbol is always its own root entry
            unsigned x = Translate ? xl[*p++] : *p++;
            cur = x + 1;
        }
        const uint16_t(*child)[VMI_CODES] = d_.child;
        for (; p < end; ++p) {
            unsigned x = Translate ? xl[*p] : *p;
            unsigned c = child[x][cur];
            if (__builtin_expect(c != 0, 1)) {
                cur = c;
                continue;
            }
            add(cur, x);
            cur = x + 1;
        }
        cur_ = cur;
    }

    // A record end (symbol 0).
    void end_record() {
        unsigned cur = cur_;
        if (cur == VMI_LZW_NONE) {
            cur_ = 0;
            return;
        }
        unsigned c = d_.child[VMI_LZW_END_ROW][cur];
        if (c) {
            cur_ = c;
            return;
        }
        add(cur, VMI_LZW_END_ROW);
        cur_ = 0;
    }

    // The end of the data: the current string, then a record end, and for V
    // data a second one unless the data ended with one.
    void end(bool fixed, bool ended) {
        if (cur_ != VMI_LZW_NONE)
            o_.put(cur_);
        o_.put(0);
        if (!fixed && !ended)
            o_.put(0);
    }

private:
    // The string cur + the symbol of row is new: emit cur's code and
    // allocate the new string an entry just as the decoder will when it
    // reads that code (none when every entry is some string's prefix).
    __attribute__((noinline)) void add(unsigned cur, unsigned row) {
        o_.put(cur);
        vmi_lzw_tree &t = d_.tree;
        t.add_child(cur);
        unsigned e = t.take();
        if (e == VMI_LZW_NONE) {
            t.drop_child(cur);
            return;
        }
        if (e > d_.high) {  // the first use of this entry
            d_.high = (uint16_t)e;
        } else {  // a recycled leaf
            uint32_t old = d_.key[e];
            t.drop_child(old >> 9);
            d_.child[old & 0x1FF][old >> 9] = 0;
        }
        d_.key[e] = (uint32_t)cur << 9 | row;
        d_.child[row][cur] = (uint16_t)e;
    }

    vmi_lzw_enc &d_;
    Out &o_;
    unsigned cur_ = VMI_LZW_NONE;  // the current string; none before the first symbol
};

// Blanks from the end of the current F text line to the record length.
void fill(Encoder &enc, vmi_source &s, const unsigned char *xl) {
    static const unsigned char blanks[256] = {
#define B8 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '
#define B64 B8, B8, B8, B8, B8, B8, B8, B8
        B64, B64, B64, B64
#undef B64
#undef B8
    };
    s.padded += s.cur < s.lrecl;
    for (uint64_t left = s.lrecl - s.cur; left > 0;) {
        const size_t n = left < sizeof blanks ? (size_t)left : sizeof blanks;
        enc.run<true>(blanks, blanks + n, xl);
        left -= n;
    }
    s.cur = 0;
    ++s.frecords;
}

// Encode the whole source.  0 or a code.
template <vmi_kind K>
int encode(vmi_lzw_enc &d, vmi_source &s, Out &o, char recfm) {
    constexpr bool kText = K != VMI_BINARY;
    const unsigned char *xl = s.a2e;
    Encoder enc(d, o);
    bool ended = false;  // the last symbol was a record end
    int rc = VMA_OK;
    for (;;) {
        if (s.pos == s.end) {
            if ((rc = vmi_source_refill(s)) != VMA_OK || s.pos == s.end)
                break;
        }
        const unsigned char *p = s.buf + s.pos, *end = s.buf + s.end;
        s.pos = s.end;
        if (K == VMI_BINARY) {
            enc.run<kText>(p, end, xl);
        } else if (K == VMI_FTEXT) {
            // F text: one record per line, filled with blanks to the record
            // length, carriage returns dropped; a longer line is refused.
            while (p < end) {
                const unsigned char *nl = static_cast<const unsigned char *>(memchr(p, '\n', (size_t)(end - p)));
                const unsigned char *stop = nl ? nl : end;
                while (p < stop) {
                    const unsigned char *cr = static_cast<const unsigned char *>(memchr(p, '\r', (size_t)(stop - p)));
                    const unsigned char *seg = cr ? cr : stop;
                    if (s.cur + (uint64_t)(seg - p) > s.lrecl)
                        return VMA_ELONGLINE;
                    if (seg > p) {
                        enc.run<true>(p, seg, xl);
                        s.cur += (uint64_t)(seg - p);
                    }
                    s.crs += cr != nullptr;
                    p = cr ? cr + 1 : stop;
                }
                if (!nl)
                    break;
                p = nl + 1;
                fill(enc, s, xl);
            }
        } else {
            // V text: one record per line, carriage returns dropped; an
            // empty line is a record of one blank.
            while (p < end) {
                const unsigned char *nl = static_cast<const unsigned char *>(memchr(p, '\n', (size_t)(end - p)));
                const unsigned char *stop = nl ? nl : end;
                while (p < stop) {
                    const unsigned char *cr = static_cast<const unsigned char *>(memchr(p, '\r', (size_t)(stop - p)));
                    const unsigned char *seg = cr ? cr : stop;
                    if (seg > p) {
                        enc.run<true>(p, seg, xl);
                        s.cur += (uint64_t)(seg - p);
                        s.vdata += (uint64_t)(seg - p);
                        ended = false;
                    }
                    p = cr ? cr + 1 : stop;
                    s.crs += cr != nullptr;
                }
                if (s.cur > s.longest) {
                    s.longest = s.cur;
                    if (s.longest > VMI_MAX_RECORD)
                        return VMA_ELRECLZOS;
                }
                if (!nl)
                    break;
                p = nl + 1;
                if (s.cur == 0) {
                    static const unsigned char blank = ' ';
                    enc.run<true>(&blank, &blank + 1, xl);
                    ++s.vdata;
                    ++s.blanks;
                    if (s.longest == 0)
                        s.longest = 1;
                }
                enc.end_record();
                ++s.vrecords;
                s.cur = 0;
                ended = true;
            }
        }
        if ((rc = o.rc) != VMA_OK)
            break;
    }
    // A last F text line without a line end is filled too.
    if (K == VMI_FTEXT && rc == VMA_OK && s.cur) {
        s.unended = true;
        fill(enc, s, xl);
    }
    if (rc == VMA_OK) {
        enc.end(recfm == 'F', ended);
        rc = o.rc;
    }
    return rc;
}

}  // namespace

int vmi_add_lzw(vma_archive *a, vmi_source &src, FILE *temp, int64_t at, char recfm, uint64_t *written) {
    // The bit buffer writes 8 bytes at a time: the output area has room
    // behind its last whole byte.
    Out o = {fileno(temp), at, a->outbuf, a->outbuf, 0, 0, 0, VMA_OK};
    vmi_lzw_enc &tables = a->shared_enc ? *a->shared_enc : a->lzw_enc;
    int rc = vmi_with_kind(src.kind, [&](auto k) { return encode<decltype(k)::value>(tables, src, o, recfm); });
    int frc = rc == VMA_OK ? o.finish() : o.flush();
    if (rc == VMA_OK)
        rc = frc;
    *written = o.written;
    // Binary input has no record ends: its one record is the whole file.
    if (rc == VMA_OK && src.kind == VMI_BINARY && recfm == 'V' && src.consumed() > VMI_MAX_RECORD)
        rc = VMA_ELRECLZOS;
    return rc;
}
