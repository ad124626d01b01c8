// A progress line on standard error for long work: shown only when standard
// error is a terminal, not asked to be quiet, and the work has gone on for
// longer than a moment; rewritten in place and cleared at the end, so that
// nothing of it stays on the screen or reaches a file or pipe.
#ifndef PLOVIK_CLI_PROGRESS_H
#define PLOVIK_CLI_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

class Progress {
public:
    // quiet: never show anything.
    explicit Progress(bool quiet);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // The item being worked on (an archive, a subfile) and its size in bytes.
    void Item(const std::string &label, uint64_t total);
    // Bytes of the item done so far.
    void Update(uint64_t done);
    // Removes the line, before other output or at the end.
    void Clear();

    // Removes the line of whichever Progress is showing one: messages on
    // standard error call it first.
    static void ClearShown();

    // The archive library's progress callback (vma_progress_fn): ctx is a
    // Progress.  Never cancels.
    static int Report(void *ctx, uint64_t done, uint64_t total);

private:
    bool enabled_;
    std::chrono::steady_clock::time_point start_, last_;
    std::chrono::milliseconds delay_;
    std::string label_;
    uint64_t total_ = 0;
    bool shown_ = false;
};

}  // namespace cli

#endif
