// The symbol source: turns a host file into the symbols every writer of
// added data stores, 0 a record end and n (1 to 256) the data byte n-1.
// Used by the ASIS writer (create.cpp) and the LZW encoder (lzw_encode.cpp).
#ifndef PLOVIK_SOURCE_H
#define PLOVIK_SOURCE_H

#include "vma_private.h"

#include <type_traits>

// How host bytes become symbols; fixed for one vma_add.
enum vmi_kind {
    VMI_BINARY,  // bytes as they are, no record ends
    VMI_FTEXT,   // fixed-length text: one record per line, filled with blanks to lrecl
    VMI_VTEXT    // variable-length text: one record per line
};

struct vmi_source {
    FILE *host;
    unsigned char *buf;        // read area of VMI_READ_AREA bytes
    const unsigned char *a2e;  // translation of text
    vmi_progress *progress;    // told the bytes read after each read
    vmi_kind kind;
    size_t pos, end;           // next and one past the last byte in buf
    uint64_t read;             // bytes read into the buffer so far
    uint64_t cur;              // length of the current record (VTEXT)
    uint64_t longest;          // longest record (VTEXT)
    bool pending;              // a record end is due (VTEXT, after an empty line)
    uint32_t lrecl = 0;        // the record length (FTEXT)
    uint64_t pad = 0;          // blanks due to fill the current record (FTEXT)
    uint64_t frecords = 0;     // records made, each lrecl bytes (FTEXT)
    // UTF-8 host text: read as UTF-8 and turned into host code page bytes.
    const vmi_host *utf8 = nullptr;  // null: the host bytes as they are
    uint64_t substituted = 0;        // characters the host code page lacks, and bad bytes
    uint64_t raw = 0;                // bytes read from the host file
    unsigned char carry[4] = {};     // a sequence the last read cut off
    unsigned ncarry = 0;
    uint64_t vdata = 0;     // data bytes of the records (VTEXT)
    uint64_t vrecords = 0;  // records ended by a line end (VTEXT)
    uint64_t crs = 0;       // carriage returns dropped (VTEXT, FTEXT)
    uint64_t padded = 0;    // lines shorter than the record, filled (FTEXT)
    bool unended = false;   // the last line had no line end (FTEXT)
    uint64_t blanks = 0;    // empty lines stored as one blank (VTEXT)

    // Host bytes taken so far (what was read, less what waits in the buffer).
    uint64_t consumed() const { return read - (end - pos); }
    // The data bytes of the records made so far: every byte taken, for V
    // text the lines without their ends (an empty line one blank), for F
    // text the lines filled to the record length.
    uint64_t record_bytes() const {
        return kind == VMI_VTEXT ? vdata : kind == VMI_FTEXT ? frecords * lrecl : consumed();
    }
};

// vmi_source_refill for UTF-8 host text (create.cpp).
int vmi_source_refill_utf8(vmi_source &s);

// Read the next piece of the host file: 0 (no bytes came at the end of the
// file), VMA_EREAD or VMA_ECANCEL.
inline int vmi_source_refill(vmi_source &s) {
    if (s.utf8)
        return vmi_source_refill_utf8(s);
    // Once the end of the file has been seen, asking again is a system
    // call for nothing.
    size_t n = feof(s.host) ? 0 : fread(s.buf, 1, VMI_READ_AREA, s.host);
    if (ferror(s.host))
        return VMA_EREAD;
    s.pos = 0;
    s.end = n;
    s.read += n;
    return n && s.progress ? s.progress->report(s.read) : VMA_OK;
}

// The next symbol into sym (-1 at the end of the input).  0, or the code of
// a failure: VMA_EREAD, VMA_ECANCEL, VMA_ELRECLZOS a V text line too long
// for the header, VMA_ELONGLINE an F text line longer than the record.
template <vmi_kind K>
inline int vmi_next_symbol(vmi_source &s, int &sym) {
    if (K == VMI_VTEXT && s.pending) {
        s.pending = false;
        s.cur = 0;
        sym = 0;
        return VMA_OK;
    }
    for (;;) {
        if (K == VMI_FTEXT && s.pad) {
            --s.pad;
            sym = (int)s.a2e[0x20] + 1;
            return VMA_OK;
        }
        if (s.pos == s.end) {
            int rc = vmi_source_refill(s);
            if (rc != VMA_OK || s.pos == s.end) {
                // A last line without a line end is filled too.
                if (K == VMI_FTEXT && rc == VMA_OK && s.cur) {
                    s.unended = true;
                    s.padded += s.cur < s.lrecl;
                    s.pad = s.lrecl - s.cur;
                    s.cur = 0;
                    ++s.frecords;
                    continue;
                }
                sym = -1;
                return rc;
            }
        }
        unsigned b = s.buf[s.pos++];
        if (K == VMI_BINARY) {
            sym = (int)b + 1;
            return VMA_OK;
        }
        if (K == VMI_FTEXT) {
            if (b == '\r') {
                ++s.crs;
                continue;
            }
            if (b == '\n') {
                // The line is filled with blanks to the record length; an
                // empty line is a record of blanks.
                s.padded += s.cur < s.lrecl;
                s.pad = s.lrecl - s.cur;
                s.cur = 0;
                ++s.frecords;
                continue;
            }
            if (s.cur >= s.lrecl)
                return VMA_ELONGLINE;
            ++s.cur;
        }
        if (K == VMI_VTEXT) {
            if (b == '\r') {
                ++s.crs;
                continue;
            }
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
                ++s.blanks;
            }
            ++s.vdata;
            if (++s.cur > s.longest) {
                s.longest = s.cur;
                if (s.longest > VMI_MAX_RECORD)
                    return VMA_ELRECLZOS;
            }
        }
        sym = (int)s.a2e[b] + 1;
        return VMA_OK;
    }
}

// Calls fn(std::integral_constant<vmi_kind, K>) for the source's kind K.
template <class Fn>
int vmi_with_kind(vmi_kind k, Fn &&fn) {
    switch (k) {
    case VMI_BINARY:
        return fn(std::integral_constant<vmi_kind, VMI_BINARY>());
    case VMI_FTEXT:
        return fn(std::integral_constant<vmi_kind, VMI_FTEXT>());
    default:
        return fn(std::integral_constant<vmi_kind, VMI_VTEXT>());
    }
}

#endif
