#include "commands.h"

#include "naming.h"
#include "vmarc.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <functional>
#include <iostream>
#include <memory>

namespace cli {
namespace {

using Handle = std::unique_ptr<vma_archive, void (*)(vma_archive *)>;

// Host bytes (arguments, file names) as a wide string in the user's locale;
// bytes that are not valid there are read as ISO 8859-1.
std::wstring FromHost(const std::string &s) {
    std::mbstate_t state{};
    const char *src = s.c_str();
    size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
    if (n == static_cast<size_t>(-1))
        return plovik::Latin1ToWide(s);
    std::wstring w(n + 1, L'\0');
    src = s.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(&w[0], &src, n + 1, &state);
    w.resize(n);
    return w;
}

// A wide string as host bytes in the user's locale.  A name the locale
// cannot hold (an accented archive name under the C locale) is written as
// UTF-8 rather than lost.
std::string ToHost(const std::wstring &w) {
    std::mbstate_t state{};
    const wchar_t *src = w.c_str();
    size_t n = std::wcsrtombs(nullptr, &src, 0, &state);
    if (n == static_cast<size_t>(-1))
        return plovik::Latin1ToUtf8(plovik::WideToLatin1(w));
    std::string s(n + 1, '\0');
    src = w.c_str();
    state = std::mbstate_t{};
    std::wcsrtombs(&s[0], &src, n + 1, &state);
    s.resize(n);
    return s;
}

// FN.FT.FM of a record, for messages.
std::string Id(const subfile *r) {
    return plovik::Latin1ToUtf8(std::string(r->fn) + "." + r->ft + "." + r->fm);
}

// "plovik-cli: ARCHIVE: WHAT: MESSAGE" (WHAT left out when empty) on stderr.
// Returns the failure status, 1.
int Error(const std::string &archive, const std::string &what, const std::string &message) {
    std::cerr << "plovik-cli: " << archive << ": ";
    if (!what.empty())
        std::cerr << what << ": ";
    std::cerr << message << '\n';
    return 1;
}

// A failed library call: "ACTION failed: rc N, TEXT".
int Fail(const std::string &archive, const std::string &what, const char *action, int rc) {
    return Error(archive, what,
                 std::string(action) + " failed: rc " + std::to_string(rc) + ", " + plovik::Latin1ToUtf8(vma_strerror(rc)));
}

// Standard output must really have been written: a full disk is a failure.
int FlushOutput() {
    if (!std::cout.flush()) {
        std::cerr << "plovik-cli: write error on standard output\n";
        return 1;
    }
    return 0;
}

Handle Open(const std::string &path) {
    vma_archive *a = nullptr;
    int rc = vma_open(path.c_str(), &a);
    if (rc != VMA_OK)
        Fail(path, "", "open", rc);
    return Handle(a, vma_close);
}

// An archive that must exist already: the library would quietly start an
// empty one at a path where no file is.
Handle OpenExisting(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        Error(path, "", std::string("cannot open: ") + std::strerror(errno));
        return Handle(nullptr, vma_close);
    }
    return Open(path);
}

int Commit(vma_archive *a, const std::string &archive) {
    int rc = vma_commit(a);
    return rc == VMA_OK ? 0 : Fail(archive, "", "commit", rc);
}

std::vector<subfile *> Records(vma_archive *a) {
    std::vector<subfile *> all;
    subfile *r = nullptr;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r))
        all.push_back(r);
    return all;
}

// Whether a record is called FN.FT or FN.FT.FM, given in lower case.
bool Matches(const subfile *r, const std::wstring &lower_name) {
    std::wstring fn_ft = plovik::Lower(plovik::Latin1ToWide(std::string(r->fn) + "." + r->ft));
    return lower_name == fn_ft || lower_name == fn_ft + L"." + plovik::Lower(plovik::Latin1ToWide(r->fm));
}

// The subfiles the names select, in archive order and each once; all of
// them when no name is given.  A name that selects nothing is reported and
// makes the result false.
bool Select(vma_archive *a, const std::string &archive, const std::vector<std::string> &names,
            std::vector<subfile *> &out) {
    std::vector<subfile *> all = Records(a);
    if (names.empty()) {
        out = all;
        return true;
    }
    std::vector<bool> chosen(all.size());
    for (const std::string &name : names) {
        const std::wstring wanted = plovik::Lower(FromHost(name));
        bool found = false;
        for (size_t i = 0; i < all.size(); ++i)
            if (Matches(all[i], wanted))
                chosen[i] = found = true;
        if (!found) {
            Error(archive, name, "no such subfile");
            return false;
        }
    }
    for (size_t i = 0; i < all.size(); ++i)
        if (chosen[i])
            out.push_back(all[i]);
    return true;
}

