// plovik-cli extract ARCHIVE... [[--] SUBFILE...]: writes the chosen
// subfiles (all when none is named) of each archive into a folder, named by
// the naming pattern; with --per-archive each archive into a folder of its
// own.  An existing file is only replaced with --overwrite (--skip-existing
// keeps it); a name an earlier subfile of the same archive took is numbered
// (see rules.h) and told; the free space is checked first; a damaged
// archive gives what is before the damage, and fails.  An argument taken
// for an archive that is not one stops it before anything is written.
#include "commands.h"
#include "json.h"
#include "support.h"

#include "naming.h"
#include "platform.h"
#include "rules.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace cli {
namespace {

size_t g_after_dashes = 0;

struct ExtractOptions {
    std::vector<std::string> args;  // archives, then subfile names
    std::string dir = ".";
    bool per_archive = false;
    bool recursive = false;
    unsigned mode = VMA_MODE_AUTO;
    std::string pattern = "%n.%t.%m";
    unsigned encoding = VMA_HOST_UTF8;  // the locale's (AddEncodingOption)
    unsigned line_ends = kDefaultLineEnds;
    bool overwrite = false, skip_existing = false;
    plovik::UcmPair ucm;  // both or neither
    bool json = false;
    bool quiet = false;
};

std::string JoinPath(const std::string &dir, const std::string &name) {
    if (dir.empty())
        return name;
    return vmi_is_separator(dir.back()) ? dir + name : dir + "/" + name;
}

// Creates a folder and the folders above it.
bool MakeFolders(const std::string &path, std::string &error) {
    // Past the root (POSIX "/"; Windows "C:\" or "\\server\share\"), which exists.
    size_t slash = std::max<size_t>(vmi_root_length(path.c_str()), 1);
    for (;; ++slash) {
        while (slash < path.size() && !vmi_is_separator(path[slash]))
            ++slash;
        const std::string part = path.substr(0, slash);
        vmi_fileinfo st;
        if (vmi_stat(part.c_str(), &st, true) != 0 && vmi_mkdir(part.c_str()) != 0 && errno != EEXIST) {
            error = plovik::Fill(_("cannot create folder %s: %s"), {part, std::strerror(errno)});
            return false;
        }
        if (slash >= path.size())
            return true;
    }
}

// Creates an archive's folder (place, pieces joined by '/') under the folder
// base, which is created as MakeFolders does.  Below base nothing is
// followed: a link at a piece's name fails, so that the folder of an
// archive never leads elsewhere.
bool MakePlace(const std::string &base, const std::string &place, std::string &error) {
    if (!MakeFolders(base, error))
        return false;
    size_t failed = 0;
    if (vmi_make_folders_below(base.c_str(), place.c_str(), &failed) == 0)
        return true;
    const int e = errno;
    if (failed == 0)
        error = plovik::Fill(_("cannot open folder %s: %s"), {base, std::strerror(e)});
    else
        error = plovik::Fill(_("cannot create folder %s: %s"),
                             {JoinPath(base, place.substr(0, failed)),
                              e == ELOOP ? _("a symbolic link is in its place") : std::strerror(e)});
    return false;
}

int Extract(const ExtractOptions &o) {
    if (o.json)
        MachineReadable();
    // The first argument is an archive; later ones are archives when they
    // name something that exists, subfile names otherwise, and subfile
    // names in any case after "--".
    std::vector<std::string> archives{o.args[0]}, names;
    const size_t forced = o.args.size() - std::min(g_after_dashes, o.args.size() - 1);
    for (size_t i = 1; i < o.args.size(); ++i)
        (i < forced && NamesHostFile(o.args[i]) ? archives : names).push_back(o.args[i]);

    // Every argument taken for an archive must be one (or lead to some)
    // before anything is written: a host file named like the subfile meant
    // would otherwise be skipped and leave every subfile to be extracted.
    std::vector<Target> targets;
    std::vector<std::string> refused;
    bool ok = Targets(archives, o.recursive, targets, &refused);
    std::map<std::string, std::unique_ptr<plovik::ArchiveSource>> resolved;
    std::vector<std::pair<std::string, std::string>> not_archives;  // argument, why
    for (const Target &t : targets) {
        if (!t.given || resolved.count(t.address))
            continue;
        plovik::SourceFailure why;
        if (std::unique_ptr<plovik::ArchiveSource> source = plovik::OpenSource(t.address, why)) {
            resolved[t.address] = std::move(source);
        } else {
            Error(t.address, "", SourceMessage(why));
            not_archives.emplace_back(t.address, SourceMessage(why));
            refused.push_back(t.address);
        }
    }
    if (!refused.empty()) {
        if (o.json) {
            JsonReport report(std::cout);
            for (const auto &n : not_archives)
                report.Archive(HostToUtf8(n.first), false, n.second, {});
        }
        const bool guessed = std::any_of(refused.begin(), refused.end(), [&](const std::string &a) {
            return std::find(archives.begin() + 1, archives.end(), a) != archives.end();
        });
        std::cerr << "plovik-cli: " << _("nothing extracted")
                  << (guessed ? _(" (after -- every argument is a subfile name, even an existing file's)") : "") << '\n';
        FlushOutput();
        return 1;
    }

    plovik::OpenOptions options;
    options.tables = Tables(o.ucm);
    options.mode = o.mode;
    options.encoding = o.encoding;
    options.line_ends = o.line_ends;
    options.damaged = true;  // what is before the damage is extracted
    const plovik::Existing existing = o.overwrite       ? plovik::Existing::Replace
                                      : o.skip_existing ? plovik::Existing::Skip
                                                        : plovik::Existing::Refuse;
    std::unique_ptr<JsonReport> report;
    if (o.json)
        report = std::make_unique<JsonReport>(std::cout);
    Progress progress(o.quiet);
    const std::wstring pattern = FromHost(o.pattern);
    std::vector<bool> matched(names.size());
    // Names written so far, per folder: a later subfile, of any archive,
    // never takes one.
    std::map<std::string, plovik::RepeatedNames> written_names;

    for (const Target &t : targets) {
        plovik::ArchiveSession session;
        std::unique_ptr<plovik::ArchiveSource> source;
        if (const auto found = resolved.find(t.address); found != resolved.end())
            source = std::move(found->second);
        std::string error;
        options.progress = ShowProgress(progress, t.address);
        const std::string dir = o.per_archive ? JoinPath(o.dir, t.place) : o.dir;
        std::vector<std::string> written;

        // Tells what became of one subfile written at path: false when
        // extracting this archive stops (error says why).  With damaged, a
        // failure for damaged data is kept there instead, for the scan
        // tells of damage once it has found where what can be read ends.
        auto tell = [&](const subfile *r, const std::string &path, bool numbered, const plovik::Failure &f,
                        bool skipped, uint64_t substituted, plovik::Failure *damaged = nullptr) {
            if (f) {
                if (damaged && (f.code == VMA_EBADDATA || f.code == VMA_ESHORT)) {
                    *damaged = f;
                    return true;
                }
                progress.Clear();
                error = f.code == VMA_EEXIST
                            ? plovik::Fill(_("%s exists (--overwrite replaces it, --skip-existing keeps it)"), {path})
                                             : FailureText(f, t.address);
                Error(t.address, Id(r), error);
                error = Id(r) + ": " + error;
                return false;
            }
            if (!o.quiet && (skipped || numbered)) {
                progress.Clear();
                Error(t.address, Id(r),
                      skipped ? plovik::Fill(_("%s exists; kept"), {path})
                              : plovik::Fill(_("written as %s: an earlier subfile has the same name"), {path}));
            }
            if (skipped)
                return true;  // nothing written: nothing substituted
            if (!o.quiet)
                ReportSubstitutions(substituted, t.address, Id(r));
            if (report) {
                written.push_back(SubfileFields(r) + ", \"path\": " + JsonString(HostToUtf8(path)));
            } else if (!o.quiet) {
                progress.Clear();
                std::cout << Shown(path) << '\n';
            }
            return true;
        };
        // Writes one subfile under its output name, as tell says.
        auto extract_one = [&](subfile *r, const std::wstring &name, bool numbered) {
            const std::string path = JoinPath(dir, ToHost(name));
            progress.Item(t.address + ": " + Id(r), 0);
            bool skipped = false;
            const plovik::Failure f = session.Extract(r, path, existing, &skipped);
            return tell(r, path, numbered, f, skipped, f ? 0 : session.Substitutions());
        };

        if (names.empty()) {
            // Every subfile: each is written as the scan finds it, so that it
            // is decoded once.  Sizes are not known before, so the free space
            // is not checked first: a full file system fails the write.
            bool ready = false, stopped = false;
            plovik::Failure damaged;  // a subfile that failed as damaged data
            std::string damaged_id;
            auto make_folder = [&] {
                ready = true;
                progress.Clear();  // the archive's line gives way to its subfiles'
                if (o.per_archive ? MakePlace(o.dir, t.place, error) : MakeFolders(dir, error))
                    return true;
                progress.Clear();
                Error(t.address, "", error);
                return false;
            };
            // Each subfile is decoded here and written by the session's
            // writer thread; what became of it is told in order, a few
            // subfiles later.
            std::deque<bool> numbered_ones;  // of the subfiles placed and not yet told
            const plovik::ArchiveSession::PlaceFn place = [&](subfile *r, std::string &path) {
                if (!ready && !make_folder()) {
                    stopped = true;
                    return false;
                }
                std::vector<bool> numbered;
                const std::wstring name = written_names[dir].Number({plovik::OutputName(pattern, r)}, &numbered)[0];
                path = JoinPath(dir, ToHost(name));
                numbered_ones.push_back(numbered[0]);
                progress.Item(t.address + ": " + Id(r), 0);
                return true;
            };
            const plovik::ArchiveSession::ExtractedFn told = [&](const plovik::ArchiveSession::Extracted &x) {
                const bool numbered = numbered_ones.front();
                numbered_ones.pop_front();
                plovik::Failure f;
                if (!tell(&x.rec, x.path, numbered, x.failure, x.skipped, x.substituted, &f)) {
                    stopped = true;
                    return false;
                }
                if (f) {
                    damaged = f;
                    damaged_id = Id(&x.rec);
                }
                return true;
            };
            std::string open_error;
            if (!OpenTargetWith(t.address, source, open_error, [&](const std::string &path) {
                    return session.OpenExtractEach(path, options, existing, place, told);
                })) {
                if (!stopped) {
                    error = open_error;
                    progress.Clear();
                    Error(t.address, "", error);
                }
            } else if (!ready && o.per_archive) {
                make_folder();  // the archive's folder, empty
            } else if (damaged && session.Damaged().code == VMA_OK) {
                // Not the damage the scan found: the subfile's own failure.
                error = FailureText(damaged, t.address);
                progress.Clear();
                Error(t.address, damaged_id, error);
                error = damaged_id + ": " + error;
            }
            progress.Clear();
        } else {
            std::vector<subfile *> chosen;
            if (!OpenTarget(session, t.address, options, source, error) ||
                (o.per_archive && !MakePlace(o.dir, t.place, error))) {
                ok = false;
                progress.Clear();
                Error(t.address, "", error);
                if (report)
                    report->Archive(HostToUtf8(t.address), false, error, {});
                continue;
            }
            progress.Clear();
            if (targets.size() == 1) {
                // One archive: every name must select something, or nothing is
                // extracted.
                if (!Select(session, names, chosen, t.address)) {
                    ok = false;
                    if (report)
                        report->Archive(HostToUtf8(t.address), false, _("no such subfile"), {});
                    continue;
                }
            } else {
                // Several: a name need not be in each of them, only in one.
                std::set<subfile *> picked;
                std::vector<subfile *> one;
                for (size_t n = 0; n < names.size(); ++n) {
                    if (session.Select({FromHost(names[n])}, one) == plovik::ArchiveSession::npos) {
                        matched[n] = true;
                        picked.insert(one.begin(), one.end());
                    }
                }
                session.Records(one);
                for (subfile *r : one)
                    if (picked.count(r))
                        chosen.push_back(r);
            }
            std::vector<std::wstring> outputs;
            for (subfile *r : chosen)
                outputs.push_back(plovik::OutputName(pattern, r));
            std::vector<bool> numbered;
            outputs = written_names[dir].Number(outputs, &numbered);
            // The folder -C names is made when it does not exist yet (with the
            // folders above it), as unzip -d does, once there is something to
            // write into it.
            if (!chosen.empty() && !o.per_archive && !MakeFolders(dir, error)) {
                Error(t.address, "", error);
                chosen.clear();
            }
            uint64_t need = 0, room = 0;
            if (!chosen.empty() && session.CheckSpace(chosen, dir, &need, &room)) {
                error = plovik::Fill(_("not enough free space in %s: %s bytes needed, %s available"),
                                     {dir, std::to_string(need), std::to_string(room)});
                Error(t.address, "", error);
                chosen.clear();
            }
            for (size_t i = 0; i < chosen.size(); ++i)
                if (!extract_one(chosen[i], outputs[i], numbered[i]))
                    break;
        }
        if (const plovik::Damage damage = session.Damaged(); damage.code != VMA_OK && error.empty()) {
            error = DamageText(damage) + _("; only the subfiles before it are extracted");
            progress.Clear();
            Error(t.address, "", error);
        }
        if (!error.empty())
            ok = false;
        if (report)
            report->Archive(HostToUtf8(t.address), error.empty(), error, written);
    }
    progress.Clear();
    report.reset();
    if (targets.size() > 1)
        for (size_t n = 0; n < names.size(); ++n)
            if (!matched[n]) {
                ok = false;
                std::cerr << "plovik-cli: " << Shown(names[n]) << ": " << _("no such subfile in any archive") << '\n';
            }
    return FlushOutput() != 0 || !ok ? 1 : 0;
}

}  // namespace

