// What the commands of plovik-cli share: host text, reporting, opening an
// archive, choosing subfiles by name.
#ifndef PLOVIK_CLI_SUPPORT_H
#define PLOVIK_CLI_SUPPORT_H

#include "archive_source.h"
#include "intl.h"
#include "progress.h"
#include "session.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// JSON output is the same in every language: after this the texts,
// messages among them, stay English.
void MachineReadable();

// Host bytes (arguments, file names) as a wide string in the user's locale;
// bytes that are not valid there are read as ISO 8859-1.
std::wstring FromHost(const std::string &s);
// A wide string as host bytes in the user's locale.  A name the locale
// cannot hold (an accented archive name under the C locale) is written as
// UTF-8 rather than lost.
std::string ToHost(const std::wstring &w);

// The length of the UTF-8 sequence at s[i]; 0 when it is none (a stray or
// cut byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t Utf8Length(const std::string &s, size_t i);
// Text for the terminal with its control characters escaped, so that a
// name from an archive, a container or a folder cannot move the cursor,
// clear the screen or start a line of its own: newline, carriage return and
// tab as \n \r \t, the other C0 and C1 controls and DEL as \xHH (a C1
// control in UTF-8 by its code, U+0085 as \x85).
std::string Shown(const std::string &text);

// FN.FT.FM of a record, for messages.
std::string Id(const subfile *r);

// "plovik-cli: ARCHIVE: WHAT: MESSAGE" (WHAT left out when empty) on stderr.
// Returns the failure status, 1.
int Error(const std::string &archive, const std::string &what, const std::string &message);
// A failed library call: "ACTION failed: rc N, TEXT".  Returns 1.
int Fail(const std::string &archive, const std::string &what, const std::string &action, int rc);
// A failed step of the session, in words: "ACTION failed: rc N, TEXT", then
// the path it worked on (unless the message names it already as archive or
// what) and the system's reason.
std::string FailureText(const plovik::Failure &f, const std::string &archive, const std::string &what = "");
// The same on stderr as Error says it.  Returns 1.
int Fail(const std::string &archive, const std::string &what, const plovik::Failure &f);
// What a failed step was doing, as the messages say it.
const char *Action(plovik::Step step);

// "damaged from byte N: rc C, TEXT", and "N bytes from byte X are not part
// of any subfile".
std::string DamageText(const plovik::Damage &d);
std::string UnrecognisedText(const plovik::Unrecognised &u);

// Standard output must really have been written: a full disk is a failure.
int FlushOutput();

// Host bytes as UTF-8 (for JSON): read in the user's locale.
std::string HostToUtf8(const std::string &s);

// An archive to work on, from the command line or found for it.
struct Target {
    std::string address;  // what OpenSource takes: a path, PATH:MEMBER, ARCHIVE:SUBFILE
    std::string place;    // its folder under -C with --per-archive: "tools", "2019/tools", "bundle/kicks"
    bool given = false;   // the argument itself, not yet known to be an archive
};

// The archives that the arguments name.  An argument is an archive's
// address; a zip, tar or gz file stands for every archive inside it; a
// folder, with recursive, for every archive found below it.  Each argument
// that leads to nothing is reported (and added to fruitless, if given);
// false when one was.
bool Targets(const std::vector<std::string> &args, bool recursive, std::vector<Target> &out,
             std::vector<std::string> *fruitless = nullptr);
// Whether an argument names an existing file or folder, or an address
// inside an existing file.
bool NamesHostFile(const std::string &arg);

// What a source failure means, in words; the place it names is left out
// when it is the address the message is about.
std::string SourceMessage(const plovik::SourceFailure &f, const std::string &address = "");

// --member-limit SIZE: how large an archive inside a container or subfile
// OpenTarget copies may grow (K, M, G suffixes).
void AddMemberLimitOption(CLI::App *sub);

// Opens the archive at an address, read-only when it lives inside another
// file (source keeps its temporary copy, bounded by --member-limit; one
// resolved already is used as it is).  False with the reason in error.
bool OpenTarget(plovik::ArchiveSession &session, const std::string &address, const plovik::OpenOptions &options,
                std::unique_ptr<plovik::ArchiveSource> &source, std::string &error);
// The same with the session's open left to open, given the path of the
// archive's file.
bool OpenTargetWith(const std::string &address, std::unique_ptr<plovik::ArchiveSource> &source, std::string &error,
                    const std::function<plovik::Failure(const std::string &path)> &open);

