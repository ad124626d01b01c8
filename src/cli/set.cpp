// plovik-cli set ARCHIVE SUBFILE: changes one subfile's name, date or time
// and writes the archive.
#include "commands.h"
#include "support.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace cli {
namespace {

struct SetOptions {
    std::string archive;
    std::string subfile;
    std::string name, date, time;  // empty: unchanged
    bool force = false;
    plovik::OpenOptions open;  // as the one writer (--wait)
};

// Opens the archive, picks exactly one subfile, gathers the requested changes into one Attributes,
// checks them, applies them with Change and writes the archive with Commit; returns 0, or 1 after
// a message.
int Set(const SetOptions &o) {
    plovik::ArchiveSession session;
    if (!OpenExisting(session, o.archive, o.open))
        return 1;
    std::vector<subfile *> chosen;
    if (!Select(session, {o.subfile}, chosen))
        return 1;
    // A SUBFILE given without FM can match subfiles on several modes; the change is refused rather
    // than made to one of them.
    if (chosen.size() > 1)
        return Error(o.archive, o.subfile,
                     plovik::Fill(_("names %s subfiles; give FN.FT.FM of one of them"), {std::to_string(chosen.size())}));
    const std::string id = Id(chosen[0]);  // as it was named before the change
    plovik::Attributes a;
    if (!o.name.empty()) {
        const std::string wrong = NameAttributes(FromHost(o.name), a);
        if (!wrong.empty())
            return Error(o.archive, id, "--name " + o.name + ": " + wrong);
    }
    int v[3];
    // TripleForm has already checked the option's form at parse time, so the three values arrive
    // here as year, month and day.
    if (!o.date.empty() && ParseTriple(o.date, '-', v)) {
        a.date = plovik::Date{v[0], unsigned(v[1]), unsigned(v[2])};
        if (RefuseDate(o.archive, o.date, *a.date) != 0)
            return 1;
    }
    if (!o.time.empty() && ParseTriple(o.time, ':', v))
        a.time = plovik::TimeOfDay{unsigned(v[0]), unsigned(v[1]), unsigned(v[2])};
    // Only a new name can clash with another subfile; date and time changes skip the check.
    if ((a.fn || a.ft || a.fm) && RefuseTakenName(session, o.archive, a, chosen[0]) != 0)
        return 1;
    if (const plovik::Failure f = session.Change(chosen[0], a))
        return Fail(o.archive, id, f);
    // Nothing is written before this point; --force lets the commit drop bytes outside any subfile
    // instead of stopping.
    return Commit(session, o.force);
}

}  // namespace

void set_set_command(CLI::App *sub) {
    auto o = std::make_shared<SetOptions>();
    sub->add_option("ARCHIVE", o->archive, _("Archive file"))->required();
    sub->add_option("SUBFILE", o->subfile, _("FN.FT or FN.FT.FM, any case"))->required();
    sub->add_option("--name", o->name, _("New name FN.FT.FM (empty pieces keep theirs)"))
        ->check(NameForm());
    sub->add_option("--date", o->date, _("New date"))->check(TripleForm('-', "YYYY-MM-DD"));
    sub->add_option("--time", o->time, _("New time of day"))->check(TripleForm(':', "HH:MM:SS"));
    // The lock and wait settings go into o->open, which the shared pointer keeps alive for the
    // callback.
    AddWaitOption(sub, o->open);
    sub->add_flag("--force", o->force, _("Write the archive even when it holds bytes outside any subfile, dropping them"));
    // A ValidationError is a parse error, so a set with no change ends with status 2 before the
    // archive is opened.
    sub->callback([o] {
        if (o->name.empty() && o->date.empty() && o->time.empty())
            throw CLI::ValidationError("set", _("give --name, --date or --time"));
        Finish(Set(*o));
    });
}

}  // namespace cli
