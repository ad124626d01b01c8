// Private layout of the archive handle and the helpers the library's sources
// share.  Nothing here is part of the public interface.
//
// Conventions inside the library: every function that can fail returns 0
// (VMA_OK) or a VMA_E* code, as the public ones do; readers of single bytes
// or codes return the value or -1 and keep their failure in the reader (as
// getc and ferror do).  Names shared between sources start with vmi_;
// everything else is file-local.
#ifndef PLOVIK_VMA_PRIVATE_H
#define PLOVIK_VMA_PRIVATE_H

#include "platform.h"
#include "vmarc.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The message text of every return code, in code order: vma_strerror's table
// is built from this list and checked against the codes of vmarc.h when
// handle.cpp compiles.  A new code gets its line here and in vmarc.h.
#define VMI_MESSAGES(X)                                                                  \
    X(VMA_OK, "No error")                                                                \
    X(VMA_EREAD, "read error")                                                           \
    X(VMA_EWRITE, "write error")                                                         \
    X(VMA_EOVERFLOW, "Internal error - output buffer overflow")                          \
    X(VMA_ENOACTIVE, "caller error - no active subfile")                                 \
    X(VMA_EOPENIN, "failed to open input file")                                          \
    X(VMA_EOPENOUT, "failed to open output file")                                        \
    X(VMA_EOPENTMP, "failed to open temp file")                                          \
    X(VMA_ENOMEM, "not enough memory")                                                   \
    X(VMA_ESEEK, "repositioning within input file failed")                               \
    X(VMA_EBADARG, "caller error - bad argument passed to library function")             \
    X(VMA_ENOMORE, "no more entries")                                                    \
    X(VMA_ENOTFOUND, "subfile not found")                                                \
    X(VMA_ESHORT, "additional bytes expected, possibly corrupt input file")              \
    X(VMA_EUCMOPEN, "unable to open UCM")                                                \
    X(VMA_EUCMSBCS, "only single byte character sets are supported")                     \
    X(VMA_EUCMSUBCHAR, "UCM subchar is invalid")                                         \
    X(VMA_EUCMMAP, "missing or bad character map in UCM")                                \
    X(VMA_ELRECLZOS, "record length too large for z/OS and kin")                         \
    X(VMA_EASCII, "input file appears to be in ASCII format")                            \
    X(VMA_EBADDATA, "invalid compressed input data")                                     \
    X(VMA_EFNLEN, "file name limited to 8 characters")                                   \
    X(VMA_EFTLEN, "file type limited to 8 characters")                                   \
    X(VMA_EFMODE, "file mode limited to 1 alpha and 1 numeric character")                \
    X(VMA_EYEAR, "year must be greater than or equal to 1900")                           \
    X(VMA_EMONTH, "month must be within 1-12")                                           \
    X(VMA_EDAY, "day must be within 1-31")                                               \
    X(VMA_EHOUR, "hour must be within 0-23")                                             \
    X(VMA_EMINUTE, "minutes must be within 0-59")                                        \
    X(VMA_ESECOND, "seconds must be within 0-59")                                        \
    X(VMA_EWRITTEN, "field not modifiable once written to archive")                      \
    X(VMA_ERECFM, "record format must be F or V")                                        \
    X(VMA_ELRECL, "record length must be 1 to 65535")                                    \
    X(VMA_ENONAME, "filename pointer is NULL")                                           \
    X(VMA_ERETAINED, "subfile already retained")                                         \
    X(VMA_ENOTRETAINED, "subfile not previously retained")                               \
    X(VMA_ERENAME, "rename failed...manual rename required")                             \
    X(37, "") /* no name: never returned */                                              \
    X(VMA_ECANCEL, "cancelled")                                                          \
    X(VMA_ENOTARCHIVE, "not a VMARC archive")                                            \
    X(VMA_EDAMAGED, "archive is damaged and open read-only")                             \
    X(VMA_EREADONLY, "archive file is read-only")                                        \
    X(VMA_EEXIST, "output file already exists")                                          \
    X(VMA_ENOTREG, "not a regular file")                                                 \
    X(VMA_ESELF, "output file is the archive itself")                                    \
    X(VMA_ENOSPACE, "not enough free space")                                             \
    X(VMA_ELOCKED, "archive is being changed by another process")                        \
    X(VMA_ECHANGED, "archive file changed on disk since it was opened")                  \
    X(VMA_ELINKED, "archive file has other names (hard links)")                          \
    X(VMA_ELONGLINE, "text line longer than the fixed record length")

// The last code of the list above.
enum { VMI_LAST_CODE = VMA_ELONGLINE };

