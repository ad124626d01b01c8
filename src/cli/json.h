// The JSON that list, test and extract print with --json: one array with an
// object per archive, {"archive": ..., "ok": ..., ["error": ...,]
// "subfiles": [...]}, each subfile an object keyed by the list's column
// titles, with numbers as numbers and the date in ISO 8601.
#ifndef PLOVIK_CLI_JSON_H
#define PLOVIK_CLI_JSON_H

#include "vmarc.h"

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// A UTF-8 string as a JSON string literal; bytes that are not UTF-8 are
// read as ISO 8859-1, so that the literal always is.
std::string JsonString(const std::string &text);

// The subfile's keys and values, without braces: "Fn": "PROFILE", ...,
// "Type": "Text".
std::string SubfileFields(const subfile *rec);

// The local date and time of a subfile, "2024-05-01T09:30:00".
std::string IsoDate(const subfile *rec);

// Writes the array of archive objects as archives are done.  Each archive's
// subfile objects are given as their inner text (SubfileFields, perhaps with
// more keys after it).
class JsonReport {
public:
    explicit JsonReport(std::ostream &out) : out_(out) {}
    // Writes the closing bracket (an empty array when nothing was added).
    ~JsonReport();
    JsonReport(const JsonReport &) = delete;
    JsonReport &operator=(const JsonReport &) = delete;

    // archive as given (host bytes), error empty when ok.
    void Archive(const std::string &archive, bool ok, const std::string &error,
                 const std::vector<std::string> &subfiles);

private:
    std::ostream &out_;
    bool any_ = false;
};

}  // namespace cli

#endif
