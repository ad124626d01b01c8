#include "progress.h"

#include "platform.h"
#include "support.h"

#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

// How long work goes on before a line appears.  PLOVIK_PROGRESS_DELAY_MS
// changes it, so that tests need no slow work.
std::chrono::milliseconds Delay() {
    const char *text = std::getenv("PLOVIK_PROGRESS_DELAY_MS");
    char *end = nullptr;
    const long ms = text ? std::strtol(text, &end, 10) : -1;
    return std::chrono::milliseconds(text && *text && !*end && ms >= 0 ? ms : 500);
}

// The width of the terminal line, from COLUMNS, else 80.
size_t Columns() {
    const char *text = std::getenv("COLUMNS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n >= 20 && n <= 1000 ? static_cast<size_t>(n) : 80;
}

// The Progress whose line is on the screen, if any.
Progress *g_shown = nullptr;

}  // namespace

Progress::Progress(bool quiet)
    : enabled_(!quiet && vmi_is_terminal(2)), start_(std::chrono::steady_clock::now()), last_(start_),
      delay_(Delay()) {}

Progress::~Progress() { Clear(); }

void Progress::Item(const std::string &label, uint64_t total) {
    label_ = enabled_ ? Shown(label) : label;
    total_ = total;
    Update(0);
}

void Progress::Update(uint64_t done) {
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A few updates a second are enough to see it move, however many small
    // items go by.
    if (now - start_ < delay_ || (shown_ && now - last_ < std::chrono::milliseconds(100)))
        return;
    last_ = now;
    std::string line = label_;
    if (total_ > 0) {
        const unsigned percent = static_cast<unsigned>(done >= total_ ? 100 : done * 100 / total_);
        line += " " + std::to_string(percent) + "%";
    }
    const size_t width = Columns() - 1;
    if (line.size() > width)
        line = "..." + line.substr(line.size() - (width - 3));
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    shown_ = true;
    g_shown = this;
}

void Progress::Clear() {
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
    g_shown = nullptr;
}

void Progress::ClearShown() {
    if (g_shown)
        g_shown->Clear();
}

int Progress::Report(void *ctx, uint64_t done, uint64_t total) {
    auto *p = static_cast<Progress *>(ctx);
    p->total_ = total;
    p->Update(done);
    return 0;
}

}  // namespace cli