// Sizes of the fixed tables and buffers.
enum : unsigned {
    VMI_PUSHBACK = 128,        // room in front of the read area for push-back
    VMI_READ_AREA = 65536,     // one read of the archive or host file
    VMI_OUT_AREA = 262144,     // output buffer of the record writer
    VMI_OUT_KEEP = 65536,      // of it, output kept as history to copy strings from
    VMI_CODES = 4096,          // 12-bit codes
    VMI_FIRST_FREE = 257,      // first code that can be assigned
    VMI_DETECT_LIMIT = 1024,   // bytes looked at to tell text from binary
    VMI_PROGRESS_STEP = 65536  // work between two progress reports
};

// The longest record the header can describe (its 32-bit record length).
constexpr uint64_t VMI_MAX_RECORD = 0xFFFFFFFFu;

// Bytes of a subfile's marker and header: 38, or 50 with the extension a
// record length above 16 bits needs.
inline unsigned vmi_header_size(uint64_t lrecl) { return lrecl <= 0xFFFF ? 38 : 50; }

// Header flags byte.
enum : uint8_t {
    VMI_FLAG_EXT = 0x01,     // 12-byte extension with a 32-bit record length
    VMI_FLAG_2000 = 0x20,    // the year lies in the 2000s
    VMI_FLAG_ASIS = 0x40,    // method ASIS
    VMI_FLAG_S2 = 0x80,      // method S2 (when ASIS is clear); neither: LZW
    VMI_FLAG_ALLOWED = 0xE1
};

// The 8-byte marker that starts every subfile header: ":CFF    " in EBCDIC.
extern const unsigned char vmi_hid[8];

// Built-in translation tables (IBM-1047 <-> ISO 8859-1).
extern const unsigned char vmi_e2a_tab[256];
extern const unsigned char vmi_a2e_tab[256];

// One subfile: the library's list node around the public record.
struct vmi_entry {
    vmi_entry *next, *prev;
    int64_t new_offset;    // where the running commit put the data
    int64_t data_offset;   // where the stored data starts (archive or temp file)
    uint8_t method_flags;  // VMI_FLAG_ASIS, VMI_FLAG_S2 or 0 (LZW)
    uint8_t in_temp;       // the data lies in the temporary file
    uint8_t written;       // the subfile exists in an archive file
    uint8_t complete;      // the stored data is whole (read, or added successfully)
    uint8_t measured;      // a full decoding found where the data ends (its sizes are set)
    int64_t data_bytes;    // data bytes a full decoding delivers (added: the host file's)
    int64_t line_ends;     // line feeds text extraction adds to them
    subfile rec;           // pointers handed to callers point here
};

inline vmi_entry *vmi_entry_of(subfile *rec) {
    return reinterpret_cast<vmi_entry *>(reinterpret_cast<char *>(rec) - offsetof(vmi_entry, rec));
}

// ---- progress -----------------------------------------------------------------

// Progress of one operation: reports reach the callback at most once per
// VMI_PROGRESS_STEP of work.
struct vmi_progress {
    vma_progress_fn fn;  // null: no reports
    void *ctx;
    uint64_t total;      // the whole work
    uint64_t next;       // report once done reaches this
    int64_t base;        // file offset where the work starts (for the byte reader)

    // Report done of total: 0, or VMA_ECANCEL when the callback says stop.
    int report(uint64_t done) {
        if (!fn || done < next)
            return VMA_OK;
        next = done + VMI_PROGRESS_STEP;
        return fn(ctx, done < total ? done : total, total) ? VMA_ECANCEL : VMA_OK;
    }
};

inline vmi_progress vmi_progress_of(vma_progress_fn fn, void *ctx, uint64_t total) {
    return vmi_progress{fn, ctx, total, VMI_PROGRESS_STEP, 0};
}

// ---- byte reader (reader.cpp) -------------------------------------------------

// Buffered reading of the archive, the temporary file or a host file: a
// push-back area, then the read area.
struct vmi_reader {
    FILE *f;                 // stream the read area holds bytes of; null: nothing buffered
    size_t pos;              // index of the next byte in buf
    size_t end;              // one past the last valid byte
    int64_t area_off;        // file offset of buf[VMI_PUSHBACK]
    int64_t next;            // file offset the next read starts at
    bool at_end;             // a read found the end of the file
    int err;                 // VMA_EREAD or VMA_ECANCEL once reading failed, else 0
    vmi_progress *progress;  // told how far reading got after each read, or null
    unsigned char buf[VMI_PUSHBACK + VMI_READ_AREA];
};

