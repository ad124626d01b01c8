// plovik-cli grep [OPTIONS] PATTERN TARGET...: the lines of the subfiles'
// decoded text that match a PCRE2 pattern, as ARCHIVE:FN.FT.FM:LINE:TEXT.
// Archives are searched by as many threads as the machine has processors;
// what each finds is printed in the order of the archives, the first
// unfinished one's as it comes and the others' once it is their turn.
// Exit status: 0 something was found, 1 nothing was, 2 an error (the other
// archives are still searched).
#ifdef PLOVIK_SEARCH
#include "commands.h"
#include "json.h"
#include "support.h"

#include "naming.h"
#include "platform.h"
#include "search.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {
namespace {

// Filled by the options of set_grep_command and read, by reference, by GrepCommand and Grep for
// the whole search.
struct GrepOptions {
    std::string pattern;
    std::vector<std::string> targets;
    bool recursive = false;
    bool fixed = false, ignore_case = false, whole_word = false, invert = false;
    bool names = false, count = false, json = false, skip_binary = false;
    // Stays -1 when -m is not given; GrepCommand searches nothing when it is 0, and Search passes
    // only a positive value on as the per-subfile line limit.
    long long max_count = -1;
    // Holds auto, always, never or true (bare --color); Grep treats always and true alike, and
    // auto as whether standard output is a terminal.
    std::string color = "auto";
    unsigned mode = VMA_MODE_AUTO;
    unsigned encoding = VMA_HOST_UTF8;  // the locale's (AddEncodingOption)
    plovik::UcmPair ucm;                // both or neither
};

// Colours as grep gives them: names magenta, line numbers green, the
// separators cyan, matches bold red.
const char kName[] = "\x1b[35m", kLine[] = "\x1b[32m", kSep[] = "\x1b[36m", kMatch[] = "\x1b[01;31m", kOff[] = "\x1b[m";

// What the archives print, in the order of the archives: the first archive
// not yet done writes straight through, the others keep what they print
// until their turn.
class OrderedOutput {
public:
    // One slot per archive, indexed like the targets; head_ starts at 0, so archive 0 writes
    // straight through from the start.
    explicit OrderedOutput(size_t archives) : slots_(archives) {}

    void Out(size_t i, const std::string &text) { Add(i, false, text); }
    void Err(size_t i, const std::string &text) { Add(i, true, text); }

    // Archive i has printed everything.
    void Done(size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Marking the slot done and then advancing head_ past every finished slot prints their
        // kept text in archive order: with archives 1 and 2 already done, Done(0) writes slot 1,
        // then slot 2, and leaves head_ at 3.
        slots_[i].done = true;
        while (head_ < slots_.size() && slots_[head_].done)
            Write(slots_[head_++]);
        // The new head is still being searched: what it has kept so far is written now, and from
        // then on Add writes its text straight through because i == head_.
        if (head_ < slots_.size())
            Write(slots_[head_]);
    }

private:
    // parts never holds two neighbours for the same stream, because Add joins a text to the last
    // part when the stream matches.
    struct Slot {
        std::vector<std::pair<bool, std::string>> parts;  // (standard error?, text)
        bool done = false;
    };

    // Three Out calls and then one Err on a waiting archive leave two parts: the joined standard
    // output text, then the error text.
    void Add(size_t i, bool err, const std::string &text) {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot &s = slots_[i];
        if (i == head_) {
            Put(err, text);
            return;
        }
        if (!s.parts.empty() && s.parts.back().first == err)
            s.parts.back().second += text;
        else
            s.parts.emplace_back(err, text);
    }
    // Called only under mutex_, so the lines of different archives never interleave.
    static void Put(bool err, const std::string &text) {
        if (err) {
            std::cout.flush();  // what came before it is shown before it
            std::cerr << text;
        } else {
            std::cout << text;
        }
    }
    static void Write(Slot &s) {
        for (const auto &p : s.parts)
            Put(p.first, p.second);
        s.parts.clear();
        // The kept text of a finished archive is not needed again, so its memory is given back.
        s.parts.shrink_to_fit();
    }

