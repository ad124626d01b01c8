// LZW encoding of host files.
//
// The encoder is the exact counterpart of the LZW decoder: fixed 12-bit
// codes, entries allocated as the decoder allocates them (vmi_lzw_tree), so
// both sides number them identically, leaf recycling included.
//
// Speed comes from the shape of the hot loop, one input byte per step while
// the current string grows.  Each string carries a hash of its symbols,
// computed from its prefix's hash and its last symbol; that hash picks the
// slot where the string's entry is looked for.  So the next step's slot is
// known from arithmetic alone, and the loads of successive steps overlap
// instead of waiting on each other.  A slot holds the entry with its prefix
// and last byte, so one load both finds and checks it.  Entries leave the
// hash by backward shifting (linear probing), so no marker of a removed
// entry ever lengthens a probe.  The host file is taken a buffer at a time,
// a text line at a time, and codes leave through a 64-bit bit buffer.
// Everything lives in the handle: encoding allocates nothing, and memory
// does not grow with the host file.
#include "source.h"

#include <array>
#include <cstring>

namespace {

constexpr unsigned kMask = VMI_LZW_SLOTS - 1;
constexpr unsigned kShift = 32 - VMI_LZW_SLOTS_BITS;
constexpr uint32_t kMul = 0x9E3779B1u;
constexpr unsigned kNoHole = ~0u;

// Fixed pseudo-random values: one per stored byte and one for a record end
// (mixed into a string's hash), and one per symbol (the hash of a string of
// that symbol alone).
struct Tables {
    std::array<uint32_t, 257> step;  // [256]: the record end
    std::array<uint32_t, 257> root;
};
constexpr Tables make_tables() {
    Tables t{};
    uint64_t x = 0x9E3779B97F4A7C15u;
    auto next = [&x]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return (uint32_t)(x >> 16);
    };
    for (auto &v : t.step)
        v = next();
    for (auto &v : t.root)
        v = next();
    return t;
}
constexpr Tables kTables = make_tables();

// Hash of a string from its prefix's hash and its last byte (or 256, the
// record end).
inline uint32_t extend(uint32_t id, unsigned byte) { return (id ^ kTables.step[byte]) * kMul; }
inline unsigned home(uint32_t id) { return id >> kShift; }