// Next byte, or -1 at the end of the stream or after a failure (err set).
int vmi_refill(vmi_reader &r);
inline int vmi_get(vmi_reader &r) {
    if (r.pos < r.end)
        return r.buf[r.pos++];
    return vmi_refill(r);
}

// File offset of the next byte vmi_get returns.
inline int64_t vmi_tell(const vmi_reader &r) { return r.area_off + (int64_t)r.pos - (int64_t)VMI_PUSHBACK; }

// Put n bytes (the last ones read) back in front of the read position.
void vmi_pushback(vmi_reader &r, const unsigned char *bytes, size_t n);

// Read f from offset off on; buffered bytes are kept when they already cover
// off.  Clears err.  0 or VMA_ESEEK.
int vmi_seek(vmi_reader &r, FILE *f, int64_t off);

// Forget the read area (its stream was written to, or the buffer is needed
// for something else).
inline void vmi_reader_drop(vmi_reader &r) {
    r.pos = r.end = VMI_PUSHBACK;
    r.f = nullptr;
}

// ---- decoding -------------------------------------------------------------------

// Where decoded bytes go: fn(ctx, bytes, n) returns 0 or a VMA_E* code.
// A null fn: nowhere (the scan at open, the detection pass).
struct vmi_sink {
    int (*fn)(void *ctx, const void *data, size_t len);
    void *ctx;
};

// Everything one decoding of a subfile needs besides the subfile.
struct vmi_run {
    FILE *in;                // stream holding the stored data: archive or temporary file
    vmi_sink out;            // decoded bytes (out.fn null: not written anywhere)
    bool translate;          // text: bytes translated, record ends become line feeds
    bool detect;             // the detection pass: stops after 1024 bytes delivered
    vmi_progress *progress;  // input read (its base the data start), or null
};

// What a decoding learnt.
struct vmi_tally {
    int64_t delivered;  // data bytes handed out, plus added line ends
    int64_t v_ends;     // V records ended: the line feeds of text
    uint8_t detected;   // content type of the first 1024 bytes delivered (of a subfile without one)
};

// Decode subfile e as run says.  On success the entry's type (when unknown),
// and unless detecting its compressed and uncompressed sizes, are set.
// 0 or a code.
int vmi_extract(vma_archive *a, vmi_entry *e, const vmi_run &run);

// The decoders of the two dictionary methods (lzw_decode.cpp, s2_decode.cpp),
// with the input already positioned at the data: 0 or a code.
int vmi_decode_lzw(vma_archive *a, const vmi_entry *e, const vmi_run &run, vmi_tally &t);
int vmi_decode_s2(vma_archive *a, const vmi_entry *e, const vmi_run &run, vmi_tally &t);

// Scan the whole archive stream, building one entry per subfile: 0 or a code.
int vmi_scan(vma_archive *a, vmi_progress *progress);

// ---- dictionaries -------------------------------------------------------------

enum : uint16_t {
    VMI_LZW_NONE = 0xFFFF,  // no entry; as a parent: never assigned
    VMI_LZW_ROOT = 0xFFFE   // parent of a single-symbol entry
};

// Which LZW entry the next allocation takes.  Encoder and decoder allocate
// alike, so that both number their entries identically: starting after the
// allocation position, the first entry above 256 in cyclic order that is no
// string's prefix (has no children).  Child counts and a two-level bitmap of
// the childless entries make that a few word tests instead of a scan.
struct vmi_lzw_tree {
    uint16_t children[VMI_CODES];   // entries whose prefix this is (one more for a root)
    uint64_t leaf[VMI_CODES / 64];  // bit e: entry e (above 256) has no children
    uint64_t any;                   // bit w clear: leaf[w] is 0
    uint16_t alloc;                 // allocation position (last entry allocated)