    // Guards slots_ and head_, and through them every write to std::cout and std::cerr.
    std::mutex mutex_;
    std::vector<Slot> slots_;
    size_t head_ = 0;
};

class Grep {
public:
    // terminal_ depends on whether descriptor 1 is a terminal; the options and targets are held by
    // reference, so they must outlive the Grep.
    Grep(const GrepOptions &o, std::shared_ptr<const plovik::SearchPattern> pattern, const std::vector<Target> &targets)
        : o_(o), pattern_(std::move(pattern)), targets_(targets), out_(targets.size()) {
        terminal_ = vmi_is_terminal(1);
        color_ = o.color == "always" || o.color == "true" || (o.color == "auto" && terminal_);
    }

    // Searches every target; 0 found, 1 nothing found, 2 an error.
    int Run() {
        // hardware_concurrency may return 0, hence the floor of 1; n never exceeds the target
        // count, and the calling thread is one of the n workers.
        const size_t cpus = std::max(1u, std::thread::hardware_concurrency());
        const size_t n = std::min(cpus, targets_.size());
        std::vector<std::thread> workers;
        for (size_t w = 1; w < n; ++w)
            workers.emplace_back([this] { Work(); });
        Work();
        for (std::thread &t : workers)
            t.join();
        // An error outranks a match: an archive that fails and another that matches give 2.
        return error_ ? 2 : found_ ? 0 : 1;
    }

private:
    // Each thread has its own LineMatcher over the shared compiled pattern; the atomic next_++
    // hands each target index to exactly one thread; Done follows Search so the archive's kept
    // output can be released in order.
    void Work() {
        plovik::LineMatcher matcher(pattern_);
        for (size_t i; (i = next_++) < targets_.size();) {
            Search(i, matcher);
            out_.Done(i);
        }
    }

    // What goes to the terminal: its controls escaped (a line of an
    // archive cannot move the cursor); elsewhere the text as it is.
    std::string Text(const std::string &s) const { return terminal_ ? Shown(s) : s; }
    std::string Paint(const char *colour, const std::string &s) const { return color_ ? colour + s + kOff : s; }
    std::string Sep() const { return Paint(kSep, ":"); }

    // Sets error_ and prints the message on standard error with controls escaped; with --json it
    // also writes an object with the error on standard output, with a subfile key only when what
    // is non-empty, both through out_ so they keep the archive order.
    void Failed(size_t i, const std::string &address, const std::string &what, const std::string &message) {
        error_ = true;
        std::string line = "plovik-cli: " + Shown(address) + ": ";
        if (!what.empty())
            line += Shown(what) + ": ";
        out_.Err(i, line + Shown(message) + "\n");
        if (o_.json) {
            std::string text = "{\"archive\": " + JsonString(HostToUtf8(address));
            if (!what.empty())
                text += ", \"subfile\": " + JsonString(what);
            out_.Out(i, text + ", \"error\": " + JsonString(message) + "}\n");
        }
    }

