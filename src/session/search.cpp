#include "search.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <cstring>

namespace plovik {

namespace {

// A plain string as a regular expression that matches it: every ASCII
// character other than a letter or digit escaped (PCRE2 takes \ before
// any of them as the character itself); other bytes as they are.
std::string Escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && !std::isalnum(u)) {
            if (c == '\0') {
                out += "\\x00";
                continue;
            }
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

std::shared_ptr<const SearchPattern> SearchPattern::Compile(const SearchOptions &options, std::string &error,
                                                            size_t &offset) {
    std::string pattern = options.fixed ? Escaped(options.pattern) : options.pattern;
    // grep's -w: the match has no word character just before or after it
    // (unlike \b, which asks for a word character inside the match too).
    if (options.whole_word)
        pattern = "(?<!\\w)(?:" + pattern + ")(?!\\w)";
    uint32_t flags = 0;
    if (options.ignore_case)
        flags |= PCRE2_CASELESS;
    // Characters rather than bytes, with letters and word characters beyond
    // ASCII; bytes that are not UTF-8 simply never match.
    if (options.utf8)
        flags |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    int code = 0;
    PCRE2_SIZE at = 0;
    pcre2_code *compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &code, &at, nullptr);
    if (!compiled) {
        PCRE2_UCHAR text[256];
        if (pcre2_get_error_message(code, text, sizeof text) < 0)
            std::strcpy(reinterpret_cast<char *>(text), "cannot compile");
        error = reinterpret_cast<const char *>(text);
        offset = at;
        return nullptr;
    }
    std::shared_ptr<SearchPattern> p(new SearchPattern);
    p->code_ = compiled;
    // JIT where PCRE2 was built with it; the interpreter otherwise.
    p->jit_ = pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE) == 0;
    return p;
}

SearchPattern::~SearchPattern() { pcre2_code_free(static_cast<pcre2_code *>(code_)); }

LineMatcher::LineMatcher(std::shared_ptr<const SearchPattern> pattern) : pattern_(std::move(pattern)) {
    data_ = pcre2_match_data_create_from_pattern(static_cast<pcre2_code *>(pattern_->code_), nullptr);
}

LineMatcher::~LineMatcher() { pcre2_match_data_free(static_cast<pcre2_match_data *>(data_)); }

bool LineMatcher::Match(const char *line, size_t len, std::vector<std::pair<size_t, size_t>> *spans) {
    auto *code = static_cast<pcre2_code *>(pattern_->code_);
    auto *data = static_cast<pcre2_match_data *>(data_);
    const auto subject = reinterpret_cast<PCRE2_SPTR>(line);
    auto match = [&](size_t start, uint32_t flags) {
        return pattern_->jit_ ? pcre2_jit_match(code, subject, len, start, flags, data, nullptr)
                              : pcre2_match(code, subject, len, start, flags, data, nullptr);
    };
    int rc = match(0, 0);
    if (rc < 0)
        return false;
    if (!spans)
        return true;
    const PCRE2_SIZE *v = pcre2_get_ovector_pointer(data);
    for (;;) {
        spans->emplace_back(v[0], v[1]);
        size_t start = v[1];
        uint32_t flags = 0;
        // After an empty match, the next must be another, non-empty one at
        // the same place, or start further on (as grep's colouring goes on).
        if (v[0] == v[1]) {
            if (start >= len)
                break;
            flags = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        }
        rc = match(start, flags);
        if (rc < 0 && flags) {
            // Step over one character (a whole UTF-8 sequence) and go on.
            ++start;
            while (start < len && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
                ++start;
            if (start > len)
                break;
            rc = match(start, 0);
        }
        if (rc < 0)
            break;
    }
    return true;
}

Failure SearchSubfile(ArchiveSession &session, subfile *rec, LineMatcher &matcher, const SubfileSearch &how,
                      const std::function<bool(const FoundLine &)> &found, SubfileFound &out) {
    out = SubfileFound();
    const unsigned mode = session.Mode();
    // Auto mode: the content type decides; one not known yet is learnt by
    // the library's detection at the start of decoding, before the first
    // bytes come (and a binary one then decoded again as text).
    bool binary = !how.all_text && rec->type == VMA_TYPE_BINARY;
    bool learn = !how.all_text && rec->type == VMA_TYPE_UNKNOWN;
    out.binary = binary;

    FoundLine line;
    std::string pending;  // the start of a line the last piece cut
    bool retry = false;
    bool stop = false;
    auto take = [&](const char *text, size_t len) {
        if (len && text[len - 1] == '\r')
            --len;  // CR LF line ends
        ++line.line;
        line.spans.clear();
        const bool hit =
            matcher.Match(text, len, how.spans && !how.invert && !binary ? &line.spans : nullptr) != how.invert;
        if (!hit)
            return true;
        ++out.lines;
        if (binary) {
            if (!how.whole_binary)
                return false;  // one line tells that it matches
        } else {
            line.text.assign(text, len);
            if (!found(line)) {
                out.stopped = true;
                return false;
            }
        }
        if (how.max_lines && out.lines >= how.max_lines) {
            out.stopped = true;
            return false;
        }
        return true;
    };
    auto write = [&](const void *data, size_t len) {
        if (learn) {
            learn = false;
            if (rec->type == VMA_TYPE_BINARY) {
                retry = true;
                return false;
            }
        }
        const char *p = static_cast<const char *>(data);
        const char *end = p + len;
        if (!pending.empty()) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                pending.append(p, end);
                return true;
            }
            pending.append(p, nl);
            p = nl + 1;
            if (!take(pending.data(), pending.size())) {
                stop = true;
                return false;
            }
            pending.clear();
        }
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                pending.assign(p, end);
                break;
            }
            if (!take(p, static_cast<size_t>(nl - p))) {
                stop = true;
                return false;
            }
            p = nl + 1;
        }
        return true;
    };

    Failure f = session.SetMode(learn ? VMA_MODE_AUTO : VMA_MODE_TEXT);
    if (!f) {
        f = session.ExtractTo(rec, write);
        if (retry) {
            binary = out.binary = true;
            f = session.SetMode(VMA_MODE_TEXT);
            if (!f)
                f = session.ExtractTo(rec, write);
        }
    }
    session.SetMode(mode);
    if (stop)
        return Failure();  // the search was ended on purpose, not the decoding
    if (!f && !pending.empty())
        take(pending.data(), pending.size());  // a last line without its end
    return f;
}

}  // namespace plovik
