// plovik-cli list [-r] [--json] ARCHIVE...: one row per subfile with the
// window's columns, as an aligned table per archive or as JSON.
#include "commands.h"
#include "json.h"
#include "support.h"

#include "naming.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

namespace cli {
namespace {

// Filled by the options of set_list_command and read by List.
struct ListOptions {
    std::vector<std::string> archives;
    bool recursive = false;
    bool json = false;
};

// Cells of every record, as ISO 8859-1.
std::vector<std::vector<std::string>> Rows(const std::vector<subfile *> &records) {
    std::vector<std::vector<std::string>> rows;
    for (subfile *r : records) {
        rows.emplace_back();
        for (int c = 0; c < plovik::kColumns; ++c)
            rows.back().push_back(plovik::FormatCell(r, c));
    }
    return rows;
}

// A column's width is the longest of its title and its cells, counted in ISO 8859-1 bytes; every
// row must have kColumns cells, as Rows gives them.
void PrintTable(const std::vector<std::vector<std::string>> &rows) {
    // Widths in characters: each ISO 8859-1 byte is one.
    size_t width[plovik::kColumns];
    for (int c = 0; c < plovik::kColumns; ++c) {
        width[c] = std::strlen(plovik::kColumnTitles[c]);
        for (const auto &row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    auto print = [&](const std::vector<std::string> &cells) {
        std::string line;
        for (int c = 0; c < plovik::kColumns; ++c) {
            // The padding is measured before the conversion to UTF-8, which can make a cell longer
            // in bytes but not in characters: a cell "A" in a column 7 wide gets 6 spaces.
            const std::string pad(width[c] - cells[c].size(), ' ');
            if (c > 0)
                line += "  ";
            if (plovik::kColumnRight[c])
                line += pad + plovik::Latin1ToUtf8(cells[c]);
            else
                line += plovik::Latin1ToUtf8(cells[c]) + (c + 1 < plovik::kColumns ? pad : "");
        }
        std::cout << line << '\n';
    };
    // The titles are printed as the first row, aligned with the same widths.
    print(std::vector<std::string>(plovik::kColumnTitles, plovik::kColumnTitles + plovik::kColumns));
    for (const auto &row : rows)
        print(row);
}

int List(const ListOptions &o) {
    if (o.json)
        MachineReadable();
    std::vector<Target> targets;
    // Targets that cannot be expanded make the result 1, but the rest are still listed.
    bool ok = Targets(o.archives, o.recursive, targets);
    std::unique_ptr<JsonReport> report;
    if (o.json)
        report = std::make_unique<JsonReport>(std::cout);
    // Several archives: each table under its name, with an empty line
    // between them.
    const bool headed = targets.size() > 1;
    bool first = true;
    for (const Target &t : targets) {
        plovik::ArchiveSession session;
        std::unique_ptr<plovik::ArchiveSource> source;
        std::string error;
        plovik::OpenOptions options;
        options.damaged = true;  // what is before the damage is listed
        if (!OpenTarget(session, t.address, options, source, error)) {
            ok = false;
            Error(t.address, "", error);
            if (report)
                report->Archive(HostToUtf8(t.address), false, error, {});
            continue;
        }
        std::vector<subfile *> records;
        session.Records(records);
        // A damaged archive is listed up to the damage, and fails; bytes
        // the scan did not recognise are told.
        const plovik::Damage damage = session.Damaged();
        if (damage.code != VMA_OK) {
            ok = false;
            error = DamageText(damage) + _("; only the subfiles before it are listed");
        }
        // Unrecognised bytes are reported but do not make the result fail.
        if (const plovik::Unrecognised u = session.UnrecognisedBytes(); u.bytes)
            Error(t.address, "", UnrecognisedText(u));
        if (report) {
            std::vector<std::string> subfiles;
            for (const subfile *r : records)
                subfiles.push_back(SubfileFields(r));
            // ok is false only when damage set the error.
            report->Archive(HostToUtf8(t.address), error.empty(), error, subfiles);
            continue;
        }
        // first turns false only after a printed table, so the first heading has no empty line
        // before it.
        if (headed)
            std::cout << (first ? "" : "\n") << Shown(t.address) << ":\n";
        first = false;
        PrintTable(Rows(records));
        if (!error.empty()) {
            // The table already written goes out before the error that follows it.
            FlushOutput();
            Error(t.address, "", error);
        }
    }
    // Destroying the report writes the closing bracket before the final flush.
    report.reset();
    return FlushOutput() != 0 || !ok ? 1 : 0;
}

}  // namespace

void set_list_command(CLI::App *sub) {
    auto o = std::make_shared<ListOptions>();
    sub->add_option("ARCHIVE", o->archives, _("Archives, zip/tar/gz files holding archives, or folders with -r"))
        ->required();
    sub->add_flag("-r,--recursive", o->recursive, _("Read folders and the archives in them"));
    sub->add_flag("--json", o->json, _("Print JSON instead of tables"));
    AddMemberLimitOption(sub);
    // List returns 1 on any failure and 0 otherwise.
    sub->callback([o] { Finish(List(*o)); });
}

}  // namespace cli