    void Search(size_t i, plovik::LineMatcher &matcher) {
        const std::string &address = targets_[i].address;
        plovik::OpenOptions options;
        options.tables = Tables(o_.ucm);
        options.encoding = o_.encoding;
        options.line_ends = VMA_LINES_LF;
        options.damaged = true;  // what is before the damage is searched
        plovik::ArchiveSession session;
        std::unique_ptr<plovik::ArchiveSource> source;
        std::string error;
        // An archive that cannot be opened is reported and its subfiles are not searched; Work
        // still calls Done for it.
        if (!OpenTarget(session, address, options, source, error))
            return Failed(i, address, "", error);
        std::vector<subfile *> records;
        session.Records(records);

        plovik::SubfileSearch how;
        how.invert = o_.invert;
        how.all_text = o_.mode == VMA_MODE_TEXT;
        how.spans = color_ || o_.json;
        // Only a positive -m limit is passed on; the default -1 becomes 0.
        how.max_lines = o_.max_count > 0 ? static_cast<uint64_t>(o_.max_count) : 0;
        // -l needs only to know whether a subfile has a line, so one line is enough.
        if (o_.names)
            how.max_lines = 1;
        how.whole_binary = o_.count;
        const std::string archive = Text(address);
        for (subfile *r : records) {
            // With -I a subfile already typed binary is skipped before decoding, unless --mode
            // text makes every subfile text.
            if (o_.skip_binary && !how.all_text && r->type == VMA_TYPE_BINARY)
                continue;
            const std::string id = Id(r);
            const std::string name = Paint(kName, archive + ":" + id);
            std::string prefix;  // of every line
            const std::string json_head =
                "{\"archive\": " + JsonString(HostToUtf8(address)) + ", \"subfile\": " + JsonString(id);
            plovik::SubfileFound result;
            const plovik::Failure f = plovik::SearchSubfile(
                session, r, matcher, how,
                [&](const plovik::FoundLine &line) {
                    // With -l or -c no line is printed; only result.lines is used afterwards. The
                    // callback returns true in every case.
                    if (o_.names || o_.count)
                        return true;
                    out_.Out(i, o_.json ? JsonLine(json_head, line) : name + Sep() + LineText(line));
                    return true;
                },
                result);
            if (result.binary && o_.skip_binary) {
                // Its type was learnt only by decoding it.
                if (f)
                    Failed(i, address, id, FailureText(f, session.Path(), id));
                continue;
            }
            // found_ is atomic because every worker may set it.
            if (result.lines)
                found_ = true;
            // -c prints a count for each subfile searched, even 0; -l prints the name only when
            // there were lines; otherwise a binary subfile with lines gets one notice instead of
            // its lines, while a text subfile's lines were already printed by the callback.
            if (o_.count)
                out_.Out(i, o_.json ? json_head + ", \"count\": " + std::to_string(result.lines) + "}\n"
                                    : name + Sep() + std::to_string(result.lines) + "\n");
            else if (o_.names && result.lines)
                out_.Out(i, o_.json ? json_head + "}\n" : name + "\n");
            else if (result.binary && result.lines)
                out_.Out(i, o_.json ? json_head + ", \"binary\": true}\n" : plovik::Fill(_("Binary subfile %s matches"), {name}) + "\n");
            // A failure in a subfile is reported after whatever it printed, and the search goes on
            // with the next subfile.
            if (f)
                Failed(i, address, id, FailureText(f, session.Path(), id));
        }
        // Damage is reported once, after the subfiles before it have been searched.
        const plovik::Damage damage = session.Damaged();
        if (damage.code != VMA_OK)
            Failed(i, address, "", DamageText(damage) + _("; only the subfiles before it are searched"));
    }

    // Spans are pairs of byte offsets (start, end) into line.text, taken in order; the text
    // between them is copied uncoloured, and each piece is escaped separately so the colour codes
    // stay intact. For text "abcabc" with spans (1,2) and (4,5): "a", red "b", "ca", red "b", "c".
    std::string LineText(const plovik::FoundLine &line) const {
        std::string text = Paint(kLine, std::to_string(line.line)) + Sep();
        if (!color_)
            return text + Text(line.text) + "\n";
        size_t at = 0;
        for (const auto &s : line.spans) {
            if (s.second <= s.first)
                continue;  // an empty match colours nothing
            text += Text(line.text.substr(at, s.first - at));
            text += Paint(kMatch, Text(line.text.substr(s.first, s.second - s.first)));
            at = s.second;
        }
        return text + Text(line.text.substr(at)) + "\n";
    }

    std::string JsonLine(const std::string &head, const plovik::FoundLine &line) const {
        // Line text in the ISO 8859-1 encoding is converted to UTF-8; the match offsets below
        // still count bytes of the unconverted text.
        std::string text = head + ", \"line\": " + std::to_string(line.line) + ", \"text\": " +
                           JsonString(o_.encoding == VMA_HOST_UTF8 ? line.text : plovik::Latin1ToUtf8(line.text));
        // With -v the lines found did not match, so no matches key is written.
        if (!o_.invert) {
            text += ", \"matches\": [";
            for (size_t k = 0; k < line.spans.size(); ++k)
                text += (k ? ", [" : "[") + std::to_string(line.spans[k].first) + ", " +
                        std::to_string(line.spans[k].second) + "]";
            text += "]";
        }
        return text + "}\n";
    }

