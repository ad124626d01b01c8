// plovik-cli diff [-u] A B: the subfiles only in A ("- FN.FT.FM"), only in B
// ("+ FN.FT.FM") and in both but different ("M FN.FT.FM: content, date"), one
// line each, sorted by name; with -u each changed text subfile's unified
// difference after its line.  Exit status as diff(1): 0 the same, 1
// different, 2 an error.
#include "commands.h"
#include "support.h"

#include "compare.h"
#include "naming.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace cli {
namespace {

struct DiffOptions {
    std::string a, b;
    bool unified = false;
    unsigned encoding = VMA_HOST_UTF8;  // the locale's (AddEncodingOption)
    plovik::UcmPair ucm;                // both or neither
};

// FN.FT.FM, and #N after a name that occurs more than once in either
// archive.
std::string PairName(const plovik::SubfilePair &p) {
    // A pair has at least one side, and its name comes from A when A has one. A repeated name gets
    // its occurrence: occurrence 2 of NAME gives NAME#2.
    std::string name = Id(p.a ? p.a : p.b);
    if (p.repeated)
        name += "#" + std::to_string(p.occurrence);
    return name;
}

std::string What(unsigned d) {
    // Each set bit of d adds its word in this fixed order, translated at run time (N_ only marks
    // it). For example, d = kDiffContent | kDiffDate gives "content, date".
    static const std::pair<unsigned, const char *> words[] = {{plovik::kDiffContent, N_("content")},
                                                              {plovik::kDiffDate, N_("date")},
                                                              {plovik::kDiffRecfm, N_("record format")},
                                                              {plovik::kDiffLrecl, N_("record length")},
                                                              {plovik::kDiffMethod, N_("method")}};
    std::string text;
    for (const auto &w : words)
        if (d & w.first)
            text += (text.empty() ? "" : ", ") + std::string(gettext(w.second));
    return text;
}

int Diff(const DiffOptions &o) {
    plovik::OpenOptions options;
    options.tables = Tables(o.ucm);
    options.encoding = o.encoding;
    // Both sides are read with LF line ends, so the lines compared for -u do not depend on the
    // line-end setting.
    options.line_ends = VMA_LINES_LF;
    plovik::ArchiveSession a, b;
    std::unique_ptr<plovik::ArchiveSource> source_a, source_b;
    std::string error;
    // A failure to open either side gives 2, the error status of diff(1).
    if (!OpenTarget(a, o.a, options, source_a, error))
        return Error(o.a, "", error), 2;
    if (!OpenTarget(b, o.b, options, source_b, error))
        return Error(o.b, "", error), 2;
    std::vector<plovik::SubfilePair> pairs;
    // A failure of the comparison is reported only after the pairs it did produce are printed.
    const plovik::Failure f = plovik::CompareArchives(a, b, pairs);
    bool different = false;
    for (const plovik::SubfilePair &p : pairs) {
        const std::string name = Shown(PairName(p));
        if (!p.b) {
            std::cout << "- " << name << '\n';
        } else if (!p.a) {
            std::cout << "+ " << name << '\n';
        } else if (p.differences) {
            std::cout << "M " << name << ": " << What(p.differences) << '\n';
        } else {
            // Pairs that are the same print nothing and leave the status at 0.
            continue;
        }
        different = true;
        // The unified difference is shown only for content changes where both sides are text
        // subfiles.
        if (!o.unified || !(p.differences & plovik::kDiffContent) || p.a->type != VMA_TYPE_TEXT ||
            p.b->type != VMA_TYPE_TEXT)
            continue;
        std::vector<std::string> la, lb;
        if (plovik::Failure t = plovik::TextLines(a, p.a, la)) {
            // Lines already printed are flushed before the error, which still gives 2.
            FlushOutput();
            return Fail(o.a, PairName(p), t), 2;
        }
        if (plovik::Failure t = plovik::TextLines(b, p.b, lb)) {
            FlushOutput();
            return Fail(o.b, PairName(p), t), 2;
        }
        // Each side is labelled ARCHIVE:NAME with its own archive argument.
        std::cout << plovik::UnifiedDiff(la, lb, o.a + ":" + PairName(p), o.b + ":" + PairName(p));
    }
    if (f) {
        FlushOutput();
        // A failure whose path is B's session path is blamed on B, and any other on A.
        const std::string &archive = f.path == b.Path() ? o.b : o.a;
        Fail(archive, "", f);
        return 2;
    }
    // A write error on standard output turns any result into 2.
    if (FlushOutput() != 0)
        return 2;
    return different ? 1 : 0;
}

}  // namespace

void set_diff_command(CLI::App *sub) {
    auto o = std::make_shared<DiffOptions>();
    sub->add_option("A", o->a, _("Archive, or ARCHIVE:MEMBER, ARCHIVE:SUBFILE inside another file"))->required();
    sub->add_option("B", o->b, _("Archive to compare it with, the same way"))->required();
    sub->add_flag("-u,--unified", o->unified, _("Show the unified difference of each changed text subfile"));
    AddEncodingOption(sub, o->encoding);
    AddUcmOptions(sub, o->ucm);
    AddMemberLimitOption(sub);
    sub->callback([o] { Finish(Diff(*o)); });
}

}  // namespace cli