void set_extract_command(CLI::App *sub) {
    auto o = std::make_shared<ExtractOptions>();
    sub->add_option("ARCHIVE", o->args,
                    _("Archives (zip/tar/gz files holding archives, folders with -r), then subfile names: "
                    "FN.FT or FN.FT.FM, any case, * and ? as wildcards; after -- only subfile names"))
        ->required();
    sub->add_option("-C", o->dir, _("Folder to extract into, made when it does not exist (default .)"));
    sub->add_flag("--per-archive", o->per_archive, _("Each archive into a folder of its own under -C, named after it"));
    sub->add_flag("-r,--recursive", o->recursive, _("Read folders and the archives in them"));
    sub->add_option("--mode", o->mode, _("Conversion mode: auto, text or binary (default auto)"))
        ->transform(CLI::CheckedTransformer(kModes));
    sub->add_option("--pattern", o->pattern,
                    _("Output name pattern: %n %t %m, %N %T %M upper case (default %n.%t.%m)"));
    AddUcmOptions(sub, o->ucm);
    AddEncodingOption(sub, o->encoding);
    AddLineEndsOption(sub, o->line_ends, N_("text"));
    CLI::Option *overwrite = sub->add_flag("--overwrite", o->overwrite, _("Replace files that exist already"));
    sub->add_flag("--skip-existing", o->skip_existing, _("Keep files that exist already, and go on"))->excludes(overwrite);
    sub->add_flag("--json", o->json, _("Print JSON with the path written for each subfile"));
    AddMemberLimitOption(sub);
    sub->add_flag("-q,--quiet", o->quiet, _("Print nothing, and no progress"));
    sub->callback([o] { Finish(Extract(*o)); });
}

void set_extract_subfiles_after_dashes(size_t count) { g_after_dashes = count; }

}  // namespace cli
