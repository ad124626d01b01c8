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

std::string CodeText(int rc) { return "rc " + std::to_string(rc) + ", " + plovik::Latin1ToUtf8(vma_strerror(rc)); }

// What is wrong with an archive that does not open.  The library tells only
// the code of the first failure (damaged data, truncation, ASCII transfer);
// where the damage starts and whether bytes outside any subfile went
// unrecognised are to be said here once it can tell them.
std::string DamageReport(const std::string &open_error) { return open_error; }

int Test(const TestOptions &o) {
    std::vector<Target> targets;
    bool ok = Targets(o.archives, o.recursive, targets);
    std::unique_ptr<JsonReport> report;
    if (o.json)
        report = std::make_unique<JsonReport>(std::cout);
    Progress progress(o.quiet || o.json);
    auto line = [&](const std::string &text) {
        progress.Clear();
        std::cout << text << '\n';
    };
    for (const Target &t : targets) {
        plovik::ArchiveSession session;
        std::unique_ptr<plovik::ArchiveSource> source;
        std::string error;
        plovik::OpenOptions options;  // decoded as extract would write them
        options.progress = ShowProgress(progress, t.address);
        if (!OpenTarget(session, t.address, options, source, error)) {
            ok = false;
            error = DamageReport(error);
            if (report)
                report->Archive(HostToUtf8(t.address), false, error, {});
            else
                line(t.address + ": FAILED: " + error);
            continue;
        }
        std::vector<subfile *> records;
        session.Records(records);
        std::vector<std::string> subfiles;
        std::string first_error;
        for (subfile *r : records) {
            progress.Item(t.address + ": " + Id(r), 0);
            const plovik::Failure f = session.ExtractTo(r, [](const void *, size_t) { return true; });
            std::string fields = SubfileFields(r);
            if (f) {
                const std::string what = Id(r) + ": " + CodeText(f.code);
                if (first_error.empty())
                    first_error = what;
                fields += ", \"ok\": false, \"error\": " + JsonString(CodeText(f.code));
            } else {
                fields += ", \"ok\": true";
            }
            subfiles.push_back(fields);
        }
        ok = ok && first_error.empty();
        if (report)
            report->Archive(HostToUtf8(t.address), first_error.empty(), first_error, subfiles);
        else if (!first_error.empty())
            line(t.address + ": FAILED: " + first_error);
        else if (!o.quiet)
            line(t.address + ": OK (" + std::to_string(records.size()) + (records.size() == 1 ? " subfile)" : " subfiles)"));
    }
    progress.Clear();
    report.reset();
    return FlushOutput() != 0 || !ok ? 1 : 0;
}

}  // namespace

void set_test_command(CLI::App *sub) {
    auto o = std::make_shared<TestOptions>();
    sub->add_option("ARCHIVE", o->archives, "Archives, zip/tar/gz files holding archives, or folders with -r")
        ->required();
    sub->add_flag("-r,--recursive", o->recursive, "Read folders and the archives in them");
    sub->add_flag("--json", o->json, "Print JSON instead of lines");
    sub->add_flag("-q,--quiet", o->quiet, "Print only the archives that are not sound, and no progress");
    sub->callback([o] { Finish(Test(*o)); });
}

}  // namespace cli
