// plovik-cli cat ARCHIVE SUBFILE...: the chosen subfiles, one after another,
// on standard output and nothing else there.
#include "commands.h"
#include "support.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace cli {
namespace {

struct CatOptions {
    std::string archive;
    std::vector<std::string> subfiles;
    unsigned mode = VMA_MODE_AUTO;
    unsigned encoding = VMA_HOST_UTF8;  // the locale's (AddEncodingOption)
    plovik::UcmPair ucm;  // both or neither
};

// Opens the archive, or the member or subfile that the ARCHIVE:... form names. It selects the
// subfiles by name and writes each one whole to standard output, in the order Select gives; the
// first failure stops it.
int Cat(const CatOptions &o) {
    plovik::OpenOptions options;
    options.tables = Tables(o.ucm);
    options.mode = o.mode;
    options.encoding = o.encoding;
    plovik::ArchiveSession session;
    // OpenTarget fills this, and it lives until Cat returns, after the session's last read.
    std::unique_ptr<plovik::ArchiveSource> source;
    std::string error;
    if (!OpenTarget(session, o.archive, options, source, error))
        return Error(o.archive, "", error);
    std::vector<subfile *> chosen;
    if (!Select(session, o.subfiles, chosen, o.archive))
        return 1;
    for (subfile *r : chosen) {
        // The sink returns the stream's state after the write, so a failed write makes it give
        // false to ExtractTo.
        const plovik::Failure f = session.ExtractTo(r, [](const void *data, size_t len) {
            return static_cast<bool>(std::cout.write(static_cast<const char *>(data), static_cast<std::streamsize>(len)));
        });
        if (f) {
            // Whatever earlier subfiles put out is flushed before the failure is reported.
            FlushOutput();
            return Fail(o.archive, Id(r), f);
        }
        ReportSubstitutions(session, o.archive, Id(r));
    }
    // The last flush decides the status, so output that could not be written fails the command.
    return FlushOutput();
}

}  // namespace

void set_cat_command(CLI::App *sub) {
    // The callback captures this shared pointer, so the options outlive this function until the
    // parser runs the callback and Cat reads them once.
    auto o = std::make_shared<CatOptions>();
    sub->add_option("ARCHIVE", o->archive, _("Archive, or ARCHIVE:MEMBER, ARCHIVE:SUBFILE inside another file"))
        ->required();
    sub->add_option("SUBFILE", o->subfiles, _("FN.FT or FN.FT.FM, any case, * and ? as wildcards"))->required();
    sub->add_option("--mode", o->mode, _("Conversion mode: auto, text or binary (default auto)"))
        ->transform(CLI::CheckedTransformer(kModes));
    AddEncodingOption(sub, o->encoding);
    AddUcmOptions(sub, o->ucm);
    AddMemberLimitOption(sub);
    sub->callback([o] { Finish(Cat(*o)); });
}

}  // namespace cli
