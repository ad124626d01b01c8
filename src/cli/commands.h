// The commands of plovik-cli.  Each returns the process exit status: 0 done,
// 1 the archive library (or a host file) failed, with the reason on stderr.
// Usage errors (status 2) are caught before a command runs.
#ifndef PLOVIK_CLI_COMMANDS_H
#define PLOVIK_CLI_COMMANDS_H

#include <string>
#include <vector>

namespace cli {

struct ExtractOptions {
    std::string archive;
    std::vector<std::string> subfiles;  // FN.FT or FN.FT.FM; none means all
    std::string dir = ".";
    unsigned mode = 0;  // VMA_MODE_*
    std::string pattern = "%n.%t.%m";
    std::string from_ucm, to_ucm;  // both or neither
    bool quiet = false;
};

struct AddOptions {
    std::string archive;
    std::vector<std::string> files;
    std::string method = "LZW";
    std::string recfm = "V";
    unsigned lrecl = 65535;
    unsigned mode = 0;
    std::string name;  // FN.FT.FM for a single file; empty: from the file name
    bool create = false;  // the archive must not exist yet
};

struct SetOptions {
    std::string archive;
    std::string subfile;
    std::string name, date, time;  // empty: unchanged
};

int List(const std::string &archive, bool json);
int Extract(const ExtractOptions &o);
int Add(const AddOptions &o);
int Delete(const std::string &archive, const std::vector<std::string> &subfiles);
int Set(const SetOptions &o);

// "YYYY-MM-DD" (sep '-') or "HH:MM:SS" (sep ':') into three numbers; false
// when the text has another shape.  Ranges are the library's to check.
bool ParseTriple(const std::string &text, char sep, int out[3]);

// A CMS name as FN, FN.FT or FN.FT.FM (at most two dots).
bool IsNameForm(const std::string &text);

}  // namespace cli

#endif