    // o_ and targets_ are references to the caller's data, which must stay alive while Run is
    // going on.
    const GrepOptions &o_;
    std::shared_ptr<const plovik::SearchPattern> pattern_;
    const std::vector<Target> &targets_;
    OrderedOutput out_;
    bool terminal_ = false, color_ = false;
    // The index of the next target not yet claimed by a worker.
    std::atomic<size_t> next_{0};
    std::atomic<bool> found_{false}, error_{false};
};

// The pattern is compiled once, as UTF-8 when the encoding is, and a bad pattern ends the command
// with 2 and its offset; a target that cannot be expanded also gives 2, but the others are still
// searched; -m 0 searches nothing and gives 1.
int GrepCommand(const GrepOptions &o) {
    if (o.json)
        MachineReadable();
    plovik::SearchOptions s;
    s.pattern = o.pattern;
    s.fixed = o.fixed;
    s.ignore_case = o.ignore_case;
    s.whole_word = o.whole_word;
    s.utf8 = o.encoding == VMA_HOST_UTF8;
    std::string error;
    size_t offset = 0;
    const std::shared_ptr<const plovik::SearchPattern> pattern = plovik::SearchPattern::Compile(s, error, offset);
    if (!pattern) {
        Error(o.pattern, "", plovik::Fill(_("not a pattern: %s at offset %s"), {error, std::to_string(offset)}));
        return 2;
    }
    std::vector<Target> targets;
    const bool ok = Targets(o.targets, o.recursive, targets);
    int status = 1;
    if (o.max_count != 0) {
        Grep grep(o, pattern, targets);
        status = grep.Run();
    }
    // Output that cannot be written also counts as an error.
    if (FlushOutput() != 0 || !ok)
        return 2;
    return status;
}

}  // namespace

void set_grep_command(CLI::App *sub) {
    // Shared with the callback, which keeps the options alive after this function returns until
    // the parser runs it.
    auto o = std::make_shared<GrepOptions>();
    sub->add_option("PATTERN", o->pattern, _("PCRE2 regular expression (a plain string with -F)"))->required();
    sub->add_option("TARGET", o->targets,
                    _("Archives, ARCHIVE:MEMBER or ARCHIVE:SUBFILE addresses, zip/tar/gz files holding archives, or "
                    "folders with -r"))
        ->required();
    sub->add_flag("-r,--recursive", o->recursive, _("Search the archives in folders and below them"));
    sub->add_flag("-F,--fixed-strings", o->fixed, _("The pattern is a plain string"));
    sub->add_flag("-i,--ignore-case", o->ignore_case, _("Letters match in either case"));
    sub->add_flag("-w,--word-regexp", o->whole_word, _("Match whole words only"));
    sub->add_flag("-v,--invert-match", o->invert, _("Find the lines that do not match"));
    sub->add_flag("-l,--files-with-matches", o->names, _("Print only ARCHIVE:FN.FT.FM of each subfile with a match"));
    sub->add_flag("-c,--count", o->count, _("Print ARCHIVE:FN.FT.FM:COUNT of each subfile searched"));
    // Rejects negative numbers, so -1 can only be the default.
    sub->add_option("-m,--max-count", o->max_count, _("Stop searching a subfile after N lines found"))
        ->check(CLI::NonNegativeNumber);
    sub->add_flag("-I", o->skip_binary, _("Skip binary subfiles"));
    sub->add_flag("--json", o->json, _("Print one JSON object per line found"));
    // --color alone means always, as grep takes it (the flag's value is
    // then "true", which the check cannot change).
    sub->add_flag("--color,--colour", o->color,
                  _("auto (on a terminal; the default), always or never: colour names, line numbers and matches"))
        ->check(CLI::Validator(
            [](std::string &value) {
                const bool ok = value == "true" || value == "auto" || value == "always" || value == "never";
                return ok ? std::string() : plovik::Fill(_("expected auto, always or never, not %s"), {value});
            },
            "WHEN"));
    // Only auto and text are accepted, turned into their VMA_MODE values.
    sub->add_option("--mode", o->mode, _("auto (binary subfiles reported, not shown; the default) or text (all as text)"))
        ->transform(
            CLI::CheckedTransformer(std::map<std::string, unsigned>{{"auto", VMA_MODE_AUTO}, {"text", VMA_MODE_TEXT}}));
    AddEncodingOption(sub, o->encoding);
    AddUcmOptions(sub, o->ucm);
    AddMemberLimitOption(sub);
    sub->callback([o] { Finish(GrepCommand(*o)); });
}

}  // namespace cli

#endif  // PLOVIK_SEARCH