    // Every entry above 256 unused (childless), the position at 256.
    void init() {
        // A root carries one child more, so that it never counts as childless.
        for (unsigned e = 0; e < VMI_CODES; ++e)
            children[e] = e < VMI_FIRST_FREE;
        for (auto &w : leaf)
            w = ~(uint64_t)0;
        leaf[0] = 0;
        leaf[VMI_FIRST_FREE / 64] = ~(uint64_t)0 << (VMI_FIRST_FREE % 64);
        any = ~(uint64_t)0 << (VMI_FIRST_FREE / 64);
        alloc = VMI_FIRST_FREE - 1;
    }
    // One more / one fewer child of entry e; the bitmap follows without
    // branches.
    // `any` may keep the bit of a word that became 0: next() clears it.
    void add_child(unsigned e) {
        unsigned k = children[e]++;
        leaf[e / 64] &= ~((uint64_t)(k == 0) << (e % 64));
    }
    void drop_child(unsigned e) {
        unsigned k = --children[e];
        uint64_t bit = (uint64_t)(k == 0) << (e % 64);
        leaf[e / 64] |= bit;
        any |= (uint64_t)(bit != 0) << (e / 64);
    }
    // The first childless entry at from or above, or VMI_LZW_NONE.
    unsigned next(unsigned from) {
        if (from >= VMI_CODES)
            return VMI_LZW_NONE;
        unsigned w = from / 64;
        uint64_t bits = leaf[w] & (~(uint64_t)0 << (from % 64));
        if (bits)
            return w * 64 + (unsigned)__builtin_ctzll(bits);
        for (;;) {
            uint64_t words = w == 63 ? 0 : any & (~(uint64_t)0 << (w + 1));
            if (!words)
                return VMI_LZW_NONE;
            w = (unsigned)__builtin_ctzll(words);
            if (leaf[w])
                return w * 64 + (unsigned)__builtin_ctzll(leaf[w]);
            any &= ~((uint64_t)1 << w);  // emptied since
        }
    }
    // Allocate: the entry, which becomes the allocation position, or
    // VMI_LZW_NONE when every entry has children.
    unsigned take() {
        unsigned e = next(alloc + 1u);
        if (e == VMI_LZW_NONE)
            e = next(VMI_FIRST_FREE);  // cyclic: up to the position itself
        if (e != VMI_LZW_NONE)
            alloc = (uint16_t)e;
        return e;
    }
};

// The LZW encoder's dictionary.  A string is found directly: one row per
// last symbol (the 256 bytes, then the record end), one column per prefix
// entry.  The row follows from the input alone, so a step of the encoding
// waits on one load, and rows of the bytes a text uses stay in the cache.
// Taking an entry out is one store, where a hash would move its neighbours.
// The lookup structure decides nothing but speed: the codes follow from the
// allocation alone.  Only the entries used are ever cleared: the handle
// starts zeroed, and each encoding clears what the previous one set.
enum : unsigned { VMI_LZW_END_ROW = 256 };  // the row of strings ending in a record end
struct vmi_lzw_enc {
    vmi_lzw_tree tree;
    uint16_t high;                   // the highest entry in use (below 257: none)
    uint32_t key[VMI_CODES];         // parent << 9 | row
    uint16_t child[257][VMI_CODES];  // [row][parent]: the entry of that string, 0 none
};

// The LZW decoder's dictionary.  Each entry's prefix and last symbol spell
// its string backwards; besides, each entry knows enough of its string to
// count it without spelling it: its length, first symbol, record ends, and
// what follows the last record end.
struct vmi_lzw_info {
    uint16_t len;    // string length
    uint16_t first;  // first symbol
    uint16_t ends;   // record-end symbols in the string; VMI_LZW_DOUBLE: two in a row somewhere
    uint16_t tail;   // symbols after the last record end (all when none)
};
enum : uint16_t { VMI_LZW_DOUBLE = 0x8000 };
struct vmi_lzw_dec {
    vmi_lzw_tree tree;
    uint32_t key[VMI_CODES];  // parent << 16 | last symbol; parent VMI_LZW_ROOT or VMI_LZW_NONE
    vmi_lzw_info info[VMI_CODES];
    int64_t pos[VMI_CODES];   // output offset of the string's last copy
};

// S2 dictionary entry.  Codes are indexes; 0xFFFF means none.
// The list of entries sharing a left part is not kept: an entry is only
// recycled when nothing uses it, so unlinking needs no list.
struct vmi_s2_entry {
    uint16_t left, right;   // parts; left == VMI_S2_NONE for a single-symbol entry
    uint16_t weight;        // 2 * length - 2
    uint16_t uses;          // entries using this one as a part (+1 for roots)
    uint16_t symbol;
};
enum : uint16_t { VMI_S2_NONE = 0xFFFF };

// ---- adding ------------------------------------------------------------------------

struct vmi_source;
// Encode the rest of the symbol source as LZW into temp from offset at on,
// past its stream (lzw_encode.cpp): 0 or a code; *written receives the
// bytes written either way.
int vmi_add_lzw(vma_archive *a, vmi_source &src, FILE *temp, int64_t at, char recfm, uint64_t *written);

// ---- host text encoding ---------------------------------------------------------------