// Codes go out through a bit buffer, most significant bits first: two codes
// make three bytes.  The buffer is written 8 bytes at a time; of those only
// the whole bytes count, the rest is written again by the next code.
struct Out {
    FILE *f;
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
        size_t n = (size_t)(p - buf);
        size_t w = n && rc == VMA_OK ? fwrite(buf, 1, n, f) : 0;
        written += w;
        if (w != n)
            rc = VMA_EWRITE;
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
        // The previous encoding's entries leave the lookup structure; the
        // structure is never cleared whole, so a small file costs little.
        for (unsigned e = VMI_FIRST_FREE; e <= d.high; ++e) {
            if ((d.key[e] & 0x1FF) == 0)
                d.end_child[d.key[e] >> 9] = 0;
            else
                d.slot[d.where[e]] = 0;
        }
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
        uint32_t id = id_;
        if (cur == VMI_LZW_NONE) {  // the first symbol is always its own root entry
            unsigned x = Translate ? xl[*p++] : *p++;
            cur = x + 1;
            id = kTables.root[cur];
        }
        const uint32_t *slot = d_.slot;
        for (; p < end; ++p) {
            unsigned x = Translate ? xl[*p] : *p;
            uint32_t next = extend(id, x);
            uint32_t want = (cur | x << 12) << 12;
            uint32_t hit = (slot[home(next)] ^ want) - 1;
            if (__builtin_expect(hit < VMI_CODES - 1, 1)) {
                cur = hit + 1;
                id = next;
                continue;
            }
            unsigned c = miss(cur, want, next);
            if (c != VMI_LZW_NONE) {  // found further along the probe
                cur = c;
                id = next;
            } else {
                cur = x + 1;
                id = kTables.root[cur];
            }
        }
        cur_ = cur;
        id_ = id;
    }

    // A record end (symbol 0).
    void end_record() {
        unsigned cur = cur_;
        if (cur == VMI_LZW_NONE) {
            cur_ = 0;
            id_ = kTables.root[0];
            return;
        }
        uint32_t next = extend(id_, 256);
        unsigned c = d_.end_child[cur];
        if (c) {
            cur_ = c;
            id_ = next;
            return;
        }
        unsigned hole;
        unsigned e = add(cur, 0, next, &hole);
        if (e != VMI_LZW_NONE)
            d_.end_child[cur] = (uint16_t)e;
        cur_ = 0;
        id_ = kTables.root[0];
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
    // The string cur + byte, as a slot holds it without its entry (want),
    // was not in its home slot: look further along; when the string is new,
    // emit cur and add it.  Returns the entry found, or VMI_LZW_NONE when
    // the string was new.
    __attribute__((noinline)) unsigned miss(unsigned cur, uint32_t want, uint32_t id) {
        unsigned i = home(id);
        for (uint32_t v; (v = d_.slot[i]) != 0;) {
            if ((v ^ want) - 1 < VMI_CODES - 1)
                return v ^ want;
            i = (i + 1) & kMask;
        }
        unsigned hole = kNoHole;
        unsigned e = add(cur, (want >> 24) + 1, id, &hole);
        if (e != VMI_LZW_NONE) {
            // A removal leaves exactly one slot empty that was not; when it
            // lies on the probe path before i, the string goes there.
            unsigned h = home(id);
            if (hole != kNoHole && ((hole - h) & kMask) < ((i - h) & kMask))
                i = hole;
            d_.slot[i] = want | e;
            d_.where[e] = (uint16_t)i;
        }
        return VMI_LZW_NONE;
    }

    // The string cur + symbol sym (hash id) is new: emit cur's code and
    // allocate the new string an entry just as the decoder will when it
    // reads that code.  Returns the entry (its place in the lookup
    // structure still to be filled), or VMI_LZW_NONE when none was free.
    unsigned add(unsigned cur, unsigned sym, uint32_t id, unsigned *hole) {
        o_.put(cur);
        vmi_lzw_tree &t = d_.tree;
        t.add_child(cur);
        unsigned e = t.take();
        if (e == VMI_LZW_NONE) {
            t.drop_child(cur);
            return e;
        }
        uint32_t old = d_.key[e];
        if (e > d_.high) {  // the first use of this entry
            d_.high = (uint16_t)e;
        } else {  // a recycled leaf
            t.drop_child(old >> 9);
            if ((old & 0x1FF) == 0)
                d_.end_child[old >> 9] = 0;
            else
                *hole = remove(e);
        }
        d_.key[e] = (uint32_t)cur << 9 | sym;
        d_.id[e] = id;
        return e;
    }

    // Take entry e out of the hash.  Linear probing: the entries after it
    // in its cluster move back where their probe sequences allow.  Returns
    // the slot left empty.
    unsigned remove(unsigned e) {
        uint32_t *slot = d_.slot;
        unsigned i = d_.where[e];
        for (unsigned j = i;;) {
            j = (j + 1) & kMask;
            uint32_t v = slot[j];
            if (!v)
                break;
            unsigned c = v & 0xFFF;
            unsigned k = home(d_.id[c]);
            // c may fill the hole at i unless its home lies cyclically in (i, j].
            if (((j - k) & kMask) >= ((j - i) & kMask)) {
                slot[i] = v;
                d_.where[c] = (uint16_t)i;
                i = j;
            }
        }
        slot[i] = 0;
        return i;
    }

    vmi_lzw_enc &d_;
    Out &o_;
    unsigned cur_ = VMI_LZW_NONE;  // the current string; none before the first symbol
    uint32_t id_ = 0;              // its hash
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

int vmi_add_lzw(vma_archive *a, vmi_source &src, FILE *temp, char recfm, uint64_t *written) {
    // The bit buffer writes 8 bytes at a time: the output area has room
    // behind its last whole byte.
    Out o = {temp, a->outbuf, a->outbuf, 0, 0, 0, VMA_OK};
    int rc = vmi_with_kind(src.kind, [&](auto k) { return encode<decltype(k)::value>(a->lzw_enc, src, o, recfm); });
    int frc = rc == VMA_OK ? o.finish() : o.flush();
    if (rc == VMA_OK)
        rc = frc;
    *written = o.written;
    // Binary input has no record ends: its one record is the whole file.
    if (rc == VMA_OK && src.kind == VMI_BINARY && recfm == 'V' && src.consumed() > VMI_MAX_RECORD)
        rc = VMA_ELRECLZOS;
    return rc;
}
