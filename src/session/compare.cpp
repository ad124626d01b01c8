#include "compare.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

namespace plovik {

namespace {

// Two subfiles' contents are told apart by their length and two 64-bit
// FNV-1a sums of different starting values: enough that a change is never
// taken for sameness by chance, without holding either.
struct Digest {
    uint64_t bytes = 0;
    uint64_t h1 = 14695981039346656037ull, h2 = 0x9e3779b97f4a7c15ull;

    void Add(const void *data, size_t len) {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < len; ++i) {
            h1 = (h1 ^ p[i]) * 1099511628211ull;
            h2 = (h2 ^ p[i]) * 0x100000001b3ull + 0x2545F4914F6CDD1Dull;
        }
        bytes += len;
    }
    bool operator==(const Digest &o) const { return bytes == o.bytes && h1 == o.h1 && h2 == o.h2; }
};

Failure Digested(ArchiveSession &session, subfile *rec, Digest &d) {
    Failure f = session.ExtractTo(rec, [&d](const void *data, size_t len) {
        d.Add(data, len);
        return true;
    });
    if (f && f.path.empty())
        f.path = session.Path();
    return f;
}

std::string Name(const subfile *r) { return std::string(r->fn) + "." + r->ft + "." + r->fm; }

unsigned AttributesDiffer(const subfile *a, const subfile *b) {
    unsigned d = 0;
    if (std::tie(a->year, a->month, a->day, a->hour, a->minute, a->second) !=
        std::tie(b->year, b->month, b->day, b->hour, b->minute, b->second))
        d |= kDiffDate;
    if (a->recfm != b->recfm)
        d |= kDiffRecfm;
    if (a->lrecl != b->lrecl)
        d |= kDiffLrecl;
    if (std::strcmp(a->method, b->method) != 0)
        d |= kDiffMethod;
    return d;
}

}  // namespace

Failure CompareArchives(ArchiveSession &a, ArchiveSession &b, std::vector<SubfilePair> &out) {
    out.clear();
    std::vector<subfile *> ra, rb;
    if (Failure f = a.Records(ra))
        return f;
    if (Failure f = b.Records(rb))
        return f;
    // Each name's subfiles in archive order, in both.
    std::map<std::string, std::pair<std::vector<subfile *>, std::vector<subfile *>>> names;
    for (subfile *r : ra)
        names[Name(r)].first.push_back(r);
    for (subfile *r : rb)
        names[Name(r)].second.push_back(r);
    for (const auto &n : names) {
        const auto &in_a = n.second.first, &in_b = n.second.second;
        const size_t count = std::max(in_a.size(), in_b.size());
        for (size_t k = 0; k < count; ++k) {
            SubfilePair p;
            p.a = k < in_a.size() ? in_a[k] : nullptr;
            p.b = k < in_b.size() ? in_b[k] : nullptr;
            p.occurrence = static_cast<unsigned>(k + 1);
            p.repeated = count > 1;
            if (p.a && p.b) {
                p.differences = AttributesDiffer(p.a, p.b);
                if (p.a->uncompressed != p.b->uncompressed) {
                    p.differences |= kDiffContent;
                } else {
                    Digest da, db;
                    if (Failure f = Digested(a, p.a, da))
                        return f;
                    if (Failure f = Digested(b, p.b, db))
                        return f;
                    if (!(da == db))
                        p.differences |= kDiffContent;
                }
            }
            out.push_back(p);
        }
    }
    return Failure();
}

Failure TextLines(ArchiveSession &session, subfile *rec, std::vector<std::string> &lines) {
    lines.clear();
    std::string pending;
    const unsigned mode = session.Mode();
    Failure f = session.SetMode(VMA_MODE_TEXT);
    if (!f)
        f = session.ExtractTo(rec, [&](const void *data, size_t len) {
            const char *p = static_cast<const char *>(data), *end = p + len;
            while (p < end) {
                const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (!nl) {
                    pending.append(p, end);
                    break;
                }
                pending.append(p, nl);
                if (!pending.empty() && pending.back() == '\r')
                    pending.pop_back();  // CR LF line ends
                lines.push_back(std::move(pending));
                pending.clear();
                p = nl + 1;
            }
            return true;
        });
    session.SetMode(mode);
    if (!f && !pending.empty())
        lines.push_back(pending);
    if (f && f.path.empty())
        f.path = session.Path();
    return f;
}

std::string UnifiedDiff(const std::vector<std::string> &a, const std::vector<std::string> &b,
                        const std::string &label_a, const std::string &label_b, size_t context) {
    // The shortest edit script, from the library; grouping it into hunks
    // with their context is the unified format's own rule.
    dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
    diff.compose();
    const auto ses = diff.getSes().getSequence();
    std::vector<size_t> changes;  // indices in ses of the lines added or deleted
    for (size_t k = 0; k < ses.size(); ++k)
        if (ses[k].second.type != dtl::SES_COMMON)
            changes.push_back(k);
    if (changes.empty())
        return std::string();
    // Lines of a and of b before each edit.
    std::vector<size_t> before_a(ses.size() + 1), before_b(ses.size() + 1);
    for (size_t k = 0; k < ses.size(); ++k) {
        before_a[k + 1] = before_a[k] + (ses[k].second.type != dtl::SES_ADD);
        before_b[k + 1] = before_b[k] + (ses[k].second.type != dtl::SES_DELETE);
    }
    auto range = [](size_t before, size_t count) {
        // As diff -u: "L" for one line, "L,N" otherwise, where an empty
        // range names the line before it.
        if (count == 1)
            return std::to_string(before + 1);
        return std::to_string(count ? before + 1 : before) + "," + std::to_string(count);
    };
    std::string out = "--- " + label_a + "\n+++ " + label_b + "\n";
    for (size_t c = 0; c < changes.size();) {
        // A hunk: changes whose common lines between them are at most twice
        // the context, with the context before and after.
        size_t last = c;
        while (last + 1 < changes.size() && changes[last + 1] - changes[last] - 1 <= 2 * context)
            ++last;
        const size_t from = changes[c] >= context ? changes[c] - context : 0;
        const size_t to = std::min(ses.size(), changes[last] + 1 + context);
        out += "@@ -" + range(before_a[from], before_a[to] - before_a[from]) + " +" +
               range(before_b[from], before_b[to] - before_b[from]) + " @@\n";
        for (size_t k = from; k < to; ++k) {
            const int type = ses[k].second.type;
            out += type == dtl::SES_ADD ? '+' : type == dtl::SES_DELETE ? '-' : ' ';
            out += ses[k].first;
            out += '\n';
        }
        c = last + 1;
    }
    return out;
}

}  // namespace plovik
