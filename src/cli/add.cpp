// plovik-cli add|create ARCHIVE FILE...: host files become new subfiles,
// named (a valid CMS name derived from the file's) and dated from the files;
// the archive is written only when every file was added, and no two
// subfiles end up with the same name.
#include "commands.h"
#include "support.h"

#include "host_file.h"
#include "platform.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace cli {
namespace {

struct AddOptions {
    std::string archive;
    std::vector<std::string> files;
    std::string method = "LZW";
    std::string recfm = "V";
    unsigned lrecl = 65535;
    unsigned mode = VMA_MODE_AUTO;
    unsigned encoding = kDefaultEncoding;
    std::string name;     // FN.FT.FM for a single file; empty: from the file name
    bool force = false;   // commit even over bytes the scan did not recognise
    bool create = false;  // the archive must not exist yet
    bool quiet = false;   // no progress
};

std::string Basename(const std::string &path) {
    size_t start = path.size();
    while (start > 0 && !vmi_is_separator(path[start - 1]))
        --start;
    return path.substr(std::max(start, std::min(vmi_root_length(path.c_str()), path.size())));
}

// Adds one host file as a new subfile; a failure is reported (the session
// has removed the half-made subfile).
int AddFile(plovik::ArchiveSession &session, const AddOptions &o, const std::string &file) {
    // The name derived from the host file's; pieces of --name replace it.
    const plovik::CmsName derived = plovik::CmsNameFor(FromHost(Basename(file)), "A1");
    plovik::Attributes a;
    a.fn = derived.fn;
    a.ft = derived.ft;
    a.fm = derived.fm;
    if (!o.name.empty()) {
        if (o.name[0] == '.')
            return Error(o.archive, file, "--name " + o.name + ": the file name is empty");
        NameAttributes(FromHost(o.name), a);
    }
    if (RefuseTakenName(session, o.archive, a, nullptr) != 0)
        return 1;
    if (const auto stamp = plovik::HostFileTime(file)) {
        a.date = stamp->date;
        a.time = stamp->time;
    }
    a.recfm = o.recfm.empty() ? 0 : o.recfm[0];
    a.lrecl = o.lrecl;
    a.method = o.method;
    const plovik::Failure f = session.Add(file, a);
    if (f)
        return Fail(o.archive, file, f);
    ReportSubstitutions(session, o.archive, file);
    return 0;
}

int Add(const AddOptions &o) {
    vmi_fileinfo st;
    if (o.create && vmi_stat(o.archive.c_str(), &st, true) == 0)
        return Error(o.archive, "", "archive already exists");
    Progress progress(o.quiet);
    plovik::OpenOptions options;
    options.mode = o.mode;
    options.encoding = o.encoding;
    options.progress = ShowProgress(progress, o.archive);
    plovik::ArchiveSession session;
    if (!Open(session, o.archive, options))
        return 1;
    for (const std::string &file : o.files) {
        progress.Item(file, 0);
        if (AddFile(session, o, file) != 0)
            return 1;  // closing the session discards the subfiles added so far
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
    sub->add_option("ARCHIVE", o->archive, "Archive file")->required();
    sub->add_option("FILE", o->files, "Host files to add")->required();
    sub->add_option("--method", o->method, "Compression method (default LZW)")->check(CLI::IsMember({"ASIS", "LZW"}));
    sub->add_option("--recfm", o->recfm, "Record format (default V)")->check(CLI::IsMember({"F", "V"}));
    sub->add_option("--lrecl", o->lrecl, "Record length (default 65535)");
    sub->add_option("--mode", o->mode, "Conversion mode: auto, text or binary (default auto)")
        ->transform(CLI::CheckedTransformer(kModes));
    sub->add_option("--encoding", o->encoding, kEncodingHelp)
        ->transform(CLI::CheckedTransformer(kEncodings));
    sub->add_option("--name", o->name, "Subfile name instead of the host file's (one FILE only)")
        ->check(NameForm());
    sub->add_flag("--force", o->force, "Write the archive even when it holds bytes outside any subfile, dropping them");
    sub->add_flag("-q,--quiet", o->quiet, "Show no progress");
    sub->callback([o] {
        if (!o->name.empty() && o->files.size() > 1)
            throw CLI::ValidationError("--name", "needs exactly one FILE");
        Finish(Add(*o));
    });
}

}  // namespace cli