// Name, type and mode from FN.FT.FM or a host file name; "" keeps the
// subfile's current value.
std::array<std::string, 3> NamePieces(const std::string &text) {
    std::vector<std::wstring> pieces = plovik::SplitHostName(FromHost(text));
    std::array<std::string, 3> out;
    for (size_t i = 0; i < pieces.size() && i < out.size(); ++i)
        out[i] = ToHost(pieces[i]);
    return out;
}

int SetName(vma_archive *a, const std::array<std::string, 3> &p) {
    auto field = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
    return vma_setname(a, field(p[0]), field(p[1]), field(p[2]));
}

std::string Basename(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string &dir, const std::string &name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Cells of every record, as ISO 8859-1.
std::vector<std::vector<std::string>> Rows(vma_archive *a) {
    std::vector<std::vector<std::string>> rows;
    for (subfile *r : Records(a)) {
        rows.emplace_back();
        for (int c = 0; c < plovik::kColumns; ++c)
            rows.back().push_back(plovik::FormatCell(r, c));
    }
    return rows;
}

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
    print(std::vector<std::string>(plovik::kColumnTitles, plovik::kColumnTitles + plovik::kColumns));
    for (const auto &row : rows)
        print(row);
}

std::string JsonString(const std::string &utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void PrintJson(const std::vector<std::vector<std::string>> &rows) {
    std::cout << '[';
    for (size_t i = 0; i < rows.size(); ++i) {
        std::cout << (i ? ",\n  {" : "\n  {");
        for (int c = 0; c < plovik::kColumns; ++c)
            std::cout << (c ? ", " : "") << JsonString(plovik::kColumnTitles[c]) << ": "
                      << JsonString(plovik::Latin1ToUtf8(rows[i][c]));
        std::cout << '}';
    }
    std::cout << (rows.empty() ? "]\n" : "\n]\n");
}

// Adds one host file as a new subfile.  On any failure the new subfile is
// deleted again and the failure reported.
int AddFile(vma_archive *a, const AddOptions &o, const std::string &file) {
    const std::array<std::string, 3> name = NamePieces(o.name.empty() ? Basename(file) : o.name);
    // The host file's modification time becomes the subfile's date, so that
    // extracting and adding again keeps it.  A file that cannot be looked at
    // keeps the default date; vma_add then reports why it cannot be read.
    struct stat st;
    std::tm tm{};
    const bool dated = stat(file.c_str(), &st) == 0 && localtime_r(&st.st_mtime, &tm) != nullptr;

    int rc = vma_new(a, nullptr);
    if (rc != VMA_OK)
        return Fail(o.archive, file, "creating a subfile", rc);
    struct Step {
        const char *action;
        std::function<int()> run;
    };
    const Step steps[] = {
        {"setting the name", [&] { return SetName(a, name); }},
        {"setting the date", [&] { return dated ? vma_setdate(a, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) : 0; }},
        {"setting the time", [&] { return dated ? vma_settime(a, tm.tm_hour, tm.tm_min, tm.tm_sec) : 0; }},
        {"setting the record format", [&] { return vma_setrecfm(a, o.recfm.empty() ? 0 : o.recfm[0]); }},
        {"setting the record length", [&] { return vma_setlrecl(a, o.lrecl); }},
        {"setting the method", [&] { return vma_setmethod(a, o.method.c_str()); }},
        {"setting the mode", [&] { return vma_setmode(a, o.mode); }},
        {"adding", [&] { return vma_add(a, file.c_str()); }},
    };
    for (const Step &s : steps) {
        if ((rc = s.run()) != VMA_OK) {
            vma_delete(a);
            return Fail(o.archive, file, s.action, rc);
        }
    }
    return 0;
}

}  // namespace

