// What the commands of plovik-cli share: host text, reporting, opening an
// archive, choosing subfiles by name.
#ifndef PLOVIK_CLI_SUPPORT_H
#define PLOVIK_CLI_SUPPORT_H

#include "session.h"

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

namespace cli {

// Host bytes (arguments, file names) as a wide string in the user's locale;
// bytes that are not valid there are read as ISO 8859-1.
std::wstring FromHost(const std::string &s);
// A wide string as host bytes in the user's locale.  A name the locale
// cannot hold (an accented archive name under the C locale) is written as
// UTF-8 rather than lost.
std::string ToHost(const std::wstring &w);

// FN.FT.FM of a record, for messages.
std::string Id(const subfile *r);

// "plovik-cli: ARCHIVE: WHAT: MESSAGE" (WHAT left out when empty) on stderr.
// Returns the failure status, 1.
int Error(const std::string &archive, const std::string &what, const std::string &message);
// A failed library call: "ACTION failed: rc N, TEXT".  Returns 1.
int Fail(const std::string &archive, const std::string &what, const std::string &action, int rc);
// What a failed step was doing, as the messages say it.
const char *Action(plovik::Step step);

// Standard output must really have been written: a full disk is a failure.
int FlushOutput();

// Opens the archive at path; a failure is reported.
bool Open(plovik::ArchiveSession &session, const std::string &path, const plovik::OpenOptions &options = {});
// The same for an archive that must exist already: the library would quietly
// start an empty one at a path where no file is.
bool OpenExisting(plovik::ArchiveSession &session, const std::string &path,
                  const plovik::OpenOptions &options = {});
int Commit(plovik::ArchiveSession &session);

// The subfiles the names (FN.FT or FN.FT.FM, any case) select, in archive
// order and each once; all of them when no name is given.  A name that
// selects nothing is reported and makes the result false.
bool Select(plovik::ArchiveSession &session, const std::vector<std::string> &names, std::vector<subfile *> &out);

// A name from the command line (FN.FT.FM, or a host file name) as the
// attributes it gives; an empty piece keeps the subfile's value.
void NameAttributes(const std::wstring &name, plovik::Attributes &out);

// "YYYY-MM-DD" (sep '-') or "HH:MM:SS" (sep ':') into three numbers; false
// when the text has another shape.  Ranges are the library's to check.
bool ParseTriple(const std::string &text, char sep, int out[3]);
// Option checks: a CMS name as FN, FN.FT or FN.FT.FM (at most two dots), and
// a date or time of day in the form ParseTriple reads.
CLI::Validator NameForm();
CLI::Validator TripleForm(char sep, const char *form);

// --mode auto|text|binary.
extern const std::map<std::string, unsigned> kModes;

// Ends a command's callback: a failure status leaves the program with it.
void Finish(int status);

}  // namespace cli

#endif