// Progress of the session's work on the line of progress, labelled.
plovik::ProgressFn ShowProgress(Progress &progress, const std::string &label);

// --wait SECONDS of the commands that change an archive: how long to wait
// for another writer of it (default kWaitSeconds); into options.
constexpr unsigned kWaitSeconds = 5;
void AddWaitOption(CLI::App *sub, plovik::OpenOptions &options);

// Opens the archive at path to change it, as its one writer when
// options.lock says so; a failure (another writer that does not let go
// included), a container (never written) and a damaged archive (which can
// only be read) are reported.
bool Open(plovik::ArchiveSession &session, const std::string &path, const plovik::OpenOptions &options = {});
// The same for an archive that must exist already: the library would quietly
// start an empty one at a path where no file is.
bool OpenExisting(plovik::ArchiveSession &session, const std::string &path,
                  const plovik::OpenOptions &options = {});
// Writes the archive; bytes the scan did not recognise only go with force.
// A file that changed on disk since it was opened is never written over.
int Commit(plovik::ArchiveSession &session, bool force);

// The subfiles the names (FN.FT or FN.FT.FM, any case, * and ? as
// wildcards) select, in archive order and each once; all of them when no
// name is given.  A name that selects nothing is reported (under archive,
// or the session's path) and makes the result false.
bool Select(plovik::ArchiveSession &session, const std::vector<std::string> &names, std::vector<subfile *> &out,
            const std::string &archive = "");

// A name from the command line (FN.FT.FM) as the attributes it gives, each
// piece through the CMS name rule (rules.h); an empty piece keeps the
// subfile's value.  What is wrong with a piece, in words, or "".
std::string NameAttributes(const std::wstring &name, plovik::Attributes &out);
// A subfile named as the attributes say, other than except, or nothing: its
// FN.FT.FM is reported as taken (and 1 returned).
int RefuseTakenName(plovik::ArchiveSession &session, const std::string &archive, const plovik::Attributes &a,
                    const subfile *except);
// A date the header can hold and the calendar has, or the option's value
// is reported as refused (and 1 returned).
int RefuseDate(const std::string &archive, const std::string &text, const plovik::Date &date);

// "YYYY-MM-DD" (sep '-') or "HH:MM:SS" (sep ':') into three numbers; false
// when the text has another shape.  Ranges are the library's to check.
bool ParseTriple(const std::string &text, char sep, int out[3]);
// Option checks: a CMS name as FN, FN.FT or FN.FT.FM (at most two dots), and
// a date or time of day in the form ParseTriple reads.
CLI::Validator NameForm();
CLI::Validator TripleForm(char sep, const char *form);

// --from-ucm and --to-ucm, given together or not at all, into pair.
void AddUcmOptions(CLI::App *sub, plovik::UcmPair &pair);
// The pair as the session takes it: none (the built-in tables) when the
// options were not given.
std::optional<plovik::UcmPair> Tables(const plovik::UcmPair &pair);

// --mode auto|text|binary; --encoding latin1|utf8; --line-ends lf|crlf.
extern const std::map<std::string, unsigned> kModes;
extern const std::map<std::string, unsigned> kEncodings;
extern const std::map<std::string, unsigned> kLineEnds;
// The default of --line-ends: the system's own way of writing text
// (Windows: CR LF; elsewhere LF).
#ifdef _WIN32
constexpr unsigned kDefaultLineEnds = VMA_LINES_CRLF;
#else
constexpr unsigned kDefaultLineEnds = VMA_LINES_LF;
#endif
// --encoding latin1|utf8 into encoding, which starts as the locale's
// (Windows: UTF-8).
void AddEncodingOption(CLI::App *sub, unsigned &encoding);
// --line-ends lf|crlf into line_ends (starting as kDefaultLineEnds); what
// follows the help's default is the command's own part.
void AddLineEndsOption(CLI::App *sub, unsigned &line_ends, const char *what, const char *more = "");
// Tells how many characters the host code page could not hold (UTF-8 host
// text), if any.
void ReportSubstitutions(plovik::ArchiveSession &session, const std::string &archive, const std::string &what);
// The same for a count the session told (OpenExtractEach).
void ReportSubstitutions(uint64_t count, const std::string &archive, const std::string &what);

// Ends a command's callback: a failure status leaves the program with it.
void Finish(int status);

}  // namespace cli

#endif
