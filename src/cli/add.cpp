// plovik-cli add|create ARCHIVE FILE...: host files become new subfiles,
// named (a valid CMS name derived from the file's) and dated from the files,
// with the record format, length, method and mode of their file type's rule
// (file_types.h) unless the options say them; the archive is written only
// when every file was added, and no two subfiles end up with the same name.
#include "commands.h"
#include "support.h"

#include "file_types.h"
#include "host_file.h"
#include "naming.h"
#include "platform.h"
#include "rules.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <optional>

namespace cli {
namespace {

struct AddOptions {
    std::string archive;
    std::vector<std::string> files;
    std::string method = "LZW";
    std::string recfm = "V";
    unsigned lrecl = 65535;
    unsigned mode = VMA_MODE_AUTO;
    unsigned encoding = VMA_HOST_UTF8;  // the locale's (AddEncodingOption)
    // The line ends host text is expected to have: with CR LF the carriage
    // returns of the line ends are not worth a word.
    unsigned line_ends = kDefaultLineEnds;
    std::string name;     // FN.FT.FM for a single file; empty: from the file name
    bool force = false;   // commit even over bytes the scan did not recognise
    bool create = false;  // the archive must not exist yet
    bool quiet = false;   // no progress
    plovik::OpenOptions open;  // as the one writer (--wait)
    bool rename = false;  // names that clash are made distinct
    bool no_rules = false;  // the file-type rules are not used
    unsigned jobs = 0;      // files encoded at once; 0: one per processor
    // Which of --method, --recfm, --lrecl and --mode were given: they win
    // over a file-type rule.
    const CLI::Option *method_opt = nullptr, *recfm_opt = nullptr, *lrecl_opt = nullptr, *mode_opt = nullptr;
};

std::string Basename(const std::string &path) {
    size_t start = path.size();
    while (start > 0 && !vmi_is_separator(path[start - 1]))
        --start;
    return path.substr(std::max(start, std::min(vmi_root_length(path.c_str()), path.size())));
}

// Tells what of the file just added as rec does not come back as it went
// in: characters stored as SUB, and data that Auto mode reads as the other
// type than it was stored as (with the mode that gives the file back).
void ReportAdded(const plovik::ArchiveSession &session, const AddOptions &o, const subfile *rec) {
    const std::string &archive = o.archive;
    const std::string name = plovik::Latin1ToUtf8(std::string(rec->fn) + " " + rec->ft);
    if (const uint64_t n = session.LastAdd().substituted)
        Error(archive, "",
              plovik::Fill(ngettext("%s character in %s has no EBCDIC form and was stored as SUB",
                                    "%s characters in %s have no EBCDIC form and were stored as SUB", n),
                           {std::to_string(n), name}));
    vma_addreport report = session.LastAdd();
    if (o.line_ends == VMA_LINES_CRLF)
        report.crs = 0;
    if (report.stored == VMA_TYPE_TEXT && (report.crs || report.blanks || report.unended || report.padded)) {
        std::string changes;
        auto part = [&](uint64_t n, const std::string &text) {
            if (n)
                changes += (changes.empty() ? "" : ", ") + plovik::Fill(text, {std::to_string(n)});
        };
        part(report.crs, ngettext("%s carriage return dropped", "%s carriage returns dropped", report.crs));
        part(report.blanks,
             ngettext("%s empty line stored as one blank", "%s empty lines stored as one blank each", report.blanks));
        part(report.unended, _("a line end added after the last line"));
        part(report.padded, ngettext("%s line filled with blanks to the record length",
                                     "%s lines filled with blanks to the record length", report.padded));
        Error(archive, "", plovik::Fill(_("%s comes back as lines ending in a line feed: %s"), {name, changes}));
    }
    if (!session.ReadsBackInAuto()) {
        const bool text = session.ModeBack() == VMA_MODE_TEXT;
        Error(archive, "",
              plovik::Fill(text ? _("%s was stored as text but reads as binary in auto mode: extract it with --mode "
                                    "text to get the file back")
                                 : _("%s was stored as binary but reads as text in auto mode: extract it with --mode "
                                     "binary to get the file back"),
                           {name}));
    }
}

// The file-type rules: the user's table from the settings file the window
// writes, or the built-in one when that has none.  False (reported) when the
// user's table is not understood.
bool LoadRules(const AddOptions &o, std::vector<plovik::FileTypeRule> &rules) {
    rules.clear();
    if (o.no_rules)
        return true;
    const std::string file = plovik::UserSettingsFile();
    std::string text = plovik::kDefaultFileTypeRules, error;
    plovik::ReadUserSetting(file, "File Type Rules", text);
    if (plovik::ParseFileTypeRules(text, rules, &error))
        return true;
    Error(o.archive, file, plovik::Fill(_("File Type Rules: %s (--no-type-rules adds without them)"), {error}));
    return false;
}

std::string NameId(const plovik::Attributes &a) {
    return plovik::Latin1ToUtf8(a.fn.value_or("") + "." + a.ft.value_or("") + "." + a.fm.value_or(""));
}

// The attributes a host file's subfile gets: its name (derived from the
// file's, pieces of --name replacing it), its date, and the record format,
// length and method of its file-type rule unless the options say them.
// Empty with the failure reported when --name is not a CMS name.
std::optional<plovik::Attributes> AttributesFor(const AddOptions &o, const std::vector<plovik::FileTypeRule> &rules,
                                                const std::string &file, int &mode) {
    const plovik::CmsName derived = plovik::CmsNameFor(FromHost(Basename(file)), "A1");
    plovik::Attributes a;
    a.fn = derived.fn;
    a.ft = derived.ft;
    a.fm = derived.fm;
    if (!o.name.empty()) {
        if (o.name[0] == '.') {
            Error(o.archive, file, plovik::Fill(_("--name %s: the file name is empty"), {o.name}));
            return std::nullopt;
        }
        const std::string wrong = NameAttributes(FromHost(o.name), a);
        if (!wrong.empty()) {
            Error(o.archive, file, "--name " + o.name + ": " + wrong);
            return std::nullopt;
        }
    }
    if (const auto stamp = plovik::HostFileTime(file)) {
        a.date = stamp->date;
        a.time = stamp->time;
    }
    a.recfm = o.recfm.empty() ? 0 : o.recfm[0];
    a.lrecl = o.lrecl;
    a.method = o.method;
    mode = int(o.mode);
    if (const plovik::FileTypeRule *rule = plovik::FindFileTypeRule(rules, *a.ft)) {
        if (!o.recfm_opt->count()) {
            a.recfm = rule->recfm;
            if (!o.lrecl_opt->count() && rule->lrecl)
                a.lrecl = rule->lrecl;
        } else if (!o.lrecl_opt->count() && rule->lrecl && rule->recfm == *a.recfm) {
            a.lrecl = rule->lrecl;
        }
        if (!o.method_opt->count() && !rule->method.empty())
            a.method = rule->method;
        if (!o.mode_opt->count() && rule->mode >= 0)
            mode = rule->mode;
    }
    return a;
}

// Every name clash, found before anything is written: a new name that a
// subfile of the archive or an earlier file of the command has.  Without
// --rename each is reported and false returned; with it the later file's
// name is numbered until it is free, and the new name said.
bool SettleNames(plovik::ArchiveSession &session, const AddOptions &o, std::vector<plovik::Attributes> &names) {
    std::map<std::string, size_t> taken;  // FN.FT.FM in lower case -> index of the file that has it
    auto key = [](const plovik::Attributes &a) {
        std::string k = a.fn.value_or("") + "." + a.ft.value_or("") + "." + a.fm.value_or("");
        plovik::LowerLatin1(k);
        return k;
    };
    auto free_name = [&](const plovik::Attributes &a) {
        return !taken.count(key(a)) && !session.NameTaken(*a.fn, *a.ft, *a.fm);
    };
    size_t clashes = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        plovik::Attributes &a = names[i];
        if (!free_name(a)) {
            if (o.rename) {
                const std::string was = NameId(a), fn = *a.fn;
                for (unsigned n = 2; !free_name(a); ++n)
                    a.fn = plovik::NumberedName(fn, n);
                Error(o.archive, o.files[i], plovik::Fill(_("added as %s: %s is taken"), {NameId(a), was}));
            } else {
                ++clashes;
                const auto earlier = taken.find(key(a));
                if (earlier != taken.end())
                    Error(o.archive, o.files[i],
                          plovik::Fill(_("%s is the name %s gets too"), {NameId(a), o.files[earlier->second]}));
                else
                    Error(o.archive, Id(session.NameTaken(*a.fn, *a.ft, *a.fm)), _("another subfile has this name already"));
                continue;
            }
        }
        taken.emplace(key(a), i);
    }
    if (clashes)
        Error(o.archive, "",
              plovik::Fill(ngettext("%s name is taken; nothing was added (--rename gives distinct names)",
                                    "%s names are taken; nothing was added (--rename gives distinct names)", clashes),
                           {std::to_string(clashes)}));
    return clashes == 0;
}

int Add(const AddOptions &o) {
    vmi_fileinfo st;
    if (o.create && vmi_stat(o.archive.c_str(), &st, true) == 0)
        return Error(o.archive, "", _("archive already exists"));
    std::vector<plovik::FileTypeRule> rules;
    if (!LoadRules(o, rules))
        return 1;
    Progress progress(o.quiet);
    plovik::OpenOptions options = o.open;
    options.mode = o.mode;
    options.encoding = o.encoding;
    options.progress = ShowProgress(progress, o.archive);
    plovik::ArchiveSession session;
    if (!Open(session, o.archive, options))
        return 1;
    // Another create may have made it while this one waited for it.
    if (o.create && vmi_stat(o.archive.c_str(), &st, true) == 0)
        return Error(o.archive, "", _("archive already exists"));
    // LZW that would grow gives way to ASIS unless --method says LZW.
    session.SetSmallerMethod(!o.method_opt->count());
    // Every file's name and attributes first, so that nothing is added
    // when one name is wrong or taken.
    std::vector<plovik::Attributes> attributes;
    std::vector<int> modes;
    attributes.reserve(o.files.size());
    modes.reserve(o.files.size());
    for (const std::string &file : o.files) {
        int mode = 0;
        std::optional<plovik::Attributes> a = AttributesFor(o, rules, file, mode);
        if (!a)
            return 1;
        attributes.push_back(std::move(*a));
        modes.push_back(mode);
    }
    if (!SettleNames(session, o, attributes))
        return 1;
    std::vector<plovik::ArchiveSession::NewSubfile> files;
    files.reserve(o.files.size());
    for (size_t i = 0; i < o.files.size(); ++i)
        files.push_back({o.files[i], std::move(attributes[i]), unsigned(modes[i])});
    if (!files.empty())
        progress.Item(files[0].path, 0);
    // Encoded on o.jobs threads, added in order: the archive is the same
    // whatever the number.
    size_t told = 0;  // the files added: the one that failed comes next
    const plovik::Failure f = session.AddAll(files, o.jobs, [&](size_t i, subfile *rec) {
        told = i + 1;
        ReportAdded(session, o, rec);
        if (i + 1 < files.size())
            progress.Item(files[i + 1].path, 0);
        return true;
    });
    if (f) {
        progress.Clear();
        return Fail(o.archive, told < files.size() ? files[told].path : f.path, f);  // closing the session discards the subfiles added so far
    }
    progress.Item(o.archive, 0);
    const int status = Commit(session, o.force);
    progress.Clear();
    return status;
}

}  // namespace

