// Searching the decoded text of subfiles: a pattern (PCRE2, compiled once,
// JIT where the system has it) matched line by line against a subfile
// decoded once, streamed, never held whole.  The CLI's grep and the window's
// Find in Contents share it; it keeps no words beyond PCRE2's own message
// of a pattern it cannot compile.
#ifndef PLOVIK_SEARCH_H
#define PLOVIK_SEARCH_H

#include "session.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plovik {

// What to look for.  The pattern is host text in the encoding the text is
// decoded in: UTF-8 (utf8, matched by characters) or one byte per character.
struct SearchOptions {
    std::string pattern;
    bool fixed = false;        // the pattern is a plain string, not a regular expression
    bool ignore_case = false;  // letters match in either case
    bool whole_word = false;   // a match stands between non-word characters (or the line's ends)
    bool utf8 = true;
};

// A compiled pattern; one may be shared by several threads, each matching
// through its own LineMatcher.
class SearchPattern {
public:
    // Compiles the pattern; null with PCRE2's message and the offset in the
    // pattern where it stopped when it cannot.
    static std::shared_ptr<const SearchPattern> Compile(const SearchOptions &options, std::string &error,
                                                        size_t &offset);
    ~SearchPattern();
    SearchPattern(const SearchPattern &) = delete;
    SearchPattern &operator=(const SearchPattern &) = delete;

private:
    SearchPattern() = default;
    friend class LineMatcher;
    void *code_ = nullptr;  // pcre2_code_8
    bool jit_ = false;
};

// Matches lines against a pattern; one per thread.
class LineMatcher {
public:
    explicit LineMatcher(std::shared_ptr<const SearchPattern> pattern);
    ~LineMatcher();
    LineMatcher(const LineMatcher &) = delete;
    LineMatcher &operator=(const LineMatcher &) = delete;

    // Whether the pattern is found in the line; every match (start, end)
    // offsets, left to right, appended to spans when given.
    bool Match(const char *line, size_t len, std::vector<std::pair<size_t, size_t>> *spans = nullptr);

private:
    std::shared_ptr<const SearchPattern> pattern_;
    void *data_ = nullptr;  // pcre2_match_data_8
};

// A line found: its number (the record's, from 1), its text without the line
// end and where the pattern matched in it (none for an inverted search).
struct FoundLine {
    uint64_t line = 0;
    std::string text;
    std::vector<std::pair<size_t, size_t>> spans;
};

// How one subfile is searched.
struct SubfileSearch {
    bool invert = false;        // lines that do not match are found
    bool all_text = false;      // every subfile is text (else the subfile's content type decides)
    bool spans = true;          // FoundLine::spans filled in
    uint64_t max_lines = 0;     // stop after this many lines found; 0: no bound
    bool whole_binary = false;  // a binary subfile is searched to its end (to count its lines)
};

// What a search of a subfile came to.
struct SubfileFound {
    bool binary = false;   // searched as binary: its data decoded as text, found lines not handed out
    uint64_t lines = 0;    // lines found
    bool stopped = false;  // found returned false, or max_lines was reached
};

// Decodes the subfile once as text (host text in the session's encoding,
// lines ending in LF) and hands each line found to found, which returns
// false to stop.  A binary subfile (by its content type, unless all_text)
// is searched the same way but its lines are only counted, and the search
// stops at its first line found unless whole_binary (binary set).  A failure of decoding stops
// the search; what was found before it stays found.  The session's mode is
// as it was afterwards.  The session's progress function (OpenOptions) is
// told how far decoding has come and cancels it by returning false
// (Step::Extract with VMA_ECANCEL), also where no line is found.
Failure SearchSubfile(ArchiveSession &session, subfile *rec, LineMatcher &matcher, const SubfileSearch &how,
                      const std::function<bool(const FoundLine &)> &found, SubfileFound &out);

}  // namespace plovik

#endif
