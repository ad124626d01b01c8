#include "support.h"

#include "host_file.h"
#include "naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <iostream>

namespace cli {

const std::map<std::string, unsigned> kModes = {
    {"auto", VMA_MODE_AUTO}, {"text", VMA_MODE_TEXT}, {"binary", VMA_MODE_BINARY}};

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

std::string Id(const subfile *r) {
    return plovik::Latin1ToUtf8(std::string(r->fn) + "." + r->ft + "." + r->fm);
}

int Error(const std::string &archive, const std::string &what, const std::string &message) {
    std::cerr << "plovik-cli: " << archive << ": ";
    if (!what.empty())
        std::cerr << what << ": ";
    std::cerr << message << '\n';
    return 1;
}

int Fail(const std::string &archive, const std::string &what, const std::string &action, int rc) {
    return Error(archive, what,
                 action + " failed: rc " + std::to_string(rc) + ", " + plovik::Latin1ToUtf8(vma_strerror(rc)));
}

const char *Action(plovik::Step step) {
    using plovik::Step;
    switch (step) {
    case Step::Open: return "open";
    case Step::Tables: return "loading the UCM files";
    case Step::Mode: return "setting the mode";
    case Step::Select: return "selecting";
    case Step::Extract: return "extraction";
    case Step::Create: return "creating a subfile";
    case Step::Name:
    case Step::Type:
    case Step::FileMode: return "setting the name";
    case Step::Date: return "setting the date";
    case Step::Time: return "setting the time";
    case Step::Recfm: return "setting the record format";
    case Step::Lrecl: return "setting the record length";
    case Step::Method: return "setting the method";
    case Step::Add: return "adding";
    case Step::Delete: return "deletion";
    case Step::Commit: return "commit";
    default: return "processing";
    }
}

int FlushOutput() {
    if (!std::cout.flush()) {
        std::cerr << "plovik-cli: write error on standard output\n";
        return 1;
    }
    return 0;
}

bool Open(plovik::ArchiveSession &session, const std::string &path, const plovik::OpenOptions &options) {
    const plovik::Failure f = session.Open(path, options);
    if (f)
        Fail(path, "", Action(f.step), f.code);
    return !f;
}

bool OpenExisting(plovik::ArchiveSession &session, const std::string &path, const plovik::OpenOptions &options) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        Error(path, "", std::string("cannot open: ") + std::strerror(errno));
        return false;
    }
    return Open(session, path, options);
}

int Commit(plovik::ArchiveSession &session) {
    const plovik::Failure f = session.Commit();
    return f ? Fail(session.Path(), "", Action(f.step), f.code) : 0;
}

bool Select(plovik::ArchiveSession &session, const std::vector<std::string> &names, std::vector<subfile *> &out) {
    std::vector<std::wstring> wide;
    for (const std::string &name : names)
        wide.push_back(FromHost(name));
    const size_t missing = session.Select(wide, out);
    if (missing == plovik::ArchiveSession::npos)
        return true;
    Error(session.Path(), names[missing], "no such subfile");
    return false;
}

void NameAttributes(const std::wstring &name, plovik::Attributes &out) {
    const std::vector<std::wstring> pieces = plovik::SplitHostName(name);
    std::optional<std::string> *fields[] = {&out.fn, &out.ft, &out.fm};
    for (size_t i = 0; i < pieces.size() && i < 3; ++i)
        if (!pieces[i].empty())
            *fields[i] = ToHost(pieces[i]);
}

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

CLI::Validator NameForm() {
    return CLI::Validator(
        [](std::string &value) {
            const bool ok = !value.empty() && std::count(value.begin(), value.end(), '.') <= 2;
            return ok ? std::string() : std::string("expected FN.FT.FM");
        },
        "FN.FT.FM");
}

CLI::Validator TripleForm(char sep, const char *form) {
    return CLI::Validator(
        [sep, form](std::string &value) {
            int v[3];
            return ParseTriple(value, sep, v) ? std::string() : std::string("expected ") + form;
        },
        form);
}

void Finish(int status) {
    if (status != 0)
        throw CLI::RuntimeError(status);
}

}  // namespace cli