void set_add_command(CLI::App *sub, bool create) {
    auto o = std::make_shared<AddOptions>();
    o->create = create;
    sub->add_option("ARCHIVE", o->archive, _("Archive file"))->required();
    sub->add_option("FILE", o->files, _("Host files to add"))->required();
    o->method_opt = sub->add_option("--method", o->method, _("Compression method (default LZW, or ASIS where LZW would grow the data, or the file type's rule)"))
                        ->check(CLI::IsMember({"ASIS", "LZW"}));
    o->recfm_opt = sub->add_option("--recfm", o->recfm, _("Record format (default V, or the file type's rule)"))
                       ->check(CLI::IsMember({"F", "V"}));
    o->lrecl_opt = sub->add_option("--lrecl", o->lrecl, _("Record length (default 65535, or the file type's rule)"));
    o->mode_opt = sub->add_option("--mode", o->mode, _("Conversion mode: auto, text or binary (default auto, or the file type's rule)"))
                      ->transform(CLI::CheckedTransformer(kModes));
    AddEncodingOption(sub, o->encoding);
    AddLineEndsOption(sub, o->line_ends, N_("the text files"), N_("; dropped carriage returns are told for lf"));
    sub->add_option("--name", o->name, _("Subfile name instead of the host file's (one FILE only)"))
        ->check(NameForm());
    AddWaitOption(sub, o->open);
    sub->add_flag("--force", o->force, _("Write the archive even when it holds bytes outside any subfile, dropping them"));
    sub->add_flag("--rename", o->rename, _("Give a file whose name is taken a distinct one (numbered), and say which"));
    sub->add_flag("--no-type-rules", o->no_rules, _("Add without the file-type rules of the settings"));
    sub->add_option("-j,--jobs", o->jobs,
                    _("Files encoded at once, each on a thread of its own (default 0: one per processor); "
                    "the archive is the same whatever the number"))
        ->check(CLI::Range(0u, 256u));
    sub->add_flag("-q,--quiet", o->quiet, _("Show no progress"));
    sub->callback([o] {
        if (!o->name.empty() && o->files.size() > 1)
            throw CLI::ValidationError("--name", _("needs exactly one FILE"));
        Finish(Add(*o));
    });
}

}  // namespace cli
