// plovik-cli extract ARCHIVE [SUBFILE...]: writes the chosen subfiles (all
// when none is named) into a folder, named by the naming pattern.
#include "commands.h"
#include "support.h"

#include "naming.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace cli {
namespace {

struct ExtractOptions {
    std::string archive;
    std::vector<std::string> subfiles;  // FN.FT or FN.FT.FM; none means all
    std::string dir = ".";
    unsigned mode = VMA_MODE_AUTO;
    std::string pattern = "%n.%t.%m";
    std::string from_ucm, to_ucm;  // both or neither
    bool quiet = false;
};

std::string JoinPath(const std::string &dir, const std::string &name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

int Extract(const ExtractOptions &o) {
    plovik::OpenOptions options;
    if (!o.from_ucm.empty() || !o.to_ucm.empty())
        options.tables = plovik::UcmPair{o.from_ucm, o.to_ucm};
    options.mode = o.mode;
    plovik::ArchiveSession session;
    if (!OpenExisting(session, o.archive, options))
        return 1;
    std::vector<subfile *> chosen;
    if (!Select(session, o.subfiles, chosen))
        return 1;
    const std::wstring pattern = FromHost(o.pattern);
    for (subfile *r : chosen) {
        const std::string path = JoinPath(o.dir, ToHost(plovik::OutputName(pattern, r)));
        if (const plovik::Failure f = session.Extract(r, path)) {
            FlushOutput();
            return Fail(o.archive, Id(r), "extraction", f.code);
        }
        if (!o.quiet)
            std::cout << path << '\n';
    }
    return FlushOutput();
}

}  // namespace

void set_extract_command(CLI::App *sub) {
    auto o = std::make_shared<ExtractOptions>();
    sub->add_option("ARCHIVE", o->archive, "Archive file")->required();
    sub->add_option("SUBFILE", o->subfiles, "FN.FT or FN.FT.FM, any case");
    sub->add_option("-C", o->dir, "Directory to extract into (default .)");
    sub->add_option("--mode", o->mode, "Conversion mode: auto, text or binary (default auto)")
        ->transform(CLI::CheckedTransformer(kModes));
    sub->add_option("--pattern", o->pattern,
                    "Output name pattern: %n %t %m, %N %T %M upper case (default %n.%t.%m)");
    CLI::Option *from = sub->add_option("--from-ucm", o->from_ucm, "UCM file of the archive's EBCDIC code page");
    CLI::Option *to = sub->add_option("--to-ucm", o->to_ucm, "UCM file of the host code page");
    from->needs(to);
    to->needs(from);
    sub->add_flag("-q,--quiet", o->quiet, "Do not print the extracted paths");
    sub->callback([o] { Finish(Extract(*o)); });
}

}  // namespace cli
