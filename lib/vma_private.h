// Private layout of the archive handle and the helpers the library's sources
// share.  Nothing here is part of the public interface.
#ifndef PLOVIK_VMA_PRIVATE_H
#define PLOVIK_VMA_PRIVATE_H

#include "vmarc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <sys/stat.h>

// Sizes of the fixed tables and buffers.
enum : unsigned {
    VMA_PUSHBACK = 128,       // room in front of the read area for push-back
    VMA_READ_AREA = 65536,    // one read of the archive or host file
    VMA_OUT_AREA = 65536,     // output buffer of the record writer
    VMA_CODES = 4096,         // 12-bit codes
    VMA_FIRST_FREE = 257,     // first code that can be assigned
    VMA_HASH = 5003,          // buckets of the LZW encoder
    VMA_DETECT_LIMIT = 1024   // bytes looked at to tell text from binary
};

// Header flags byte.
enum : uint8_t {
    VMA_FLAG_EXT = 0x01,     // 12-byte extension with a 32-bit record length
    VMA_FLAG_2000 = 0x20,    // the year lies in the 2000s
    VMA_FLAG_ASIS = 0x40,    // method ASIS
    VMA_FLAG_S2 = 0x80,      // method S2 (when ASIS is clear); neither: LZW
    VMA_FLAG_ALLOWED = 0xE1
};

// The 8-byte marker that starts every subfile header: ":CFF    " in EBCDIC.
extern const unsigned char vma_hid[8];

// One subfile: the library's list node around the public record.
struct vma_entry {
    vma_entry *next;
    int64_t new_offset;    // where the running commit put the data
    int64_t data_offset;   // where the stored data starts (archive or temp file)
    uint8_t method_flags;  // VMA_FLAG_ASIS, VMA_FLAG_S2 or 0 (LZW)
    uint8_t in_temp;       // the data lies in the temporary file
    uint8_t written;       // the subfile exists in an archive file
    uint8_t complete;      // the stored data is whole (read, or added successfully)
    subfile rec;           // pointers handed to callers point here
};

// The LZW dictionary, shared by decoder and encoder.  Codes are indexes.  It
// is kept as parallel arrays so that the hot loops touch only compact ones:
// the decoder's walk and the encoder's lookups read just `key`.
enum : uint16_t {
    LZW_NONE = 0xFFFF,     // parent: never assigned
    LZW_ROOT = 0xFFFE      // parent: a single-symbol entry
};
struct lzw_dict {
    uint32_t key[VMA_CODES];       // parent << 16 | symbol (its last symbol)
    uint16_t children[VMA_CODES];  // entries whose parent this is (+1 for roots)
    // Decoder only:
    uint16_t depth[VMA_CODES];     // string length
    uint16_t first[VMA_CODES];     // first symbol of the string
    uint8_t has_end[VMA_CODES];    // the string holds a record-end symbol
    // Encoder only: hash buckets, each a circular doubly linked list.
    uint16_t bnext[VMA_CODES], bprev[VMA_CODES];
    uint16_t head[VMA_HASH];       // first entry of each bucket, LZW_NONE if empty
    uint16_t alloc;                // allocation position (last entry allocated)
    uint16_t pending;              // entry waiting for its symbol, LZW_NONE if none
};

inline uint32_t lzw_key(uint16_t parent, uint16_t symbol) { return (uint32_t)parent << 16 | symbol; }
inline uint16_t lzw_parent(uint32_t key) { return (uint16_t)(key >> 16); }
inline uint16_t lzw_symbol(uint32_t key) { return (uint16_t)key; }

// S2 dictionary entry.  Codes are indexes; 0xFFFF means none.
// The list of entries sharing a left part is not kept: an entry is only
// recycled when nothing uses it, so unlinking needs no list.
struct s2_entry {
    uint16_t left, right;   // parts; left == S2_NONE for a single-symbol entry
    uint16_t weight;        // 2 * length - 2
    uint16_t uses;          // entries using this one as a part (+1 for roots)
    uint16_t symbol;
};
enum : uint16_t { S2_NONE = 0xFFFF };

