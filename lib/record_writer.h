// The record writer ("putbyte"): receives every decoded symbol, applies the
// record format, decides where the data ends, detects the content type and
// collects the output.  The decoders hold one for a whole subfile, with the
// transfer's flags fixed at compile time and its counters in registers; the
// handle's fields are loaded at the start and stored back at the end.
#ifndef PLOVIK_RECORD_WRITER_H
#define PLOVIK_RECORD_WRITER_H

#include "vma_private.h"

// Translate: the output is text (bytes translated, record ends become line
// feeds).  Write: the output goes to the host file.  Fixed: record format F.
// Detect: the detection pass, which ends once 1024 input bytes are consumed.
template <bool Translate, bool Write, bool Fixed, bool Detect>
class RecordWriter {
public:
    explicit RecordWriter(vma_archive *a)
        : a_(a), e2a_(a->e2a), out_(a->outbuf), cap_(a->rec_cap), lrecl_(a->lrecl), rec_fill_(a->rec_fill),
          f_count_(a->f_count), delivered_(a->delivered), fill_(a->out_fill), ends_(a->rec_ends),
          detected_(a->detected) {}
    ~RecordWriter() {
        a_->rec_fill = rec_fill_;
        a_->f_count = f_count_;
        a_->delivered = delivered_;
        a_->out_fill = fill_;
        a_->rec_ends = ends_;
        a_->detected = detected_;
    }
    // Neither translating nor writing nor detecting: the scan at open, which
    // only learns where the data ends and how long it is.
    static constexpr bool kCountOnly = !Translate && !Write && !Detect;
    // Writing output: decoders may place bytes directly (reserve()).
    static constexpr bool kWrites = Write && !Detect;

    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Symbol 0 is a record end, n (1..256) the byte n-1.  Returns 1 to
    // continue, 0 at the end of the data, -1 on failure (code stored).
    int putbyte(unsigned sym) { return sym ? data(sym - 1) : end(); }

    int data(unsigned b) {
        ends_ = 0;
        if (Detect && a_->consumed >= VMA_DETECT_LIMIT)
            return 0;
        if (Fixed) {
            if (f_count_ == lrecl_) {  // a record is complete
                f_count_ = 0;
                if (Translate) {
                    ++delivered_;
                    if (Write && !put(0x0A))
                        return -1;
                }
                rec_fill_ = 0;
            }
            ++f_count_;
        }
        if (Translate)
            b = e2a_[b];
        ++delivered_;
        if (delivered_ <= VMA_DETECT_LIMIT && b < 32 && b != 9 && b != 10 && b != 13)
            detected_ = VMA_TYPE_BINARY;
        if (Write && !put((unsigned char)b))
            return -1;
        return 1;
    }

    // A record end: F data ends at its first, V data at the second in a row.
    int end() {
        unsigned prev = ends_;
        if (ends_ < 2)
            ++ends_;
        if (prev > 0 || Fixed) {
            rec_fill_ = 0;
            return 0;
        }
        if (Translate) {
            ++delivered_;
            if (Write && !put(0x0A))
                return -1;
        }
        rec_fill_ = 0;
        return 1;
    }

    // The content type is settled: no later byte can change it.
    bool settled() const { return delivered_ >= (int64_t)VMA_DETECT_LIMIT; }

    // n data symbols, none a record end, when only counting (kCountOnly): the
    // same as passing them one by one.  (The position within an F record
    // only matters for text and for output, neither of which counting has.)
    void count(size_t n) {
        static_assert(kCountOnly, "only for counting");
        ends_ = 0;
        delivered_ += (int64_t)n;
    }

    // Room for n data bytes, none of them a record end, that the caller
    // stores itself at the returned place: byte i is table()[symbol - 1]
    // when translating, else symbol - 1.  Null unless the bytes can take no
    // other path than into the current record: the content type settled, the
    // buffer and the record with room, no F record completed among them.
    unsigned char *reserve(size_t n) {
        if (!kWrites || !settled() || fill_ + n > VMA_OUT_AREA || rec_fill_ + n > cap_ ||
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
    static constexpr bool kTranslate = Translate;
    const unsigned char *table() const { return e2a_; }

    // A run of symbols, such as one decoded string.
    int run(const uint16_t *syms, size_t n) {
        // Past the first 1024 bytes, and with room for the run's output in
        // the buffer and in the record (at most two bytes per symbol), no
        // byte needs the per-byte checks: the common case takes a lean loop.
        if (!Detect && delivered_ >= (int64_t)VMA_DETECT_LIMIT &&
            (!Write || (fill_ + 2 * n <= VMA_OUT_AREA && rec_fill_ + 2 * n <= cap_)))
            return run_unchecked(syms, n);
        for (size_t i = 0; i < n; ++i) {
            int r = putbyte(syms[i]);
            if (r <= 0)
                return r;
        }
        return 1;
    }

private:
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
                    return 0;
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
        return 1;
    }

    // Appends one byte to the current record; a full record overflows (3).
    // Records are collected in the handle's output area across record ends
    // and written in large pieces: the host file gets the same bytes.
    bool put(unsigned char b) {
        if (rec_fill_ >= cap_) {
            vma_fail(a_, VMA_EOVERFLOW);
            return false;
        }
        if (fill_ == VMA_OUT_AREA) {
            a_->out_fill = fill_;
            bool ok = vma_flush_out(a_);
            fill_ = 0;
            if (!ok)
                return false;
        }
        out_[fill_++] = b;
        ++rec_fill_;
        return true;
    }

    vma_archive *a_;
    const unsigned char *e2a_;
    unsigned char *out_;
    const uint64_t cap_, lrecl_;
    uint64_t rec_fill_, f_count_;
    int64_t delivered_;
    size_t fill_;
    unsigned ends_;
    uint8_t detected_;
};

// Calls fn(writer) with the record writer for the handle's transfer flags
// and record format; returns what fn returns.
template <class Fn>
int vma_with_writer(vma_archive *a, Fn &&fn) {
    const bool fixed = a->recfm == 'F';
    if (a->detect) {
        if (fixed) {
            RecordWriter<false, false, true, true> w(a);
            return fn(w);
        }
        RecordWriter<false, false, false, true> w(a);
        return fn(w);
    }
    switch ((a->translate ? 4 : 0) | (a->write_out ? 2 : 0) | (fixed ? 1 : 0)) {
    case 0: { RecordWriter<false, false, false, false> w(a); return fn(w); }
    case 1: { RecordWriter<false, false, true, false> w(a); return fn(w); }
    case 2: { RecordWriter<false, true, false, false> w(a); return fn(w); }
    case 3: { RecordWriter<false, true, true, false> w(a); return fn(w); }
    case 4: { RecordWriter<true, false, false, false> w(a); return fn(w); }
    case 5: { RecordWriter<true, false, true, false> w(a); return fn(w); }
    case 6: { RecordWriter<true, true, false, false> w(a); return fn(w); }
    default: { RecordWriter<true, true, true, false> w(a); return fn(w); }
    }
}

#endif
