// plovik-cli delete ARCHIVE SUBFILE...: removes the named subfiles and
// writes the archive once.
#include "commands.h"
#include "support.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace cli {
namespace {

struct DeleteOptions {
    std::string archive;
    std::vector<std::string> subfiles;
    bool force = false;
    plovik::OpenOptions open;  // as the one writer (--wait)
};

int Delete(const DeleteOptions &o) {
    plovik::ArchiveSession session;
    if (!OpenExisting(session, o.archive, o.open))
        return 1;
    std::vector<subfile *> chosen;
    if (!Select(session, o.subfiles, chosen))
        return 1;
    for (subfile *r : chosen) {
        const std::string id = Id(r);  // the record goes away with the subfile
        if (const plovik::Failure f = session.Delete(r))
            return Fail(o.archive, id, f);
    }
    return Commit(session, o.force);
}

}  // namespace

void set_delete_command(CLI::App *sub) {
    auto o = std::make_shared<DeleteOptions>();
    sub->add_option("ARCHIVE", o->archive, _("Archive file"))->required();
    sub->add_option("SUBFILE", o->subfiles, _("FN.FT or FN.FT.FM, any case"))->required();
    AddWaitOption(sub, o->open);
    sub->add_flag("--force", o->force, _("Write the archive even when it holds bytes outside any subfile, dropping them"));
    sub->callback([o] { Finish(Delete(*o)); });
}

}  // namespace cli