struct vma_archive {
    // Translation pair (vma_setconv); header fields always use the built-ins.
    unsigned char a2e[256];
    unsigned char e2a[256];

    int rc;                // last return code
    unsigned mode;         // conversion mode 0..3

    // Flags of the current transfer and of the archive.
    uint8_t translate;     // the transfer is text
    uint8_t write_out;     // decoded data goes to the output file
    uint8_t detect;        // this decoding is the detection pass
    uint8_t dirty;         // changed since open or commit

    char *path;            // archive path (owned)
    FILE *archive;         // input archive stream, null for a new archive
    char *temp_path;       // temporary file of added data (owned)
    FILE *temp;
    FILE *cur;             // stream of the subfile being decoded

    // Input buffer: push-back area then read area.
    unsigned char inbuf[VMA_PUSHBACK + VMA_READ_AREA];
    size_t in_pos;         // index of the next byte in inbuf
    size_t in_end;         // one past the last valid byte
    int64_t in_area_off;   // file offset of inbuf[VMA_PUSHBACK]
    int64_t consumed;      // bytes returned by get() since the data start
    FILE *in_stream;       // stream the read area was filled from, or null

    // Output state of the record writer.
    FILE *out;
    unsigned char outbuf[VMA_OUT_AREA];
    size_t out_fill;       // bytes waiting in outbuf
    uint64_t rec_fill;     // bytes in the current record (overflow check)
    uint64_t rec_cap;      // capacity of one record
    int64_t delivered;     // data bytes handed out, plus added line ends

    // Record format state.
    char recfm;
    uint32_t lrecl;
    uint64_t f_count;      // bytes in the current F record
    unsigned rec_ends;     // consecutive record-end symbols
    int held;              // held byte of the code reader, -1 none
    uint8_t detected;      // detected content type of this decoding

    // Decoder tables.
    lzw_dict lzw;
    uint16_t strbuf[VMA_CODES + 1]; // one decoded string, or the S2 walk's stack
    s2_entry s2[VMA_CODES];
    uint16_t s2_last;      // last created entry, S2_NONE before the first

    // Subfile list.
    vma_entry *first, *last, *active;

    // Retention.
    vma_entry *retained;
    subfile saved;
    uint8_t saved_flags;
    uint8_t saved_dirty;

    // Adding state (vma_add and the LZW encoder).
    uint64_t add_read;     // bytes read from the host file
    uint64_t add_written;  // bytes written to the temporary file
    uint64_t cur_rec;      // length of the current record
    uint64_t longest;      // longest record
    uint8_t pending_end;   // getbyte: a record end is due
    int held_half;         // putcode: held low 4 bits, -1 none
};

// Built-in translation tables (IBM-1047 <-> ISO 8859-1).
extern const unsigned char e2a_tab[256];
extern const unsigned char a2e_tab[256];

// Store and return a code.
inline int vma_fail(vma_archive *a, int rc) {
    a->rc = rc;
    return rc;
}

// ---- byte reader (scan.cpp) ---------------------------------------------

int vma_refill(vma_archive *a);

// Scan the whole archive stream, building one entry per subfile: 0 or a code.
int vma_scan(vma_archive *a);

// Next byte of the current input stream, or -1 at the end or on a read error
// (then rc is 1).
inline int get(vma_archive *a) {
    if (a->in_pos < a->in_end) {
        ++a->consumed;
        return a->inbuf[a->in_pos++];
    }
    return vma_refill(a);
}

// Put n bytes back in front of the read position, to be read again in order.
void vma_pushback(vma_archive *a, const unsigned char *bytes, size_t n);

// File offset of the next byte get() returns.
inline int64_t vma_tell(const vma_archive *a) {
    return a->in_area_off + (int64_t)a->in_pos - (int64_t)VMA_PUSHBACK;
}

// Position the current input stream at off; drops buffered bytes unless they
// already cover off.  Returns false on failure.
bool vma_seek(vma_archive *a, int64_t off);

