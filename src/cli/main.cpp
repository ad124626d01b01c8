// plovik-cli: list, extract, add, delete and change subfiles of VMARC
// archives from the command line.  Exit status: 0 success, 1 the archive
// library failed (reason on stderr), 2 usage error.
#include "commands.h"

#include "naming.h"

#include <CLI/CLI.hpp>

#include <clocale>
#include <string>

int main(int argc, char **argv) {
    // Host paths and names follow the user's locale; numbers stay as in C.
    std::setlocale(LC_CTYPE, "");

    CLI::App app{"List, extract and create VMARC archives (IBM VM/CMS).", "plovik-cli"};
    app.set_version_flag("--version", std::string("plovik-cli ") + plovik::kVersion);
    app.require_subcommand(1);

    cli::set_list_command(app.add_subcommand("list", "List the subfiles of an archive"));
    cli::set_extract_command(app.add_subcommand("extract", "Extract subfiles (all when none is named)"));
    cli::set_add_command(app.add_subcommand("add", "Add host files as subfiles (creates the archive when missing)"),
                         false);
    cli::set_add_command(app.add_subcommand("create", "As add, for an archive that does not exist yet"), true);
    cli::set_delete_command(app.add_subcommand("delete", "Delete subfiles"));
    cli::set_set_command(app.add_subcommand("set", "Change a subfile's name, date or time"));

    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError &e) {
        return e.get_exit_code();  // a command failed and has said why
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? 0 : 2;  // help and version: 0
    }
    return 0;
}
