// The subcommands of plovik-cli.  Each set_..._command gives the subcommand
// its arguments and options and the callback that runs it; the callback sits
// beside the command's handler, in the command's own file.  A command that
// fails leaves the program with status 1 (the reason is on stderr); usage
// errors are caught before a command runs and give 2.
#ifndef PLOVIK_CLI_COMMANDS_H
#define PLOVIK_CLI_COMMANDS_H

#include <cstddef>

namespace CLI {
class App;
}

namespace cli {

// The catalogs of the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
// from the installed ones, or from PLOVIK_LOCALEDIR when set (the tests use
// the build's); the shared code's texts go through them too (support.cpp).
void LoadTranslations();

void set_list_command(CLI::App *sub);
void set_test_command(CLI::App *sub);
void set_cat_command(CLI::App *sub);
void set_extract_command(CLI::App *sub);
// How many arguments came after "--", which the parser does not keep: for
// extract they are subfile names, whatever files exist.
void set_extract_subfiles_after_dashes(size_t count);
// add and create differ only in whether the archive may exist already.
void set_add_command(CLI::App *sub, bool create);
void set_delete_command(CLI::App *sub);
void set_set_command(CLI::App *sub);
void set_diff_command(CLI::App *sub);
// Linux (PLOVIK_MOUNT: libfuse3).
void set_mount_command(CLI::App *sub);
void set_unmount_command(CLI::App *sub);
// Where the session can search text (PLOVIK_SEARCH: PCRE2 was found).
void set_grep_command(CLI::App *sub);

}  // namespace cli

#endif
