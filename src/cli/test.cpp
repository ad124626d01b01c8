// plovik-cli test [-r] [-q] [--json] ARCHIVE...: decodes every subfile of
// each archive and says per archive whether it is sound, like gzip -t.
#include "commands.h"
#include "json.h"
#include "support.h"

#include "naming.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace cli {
namespace {

struct TestOptions {
    std::vector<std::string> archives;
    bool recursive = false;
    bool json = false;
    bool quiet = false;
};

std::string CodeText(int rc) { return "rc " + std::to_string(rc) + ", " + plovik::LibraryMessage(rc); }

// What makes an archive that opened unsound besides a subfile that does not
// decode: damage that ends the readable part (with the number of subfiles
// before it that decoded), and bytes outside any subfile that the scan did
// not recognise, which no subfile gives back.  Empty when there is neither.
std::string Unsound(const plovik::ArchiveSession &session, size_t readable) {
    std::string text;
    if (const plovik::Damage d = session.Damaged(); d.code != VMA_OK)
        text = DamageText(d) + "; " +
               plovik::Fill(ngettext("%s subfile before it can be read", "%s subfiles before it can be read", readable),
                            {std::to_string(readable)});
    if (const plovik::Unrecognised u = session.UnrecognisedBytes(); u.bytes)
        text += (text.empty() ? "" : "; ") + UnrecognisedText(u);
    return text;
}

int Test(const TestOptions &o) {
    if (o.json)
        MachineReadable();
    std::vector<Target> targets;
    bool ok = Targets(o.archives, o.recursive, targets);
    std::unique_ptr<JsonReport> report;
    if (o.json)
        report = std::make_unique<JsonReport>(std::cout);
    Progress progress(o.quiet || o.json);
    auto line = [&](const std::string &text) {
        progress.Clear();
        std::cout << Shown(text) << '\n';
    };
    for (const Target &t : targets) {
        plovik::ArchiveSession session;
        std::unique_ptr<plovik::ArchiveSource> source;
        std::string error;
        plovik::OpenOptions options;  // decoded as extract would write them
        options.progress = ShowProgress(progress, t.address);
        options.damaged = true;  // to say where the damage starts
        if (!OpenTarget(session, t.address, options, source, error)) {
            ok = false;
            if (report)
                report->Archive(HostToUtf8(t.address), false, error, {});
            else
                line(plovik::Fill(_("%s: FAILED: %s"), {t.address, error}));
            continue;
        }
        std::vector<subfile *> records;
        std::vector<std::string> subfiles;
        const plovik::TestOutcome outcome = session.Test(
            [&](subfile *r) {
                records.push_back(r);
                progress.Item(t.address + ": " + Id(r), 0);
            },
            [&](subfile *r, const plovik::Failure &f) {
                std::string fields = SubfileFields(r);
                fields += f ? ", \"ok\": false, \"error\": " + JsonString(CodeText(f.code)) : ", \"ok\": true";
                subfiles.push_back(fields);
            });
        std::string first_error;
        if (outcome.first_bad)
            first_error = Id(outcome.first_bad) + ": " + CodeText(outcome.first_failure.code);
        if (const std::string unsound = Unsound(session, outcome.readable); !unsound.empty())
            first_error += (first_error.empty() ? "" : "; ") + unsound;
        ok = ok && first_error.empty();
        if (report)
            report->Archive(HostToUtf8(t.address), first_error.empty(), first_error, subfiles);
        else if (!first_error.empty())
            line(plovik::Fill(_("%s: FAILED: %s"), {t.address, first_error}));
        else if (!o.quiet)
            line(plovik::Fill(ngettext("%s: OK (%s subfile)", "%s: OK (%s subfiles)", records.size()),
                              {t.address, std::to_string(records.size())}));
    }
    progress.Clear();
    report.reset();
    return FlushOutput() != 0 || !ok ? 1 : 0;
}

}  // namespace

void set_test_command(CLI::App *sub) {
    auto o = std::make_shared<TestOptions>();
    sub->add_option("ARCHIVE", o->archives, _("Archives, zip/tar/gz files holding archives, or folders with -r"))
        ->required();
    sub->add_flag("-r,--recursive", o->recursive, _("Read folders and the archives in them"));
    sub->add_flag("--json", o->json, _("Print JSON instead of lines"));
    AddMemberLimitOption(sub);
    sub->add_flag("-q,--quiet", o->quiet, _("Print only the archives that are not sound, and no progress"));
    sub->callback([o] { Finish(Test(*o)); });
}

}  // namespace cli