// The host code page (ISO 8859-1, or the host UCM file's) against Unicode,
// for UTF-8 host text: text is translated to and from the host code page as
// ever, and UTF-8 is read and written on top of it.
struct vmi_host {
    uint32_t to_cp[256];     // code point of each host byte; 0xFFFD none
    int16_t from_low[256];   // host byte of the code points below 256, -1 none
    uint32_t high_cp[256];   // the code points from 256 up that the page holds, sorted,
    uint8_t high_byte[256];  // with their bytes
    unsigned high_n;
    uint8_t sub;             // host byte that stands for a character the page lacks
    bool ascii_same;         // every ASCII code point is the host byte of the same value
};

// The host code page's byte for code point cp, or -1.
int vmi_host_byte(const vmi_host &h, uint32_t cp);

// ---- the handle ----------------------------------------------------------------------

struct vma_archive {
    // Translation pair (vma_setconv); header fields always use the built-ins.
    unsigned char a2e[256];
    unsigned char e2a[256];
    vmi_host host;         // the host side of the pair against Unicode
    unsigned encoding;     // VMA_HOST_LATIN1 or VMA_HOST_UTF8
    unsigned line_ends;    // VMA_LINES_LF or VMA_LINES_CRLF
    uint64_t substituted;  // characters substituted by the last add or extraction
    vma_addreport added;   // what the last successful vma_add did

    unsigned mode;         // conversion mode 0..3
    uint8_t dirty;         // changed since open or commit

    // What the scan found besides subfiles.
    int damage;             // code of the failure that ended it, or 0
    int64_t damage_offset;  // where the subfile it could not read starts
    uint64_t stray;         // bytes outside subfiles other than padding
    int64_t stray_first;    // offset of the first of them, -1 none

    char *path;            // archive path (owned)
    FILE *archive;         // input archive stream, null for a new archive
    // The file the handle read, to tell at commit whether the path still
    // names it unchanged; absent: no file was there.
    vmi_file_id opened;
    uint8_t absent;
    uint8_t helper;        // made by vma_helper: never committed
    // The writer's lock (vma_lock): held on the archive stream's file, or,
    // while no archive file exists, on its folder (lock_folder).
    uint8_t locked;
    int lock_folder;       // -1 none
    vmi_maker maker;       // what making new files remembers (the folder last cleaned, owned)
    char *temp_path;       // temporary file of added data (owned)
    FILE *temp;

    // The open's subfile callback (vma_open_each), null when none.
    vma_found_fn found_fn;
    void *found_ctx;

    // Progress of extracting, adding and committing (vma_setprogress).
    vma_progress_fn progress_fn;
    void *progress_ctx;

    // Subfile list.
    vmi_entry *first, *last, *active;
    // Every entry by address, so that a record handed in by a caller is
    // recognised without walking the list: open addressing, linear probing,
    // VMI_INDEX_GONE marking a removed slot.
    vmi_entry **index;
    size_t index_cap;      // slots, a power of two (0 before the first entry)
    size_t index_used;     // slots holding an entry or a removal mark

    // Retention.
    vmi_entry *retained;
    subfile saved;
    uint8_t saved_flags;
    uint8_t saved_dirty;

    // Preallocated buffers and tables: nothing is allocated while decoding
    // or encoding.
    vmi_reader in;                     // archive, temporary or host file
    unsigned char outbuf[VMI_OUT_AREA];  // record writer's output; the ASIS writer's record
    vmi_lzw_enc lzw_enc;
    vmi_lzw_enc *shared_enc;           // another handle's encoder tables, used instead (vma_sharetables)
    vmi_lzw_dec lzw_dec;
    uint16_t strbuf[VMI_CODES + 1];    // one decoded string, or the S2 walk's stack
    vmi_s2_entry s2[VMI_CODES];
};

// ---- entries and files -----------------------------------------------------------

// Append a zeroed entry with the default attributes; null when out of memory.
vmi_entry *vmi_append_entry(vma_archive *a);
void vmi_set_active(vma_archive *a, vmi_entry *e);  // also ends a retention
// Unlink and free entry e (no longer active if it was).
void vmi_delete_entry(vma_archive *a, vmi_entry *e);

// Keeps errno across cleanup, so that the system's reason for a failure
// reaches the caller.
struct vmi_keep_errno {
    int saved;
    vmi_keep_errno() : saved(errno) {}
    ~vmi_keep_errno() { errno = saved; }
    vmi_keep_errno(const vmi_keep_errno &) = delete;
    vmi_keep_errno &operator=(const vmi_keep_errno &) = delete;
};

// Whether the file at path is still the one the handle read, unchanged
// (still none for a new archive); quick: by its status alone, without
// reading it (the last look, just before the rename).
bool vmi_unchanged(const vma_archive *a, const char *path, bool quick = false);

#endif
