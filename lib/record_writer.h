// The record writer ("putbyte"): receives every decoded symbol, applies the
// record format, decides where the data ends, detects the content type and
// collects the output, which it hands to the run's sink in large pieces.
// The decoders hold one for a whole subfile, with the run's flags fixed at
// compile time and its counters in registers.
#ifndef PLOVIK_RECORD_WRITER_H
#define PLOVIK_RECORD_WRITER_H

#include "vma_private.h"

#include <cstring>

// The writer's answers: 0 continue, VMI_DONE the data has ended, or a
// VMA_E* code (the decoding fails with it).
enum { VMI_DONE = -1 };

// Translate: the output is text (bytes translated, record ends become line
// feeds).  Write: the output goes to the sink.  Fixed: record format F.
// Detect: the detection pass, which ends once 1024 data bytes are delivered.
template <bool Translate, bool Write, bool Fixed, bool Detect>
class RecordWriter {
public:
    RecordWriter(vma_archive *a, const vmi_entry *e, const vmi_run &run)
        : sink_(run.out), e2a_(a->e2a), out_(a->outbuf),
          cap_((uint64_t)e->rec.lrecl + (Fixed ? 0 : 4) + (Translate ? 1 : 0)), lrecl_(e->rec.lrecl),
          settle_at_(Detect || e->rec.type == VMA_TYPE_UNKNOWN ? (int64_t)VMI_DETECT_LIMIT : 0) {}

    // Neither translating nor writing nor detecting: the scan at open, which
    // only learns where the data ends and how long it is.
    static constexpr bool kCountOnly = !Translate && !Write && !Detect;
    // Writing output: decoders may place bytes directly (reserve()).
    static constexpr bool kWrites = Write && !Detect;
    // Writing output in which every string comes out the same wherever it
    // stands (V data, or F binary): decoders may copy a string from where
    // it came out before (place(), history()).  F text inserts line ends at
    // record boundaries, so its strings differ from place to place.
    static constexpr bool kCopies = kWrites && (!Fixed || !Translate);

    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Symbol 0 is a record end, n (1..256) the byte n-1.
    int putbyte(unsigned sym) { return sym ? data(sym - 1) : end(); }

    int data(unsigned b) {
        ends_ = 0;
        // The bytes the scan at open looks at, no more and no fewer: an added
        // subfile is typed as it will be once the archive is read again.
        if (Detect && delivered_ >= (int64_t)VMI_DETECT_LIMIT)
            return VMI_DONE;
        if (Fixed) {
            if (f_count_ == lrecl_) {  // a record is complete
                f_count_ = 0;
                if (Translate) {
                    ++delivered_;
                    if (Write) {
                        int rc = put(0x0A);
                        if (rc != VMA_OK)
                            return rc;
                    }
                }
                rec_fill_ = 0;
            }
            ++f_count_;
        }
        if (Translate)
            b = e2a_[b];
        ++delivered_;
        if (delivered_ <= VMI_DETECT_LIMIT && control(b))
            detected_ = VMA_TYPE_BINARY;
        if (Write)
            return put((unsigned char)b);
        return VMA_OK;
    }

    // A record end: F data ends at its first, V data at the second in a row.
    int end() {
        unsigned prev = ends_;
        if (ends_ < 2)
            ++ends_;
        if (prev > 0 || Fixed) {
            rec_fill_ = 0;
            return VMI_DONE;
        }
        ++v_ends_;
        if (Translate) {
            ++delivered_;
            if (Write) {
                int rc = put(0x0A);
                if (rc != VMA_OK)
                    return rc;
            }
        }
        rec_fill_ = 0;
        return VMA_OK;
    }

    // The content type is settled: no later byte can change what this
    // decoding learns of it.  A subfile whose type is known learns nothing
    // (only a subfile without one takes the type a decoding found), so its
    // strings need no looking at from the start.
    bool settled() const { return delivered_ >= settle_at_; }

    // A whole string of n symbols when only counting (kCountOnly), described
    // by its record ends, its first and last symbols and whether two record ends follow each other in it:
    // true when it was taken exactly as passing its symbols one by one would
    // take it, false (nothing changed) when it must be passed symbol by
    // symbol: the content type is not settled yet, or the data ends in it.
    // (The position within an F record only matters for text and for
    // output, neither of which counting has.)
    bool count(size_t n, unsigned ends, unsigned first, unsigned last, bool dbl) {
        static_assert(kCountOnly, "only for counting");
        if (!settled())
            return false;
        if (ends) {
            if (Fixed || dbl || (ends_ && first == 0))
                return false;
            ends_ = last == 0;
            delivered_ += (int64_t)(n - ends);
            v_ends_ += ends;
            return true;
        }
        ends_ = 0;
        delivered_ += (int64_t)n;
        return true;
    }

    // Whether symbol sym is a data byte that makes the content binary.
    bool control_symbol(unsigned sym) const { return sym != 0 && control(Translate ? e2a_[sym - 1] : sym - 1); }

