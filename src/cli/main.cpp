// plovik-cli: list, test, read, extract, add, delete and change subfiles of
// VMARC archives from the command line.  Exit status: 0 success, 1 the archive
// library failed (reason on stderr), 2 usage error.
#include "commands.h"

#include "intl.h"
#include "naming.h"
#include "platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    // Host paths and names follow the user's locale; numbers stay as in C.
    std::setlocale(LC_CTYPE, "");
    cli::LoadTranslations();
    // A file size limit makes a write fail rather than end the program, so
    // that the failure is reported (and nothing half-written is left);
    // standard output carries bytes as they are.
    vmi_init_process(&argc, &argv);

    CLI::App app{_("List, test, extract and create VMARC archives (IBM VM/CMS)."), "plovik-cli"};
    app.set_version_flag("--version", std::string("plovik-cli ") + plovik::kVersion,
                         _("Display program version information and exit"));
    // The parser's own words in --help, in the user's language (its error
    // messages stay English).
    app.option_defaults()->group(_("Options"));
    app.set_help_flag("-h,--help", _("Print this help message and exit"));
    app.get_version_ptr()->group(_("Options"));
    for (const char *label : {N_("Usage"), N_("OPTIONS"), N_("REQUIRED"), N_("Positionals"), N_("Needs"),
                              N_("Excludes"), N_("Env"), N_("SUBCOMMAND")})
        app.get_formatter()->label(label, gettext(label));
    app.require_subcommand(1);
    // "/x" is a path, never an option (CLI11 would take it for one on Windows).
    app.allow_windows_style_options(false);

    cli::set_list_command(app.add_subcommand("list", _("List the subfiles of archives")));
    cli::set_test_command(app.add_subcommand("test", _("Decode every subfile of archives and say whether they are sound")));
    cli::set_cat_command(app.add_subcommand("cat", _("Write subfiles to standard output")));
    cli::set_extract_command(app.add_subcommand("extract", _("Extract subfiles (all when none is named)")));
    cli::set_add_command(app.add_subcommand("add", _("Add host files as subfiles (creates the archive when missing)")),
                         false);
    cli::set_add_command(app.add_subcommand("create", _("As add, for an archive that does not exist yet")), true);
    cli::set_delete_command(app.add_subcommand("delete", _("Delete subfiles")));
    cli::set_set_command(app.add_subcommand("set", _("Change a subfile's name, date or time")));
    cli::set_diff_command(app.add_subcommand("diff", _("Compare two archives subfile by subfile")));
#ifdef PLOVIK_MOUNT
    cli::set_mount_command(app.add_subcommand("mount", _("Show an archive's subfiles as read-only files in a folder")));
    cli::set_unmount_command(app.add_subcommand("unmount", _("Unmount a folder an archive is mounted on")));
#endif
#ifdef PLOVIK_SEARCH
    cli::set_grep_command(app.add_subcommand("grep", _("Print the lines of subfiles' text that match a pattern")));
#endif

    for (CLI::App *sub : app.get_subcommands({})) {
        sub->group(_("Subcommands"));
        if (CLI::Option *help = sub->get_help_ptr())
            help->group(_("Options"));
    }

    // "--" is taken out here: the parser would not hand on what follows it
    // inside a subcommand.  Extract learns how many arguments came after it.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--") {
            cli::set_extract_subfiles_after_dashes(args.size() - i - 1);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    std::reverse(args.begin(), args.end());

    try {
        app.parse(args);
    } catch (const CLI::RuntimeError &e) {
        return e.get_exit_code();  // a command failed and has said why
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? 0 : 2;  // help and version: 0
    }
    return 0;
}