// Forget the read area (after the stream was written to or reopened).
inline void vma_drop_input(vma_archive *a) {
    a->in_pos = a->in_end = VMA_PUSHBACK;
    a->in_stream = nullptr;
}

// ---- record writer (extract.cpp) ----------------------------------------

// Write outbuf to the output file; false (rc 2) on a short write.  Records
// are collected in outbuf across record ends and written in large pieces; the
// bytes reach the host file in the same order, so the file is the same.
bool vma_flush_out(vma_archive *a);

// Decode the active subfile with the transfer flags as set: 1 ok, 0 failure.
int extract(vma_archive *a);

// ---- decoders -------------------------------------------------------------

// Read one 12-bit code: the code, or -1 at the end of input (rc 1 if a read
// error caused it).
inline int vma_getcode(vma_archive *a) {
    int c = get(a);
    if (c < 0)
        return -1;
    if (a->held >= 0) {
        int code = ((a->held & 0x0F) << 8) | c;
        a->held = -1;
        return code;
    }
    int d = get(a);
    if (d < 0)
        return -1;
    a->held = d;
    return (c << 4) | (d >> 4);
}

// Encoder hash bucket of an entry's key (parent and symbol).  The bucket only
// decides where lookups search, never which codes are emitted; a
// multiplicative hash spreads the keys over all 5003 buckets.
inline unsigned vma_lzw_hash(uint32_t key) {
    return (unsigned)(((uint64_t)(key * 0x9E3779B1u) * VMA_HASH) >> 32);
}

// Put entry e (its key set) at the front of its bucket.
inline void vma_lzw_link(lzw_dict &d, uint16_t e) {
    unsigned h = vma_lzw_hash(d.key[e]);
    uint16_t head = d.head[h];
    if (head == LZW_NONE) {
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
inline void vma_lzw_unlink(lzw_dict &d, uint16_t e) {
    unsigned h = vma_lzw_hash(d.key[e]);
    if (d.bnext[e] == e) {
        d.head[h] = LZW_NONE;
    } else {
        d.bnext[d.bprev[e]] = d.bnext[e];
        d.bprev[d.bnext[e]] = d.bprev[e];
        if (d.head[h] == e)
            d.head[h] = d.bnext[e];
    }
    d.bnext[e] = d.bprev[e] = LZW_NONE;
}

int vma_decode_lzw(vma_archive *a);   // 1 ok, 0 failure (rc stored)
int vma_decode_s2(vma_archive *a);
void vma_lzw_init(vma_archive *a, bool with_buckets);
// Allocate a dictionary entry after the allocation position, as decoder and
// encoder both do: returns the code or LZW_NONE.
uint16_t vma_lzw_alloc(vma_archive *a);

// ---- entries ----------------------------------------------------------------

inline vma_entry *vma_entry_of(subfile *rec) {
    return reinterpret_cast<vma_entry *>(reinterpret_cast<char *>(rec) - offsetof(vma_entry, rec));
}

// Append a zeroed entry with the default attributes; null when out of memory.
vma_entry *vma_append_entry(vma_archive *a);
void vma_set_active(vma_archive *a, vma_entry *e);  // also ends a retention

// ---- files -------------------------------------------------------------------

// Create "<base><suffix>XXXXXX" exclusively with the given permission bits
// (the creation mask applies), opened "r+b".  On success *name receives the
// malloc'ed name.  Returns 0, VMA_ENOMEM, VMA_EWRITE (no unique name could
// be made) or VMA_EOPENTMP.
int vma_create_unique(const char *base, const char *suffix, unsigned perm, char **name, FILE **fp);

// Opens path for binary reading if it is a regular file, without blocking on
// a FIFO or device on the way; *st (if given) receives its status.  Null
// with errno set otherwise (ENOENT when nothing exists at path).
FILE *vma_open_regular(const char *path, struct stat *st);

// Permission bits for files made beside the archive: those of the open
// archive, or 0644.
unsigned vma_archive_perm(const vma_archive *a);

#endif