    // A whole string of n symbols in the detection pass, described as for
    // count() and by whether any of its data bytes is a control code
    // (control_symbol): true when it was taken exactly as passing its
    // symbols one by one would take it, false (nothing changed) when it
    // must be passed symbol by symbol: the data ends in it, or the bytes
    // looked at do.  (As when counting, the position within an F record
    // does not matter: the detection pass neither translates nor writes.)
    bool detect(size_t n, unsigned ends, unsigned first, unsigned last, bool dbl, bool has_control) {
        static_assert(Detect && !Translate && !Write, "only for the detection pass");
        const size_t bytes = n - ends;
        // Every byte of the string then lies among the first 1024, the
        // last of them included.
        if (delivered_ + (int64_t)bytes > (int64_t)VMI_DETECT_LIMIT)
            return false;
        if (ends) {
            if (Fixed || dbl || (ends_ && first == 0))
                return false;
            v_ends_ += ends;
        }
        ends_ = last == 0;
        delivered_ += (int64_t)bytes;
        if (has_control)
            detected_ = VMA_TYPE_BINARY;
        return true;
    }

    // Room for n data bytes, none of them a record end, that the caller
    // stores itself at the returned place: byte i is table()[symbol - 1]
    // when translating, else symbol - 1.  Null unless the bytes can take no
    // other path than into the current record: the content type settled, the
    // buffer and the record with room, no F record completed among them.
    unsigned char *reserve(size_t n) {
        if (!kWrites || !settled() || fill_ + n > VMI_OUT_AREA || rec_fill_ + n > cap_ ||
            (Fixed && f_count_ + n > lrecl_))
            return nullptr;
        unsigned char *p = out_ + fill_;
        fill_ += n;
        rec_fill_ += n;
        delivered_ += (int64_t)n;
        ends_ = 0;
        if (Fixed)
            f_count_ += n;
        return p;
    }
    // Offset of the next output byte from the start of the output.
    int64_t position() const { return base_ + (int64_t)fill_; }

    // Where the output that began at offset pos still is, or null when it
    // has left the buffer's history.
    const unsigned char *history(int64_t pos) const { return pos >= base_ ? out_ + (pos - base_) : nullptr; }

    // Room for the output of a whole string of n symbols (kCopies), given by
    // its record ends, the symbols after the last of them, its first and
    // last symbols and whether two record ends follow each other in it.  The
    // string is taken as passing its symbols one by one would take it, and
    // *len receives the bytes the caller stores at the returned place (data
    // bytes translated or not, a line feed for each record end of text,
    // nothing for one of binary); the buffer has 16 bytes to spare behind
    // them.  Null, nothing changed, when the string must be passed symbol by
    // symbol: the content type is not settled, the data ends in it, a record
    // could overflow, an F record completes in it, or the buffer is full.
    unsigned char *place(size_t n, unsigned ends, unsigned tail, unsigned first, unsigned last, bool dbl, size_t *len) {
        static_assert(kCopies, "only for position-independent output");
        if (!settled())
            return nullptr;
        size_t out;
        if (Fixed) {
            if (ends || f_count_ + n > lrecl_)
                return nullptr;
            out = n;
        } else {
            if ((ends && (dbl || (ends_ && first == 0))) || rec_fill_ + n > cap_)
                return nullptr;
            out = Translate ? n : n - ends;
        }
        if (fill_ + out + 16 > VMI_OUT_AREA)
            return nullptr;
        if (Fixed) {
            f_count_ += n;
            rec_fill_ += n;
        } else {
            rec_fill_ = ends ? tail : rec_fill_ + n;
            v_ends_ += ends;
        }
        ends_ = last == 0;
        delivered_ += (int64_t)out;
        unsigned char *p = out_ + fill_;
        fill_ += out;
        *len = out;
        return p;
    }

    static constexpr bool kTranslate = Translate;
    static constexpr bool kDetect = Detect;
    const unsigned char *table() const { return e2a_; }

    // A run of symbols, such as one decoded string.
    int run(const uint16_t *syms, size_t n) {
        // With the content type settled, and with room for the run's output
        // in the buffer and in the record (at most two bytes per symbol), no
        // byte needs the per-byte checks: the common case takes a lean loop.
        if (!Detect && settled() && (!Write || (fill_ + 2 * n <= VMI_OUT_AREA && rec_fill_ + 2 * n <= cap_)))
            return run_unchecked(syms, n);
        for (size_t i = 0; i < n; ++i) {
            int r = putbyte(syms[i]);
            if (r != VMA_OK)
                return r;
        }
        return VMA_OK;
    }

    // Hand the collected output to the sink: 0 or the sink's code.  Records
    // are collected across record ends and handed on in large pieces; the
    // sink gets the same bytes in the same order.  When strings are copied
    // from earlier output, the last VMI_OUT_KEEP bytes stay as history.
    int flush() {
        if (!Write || fill_ == sent_)
            return VMA_OK;
        int rc = sink_.fn(sink_.ctx, out_ + sent_, fill_ - sent_);
        const size_t most = VMI_OUT_KEEP;
        size_t keep = !kCopies ? 0 : fill_ < most ? fill_ : most;
        if (keep && keep != fill_)
            memmove(out_, out_ + fill_ - keep, keep);
        base_ += (int64_t)(fill_ - keep);
        fill_ = sent_ = keep;
        return rc;
    }