bool ParseTriple(const std::string &text, char sep, int out[3]) {
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (pos >= text.size() || text[pos++] != sep))
            return false;
        size_t start = pos;
        int value = 0;
        while (pos < text.size() && pos - start < 4 && text[pos] >= '0' && text[pos] <= '9')
            value = value * 10 + (text[pos++] - '0');
        if (pos == start)
            return false;
        out[i] = value;
    }
    return pos == text.size();
}

bool IsNameForm(const std::string &text) {
    return !text.empty() && std::count(text.begin(), text.end(), '.') <= 2;
}

int List(const std::string &archive, bool json) {
    Handle h = OpenExisting(archive);
    if (!h)
        return 1;
    const auto rows = Rows(h.get());
    if (json)
        PrintJson(rows);
    else
        PrintTable(rows);
    return FlushOutput();
}

int Extract(const ExtractOptions &o) {
    Handle h = OpenExisting(o.archive);
    if (!h)
        return 1;
    vma_archive *a = h.get();
    int rc;
    if (!o.from_ucm.empty() || !o.to_ucm.empty()) {
        if ((rc = vma_setconv(a, o.from_ucm.c_str(), o.to_ucm.c_str())) != VMA_OK)
            return Fail(o.archive, "", "loading the UCM files", rc);
    }
    if ((rc = vma_setmode(a, o.mode)) != VMA_OK)
        return Fail(o.archive, "", "setting the mode", rc);
    std::vector<subfile *> chosen;
    if (!Select(a, o.archive, o.subfiles, chosen))
        return 1;
    const std::wstring pattern = FromHost(o.pattern);
    for (subfile *r : chosen) {
        const std::string path = JoinPath(o.dir, ToHost(plovik::OutputName(pattern, r)));
        if ((rc = vma_setactive(a, r)) != VMA_OK || (rc = vma_extract(a, path.c_str())) != VMA_OK) {
            FlushOutput();
            return Fail(o.archive, Id(r), "extraction", rc);
        }
        if (!o.quiet)
            std::cout << path << '\n';
    }
    return FlushOutput();
}

int Add(const AddOptions &o) {
    struct stat st;
    if (o.create && stat(o.archive.c_str(), &st) == 0)
        return Error(o.archive, "", "archive already exists");
    Handle h = Open(o.archive);
    if (!h)
        return 1;
    for (const std::string &file : o.files)
        if (AddFile(h.get(), o, file) != 0)
            return 1;  // closing the handle discards the subfiles added so far
    return Commit(h.get(), o.archive);
}

int Delete(const std::string &archive, const std::vector<std::string> &subfiles) {
    Handle h = OpenExisting(archive);
    if (!h)
        return 1;
    vma_archive *a = h.get();
    std::vector<subfile *> chosen;
    if (!Select(a, archive, subfiles, chosen))
        return 1;
    for (subfile *r : chosen) {
        const std::string id = Id(r);  // the record goes away with the subfile
        int rc = vma_setactive(a, r);
        if (rc == VMA_OK)
            rc = vma_delete(a);
        if (rc != VMA_OK)
            return Fail(archive, id, "deletion", rc);
    }
    return Commit(a, archive);
}

int Set(const SetOptions &o) {
    Handle h = OpenExisting(o.archive);
    if (!h)
        return 1;
    vma_archive *a = h.get();
    std::vector<subfile *> chosen;
    if (!Select(a, o.archive, {o.subfile}, chosen))
        return 1;
    if (chosen.size() > 1)
        return Error(o.archive, o.subfile,
                     "names " + std::to_string(chosen.size()) + " subfiles; give FN.FT.FM of one of them");
    const std::string id = Id(chosen[0]);
    int rc = vma_setactive(a, chosen[0]);
    if (rc != VMA_OK)
        return Fail(o.archive, id, "selecting", rc);
    int v[3];
    if (!o.name.empty() && (rc = SetName(a, NamePieces(o.name))) != VMA_OK)
        return Fail(o.archive, id, "setting the name", rc);
    if (!o.date.empty() && ParseTriple(o.date, '-', v) && (rc = vma_setdate(a, v[0], v[1], v[2])) != VMA_OK)
        return Fail(o.archive, id, "setting the date", rc);
    if (!o.time.empty() && ParseTriple(o.time, ':', v) && (rc = vma_settime(a, v[0], v[1], v[2])) != VMA_OK)
        return Fail(o.archive, id, "setting the time", rc);
    return Commit(a, o.archive);
}

}  // namespace cli
