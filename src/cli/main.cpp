// plovik-cli: list, extract, add, delete and change subfiles of VMARC
// archives from the command line.  Exit status: 0 success, 1 the archive
// library failed (reason on stderr), 2 usage error.
#include "commands.h"

#include "naming.h"
#include "vmarc.h"

#include <CLI/CLI.hpp>

#include <clocale>
#include <map>
#include <string>
#include <vector>

namespace {

const std::map<std::string, unsigned> kModes = {
    {"auto", VMA_MODE_AUTO}, {"text", VMA_MODE_TEXT}, {"binary", VMA_MODE_BINARY}};

CLI::Validator TripleCheck(char sep, const char *form) {
    return CLI::Validator(
        [sep, form](std::string &value) {
            int v[3];
            return cli::ParseTriple(value, sep, v) ? std::string() : std::string("expected ") + form;
        },
        form);
}

const CLI::Validator kNameForm(
    [](std::string &value) { return cli::IsNameForm(value) ? std::string() : std::string("expected FN.FT.FM"); },
    "FN.FT.FM");

// The options of add and of create, which differ only in whether the
// archive may exist already.
CLI::App *AddCommand(CLI::App &app, const char *name, const char *description, cli::AddOptions &o) {
    CLI::App *cmd = app.add_subcommand(name, description);
    cmd->add_option("ARCHIVE", o.archive, "Archive file")->required();
    cmd->add_option("FILE", o.files, "Host files to add")->required();
    cmd->add_option("--method", o.method, "Compression method (default LZW)")->check(CLI::IsMember({"ASIS", "LZW"}));
    cmd->add_option("--recfm", o.recfm, "Record format (default V)")->check(CLI::IsMember({"F", "V"}));
    cmd->add_option("--lrecl", o.lrecl, "Record length (default 65535)");
    cmd->add_option("--mode", o.mode, "Conversion mode: auto, text or binary (default auto)")
        ->transform(CLI::CheckedTransformer(kModes));
    cmd->add_option("--name", o.name, "Subfile name instead of the host file's (one FILE only)")->check(kNameForm);
    return cmd;
}

}  // namespace

int main(int argc, char **argv) {
    // Host paths and names follow the user's locale; numbers stay as in C.
    std::setlocale(LC_CTYPE, "");

    CLI::App app{"List, extract and create VMARC archives (IBM VM/CMS).", "plovik-cli"};
    app.set_version_flag("--version", std::string("plovik-cli ") + plovik::kVersion);
    app.require_subcommand(1);

    std::string archive;
    bool json = false;
    CLI::App *list = app.add_subcommand("list", "List the subfiles of an archive");
    list->add_option("ARCHIVE", archive, "Archive file")->required();
    list->add_flag("--json", json, "Print a JSON array instead of a table");

    cli::ExtractOptions ex;
    CLI::App *extract = app.add_subcommand("extract", "Extract subfiles (all when none is named)");
    extract->add_option("ARCHIVE", ex.archive, "Archive file")->required();
    extract->add_option("SUBFILE", ex.subfiles, "FN.FT or FN.FT.FM, any case");
    extract->add_option("-C", ex.dir, "Directory to extract into (default .)");
    extract->add_option("--mode", ex.mode, "Conversion mode: auto, text or binary (default auto)")
        ->transform(CLI::CheckedTransformer(kModes));
    extract->add_option("--pattern", ex.pattern, "Output name pattern: %n %t %m, %N %T %M upper case (default %n.%t.%m)");
    CLI::Option *from = extract->add_option("--from-ucm", ex.from_ucm, "UCM file of the archive's EBCDIC code page");
    CLI::Option *to = extract->add_option("--to-ucm", ex.to_ucm, "UCM file of the host code page");
    from->needs(to);
    to->needs(from);
    extract->add_flag("-q,--quiet", ex.quiet, "Do not print the extracted paths");

    cli::AddOptions add, create;
    CLI::App *add_cmd = AddCommand(app, "add", "Add host files as subfiles (creates the archive when missing)", add);
    CLI::App *create_cmd = AddCommand(app, "create", "As add, for an archive that does not exist yet", create);
    create.create = true;

    std::vector<std::string> doomed;
    CLI::App *del = app.add_subcommand("delete", "Delete subfiles");
    del->add_option("ARCHIVE", archive, "Archive file")->required();
    del->add_option("SUBFILE", doomed, "FN.FT or FN.FT.FM, any case")->required();

    cli::SetOptions set;
    CLI::App *set_cmd = app.add_subcommand("set", "Change a subfile's name, date or time");
    set_cmd->add_option("ARCHIVE", set.archive, "Archive file")->required();
    set_cmd->add_option("SUBFILE", set.subfile, "FN.FT or FN.FT.FM, any case")->required();
    set_cmd->add_option("--name", set.name, "New name FN.FT.FM (empty pieces keep theirs)")->check(kNameForm);
    set_cmd->add_option("--date", set.date, "New date")->check(TripleCheck('-', "YYYY-MM-DD"));
    set_cmd->add_option("--time", set.time, "New time of day")->check(TripleCheck(':', "HH:MM:SS"));

    try {
        app.parse(argc, argv);
        for (const cli::AddOptions *o : {&add, &create})
            if (!o->name.empty() && o->files.size() > 1)
                throw CLI::ValidationError("--name", "needs exactly one FILE");
        if (set_cmd->parsed() && set.name.empty() && set.date.empty() && set.time.empty())
            throw CLI::ValidationError("set", "give --name, --date or --time");
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (list->parsed())
        return cli::List(archive, json);
    if (extract->parsed())
        return cli::Extract(ex);
    if (add_cmd->parsed())
        return cli::Add(add);
    if (create_cmd->parsed())
        return cli::Add(create);
    if (del->parsed())
        return cli::Delete(archive, doomed);
    return cli::Set(set);
}