    void tally(vmi_tally &t) const {
        t.delivered = delivered_;
        t.v_ends = v_ends_;
        t.detected = detected_;
    }

private:
    // Text holds no control codes below 32 other than tab (EBCDIC 05 as
    // well as 09), line feed and carriage return.
    static bool control(unsigned b) { return b < 32 && b != 5 && b != 9 && b != 10 && b != 13; }

    // run() when no byte can overflow the record or fill the buffer and the
    // content type is settled: the same results without the checks.
    int run_unchecked(const uint16_t *syms, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            unsigned sym = syms[i];
            if (sym == 0) {
                unsigned prev = ends_;
                if (ends_ < 2)
                    ++ends_;
                rec_fill_ = 0;
                if (prev > 0 || Fixed)
                    return VMI_DONE;
                ++v_ends_;
                if (Translate) {
                    ++delivered_;
                    if (Write)
                        out_[fill_++] = 0x0A;
                }
                continue;
            }
            ends_ = 0;
            if (Fixed) {
                if (f_count_ == lrecl_) {
                    f_count_ = 0;
                    if (Translate) {
                        ++delivered_;
                        if (Write)
                            out_[fill_++] = 0x0A;
                    }
                    rec_fill_ = 0;
                }
                ++f_count_;
            }
            ++delivered_;
            if (Write) {
                out_[fill_++] = Translate ? e2a_[sym - 1] : (unsigned char)(sym - 1);
                ++rec_fill_;
            }
        }
        return VMA_OK;
    }

    // Appends one byte to the current record: 0, VMA_EOVERFLOW when the
    // record is full, or the sink's code when the full buffer could not be
    // handed on.
    int put(unsigned char b) {
        if (rec_fill_ >= cap_)
            return VMA_EOVERFLOW;
        if (fill_ == VMI_OUT_AREA) {
            int rc = flush();
            if (rc != VMA_OK)
                return rc;
        }
        out_[fill_++] = b;
        ++rec_fill_;
        return VMA_OK;
    }

    const vmi_sink sink_;
    const unsigned char *e2a_;
    unsigned char *out_;
    const uint64_t cap_, lrecl_;
    const int64_t settle_at_;  // delivered bytes after which the content type is settled
    uint64_t rec_fill_ = 0, f_count_ = 0;
    int64_t delivered_ = 0, v_ends_ = 0;
    size_t fill_ = 0;   // bytes in out_
    size_t sent_ = 0;   // of those, already handed to the sink (the history)
    int64_t base_ = 0;  // offset in the output of out_[0]
    unsigned ends_ = 0;
    uint8_t detected_ = VMA_TYPE_TEXT;
};

// Calls fn(writer) with the record writer for the run's flags and the
// subfile's record format, then hands the remaining output to the sink
// (after a failure too: what was decoded before it is written).  Returns 0
// when the data ended, or the code of the failure; t receives the counts.
template <class Fn>
int vmi_with_writer(vma_archive *a, const vmi_entry *e, const vmi_run &run, vmi_tally &t, Fn &&fn) {
    auto go = [&](auto &w) {
        int rc = fn(w);
        if (rc == VMI_DONE)
            rc = VMA_OK;
        int frc = w.flush();
        if (rc == VMA_OK)
            rc = frc;
        w.tally(t);
        return rc;
    };
    const bool fixed = e->rec.recfm == 'F';
    if (run.detect) {
        if (fixed) {
            RecordWriter<false, false, true, true> w(a, e, run);
            return go(w);
        }
        RecordWriter<false, false, false, true> w(a, e, run);
        return go(w);
    }
    switch ((run.translate ? 4 : 0) | (run.out.fn ? 2 : 0) | (fixed ? 1 : 0)) {
    case 0: { RecordWriter<false, false, false, false> w(a, e, run); return go(w); }
    case 1: { RecordWriter<false, false, true, false> w(a, e, run); return go(w); }
    case 2: { RecordWriter<false, true, false, false> w(a, e, run); return go(w); }
    case 3: { RecordWriter<false, true, true, false> w(a, e, run); return go(w); }
    case 4: { RecordWriter<true, false, false, false> w(a, e, run); return go(w); }
    case 5: { RecordWriter<true, false, true, false> w(a, e, run); return go(w); }
    case 6: { RecordWriter<true, true, false, false> w(a, e, run); return go(w); }
    default: { RecordWriter<true, true, true, false> w(a, e, run); return go(w); }
    }
}

// Read one 12-bit code: the code, or -1 at the end of the input (the
// reader's err tells a failure).  held is the middle byte of a pair whose
// low half starts the next code, -1 when none.
inline int vmi_getcode(vmi_reader &r, int &held) {
    int c = vmi_get(r);
    if (c < 0)
        return -1;
    if (held >= 0) {
        int code = ((held & 0x0F) << 8) | c;
        held = -1;
        return code;
    }
    int d = vmi_get(r);
    if (d < 0)
        return -1;
    held = d;
    return (c << 4) | (d >> 4);
}

#endif
