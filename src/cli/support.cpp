/*
 * Shared helpers for the plovik-cli subcommands: converting between host text and wide or UTF-8
 * strings, escaping text before it reaches the terminal, writing error lines, opening and
 * committing archive sessions with the refusals that guard writes, expanding folder and container
 * arguments into archive addresses with unique places, and registering and checking common
 * options. Every message goes through Error, which clears any progress line and returns 1, so
 * commands can return its result as their status. OpenTarget and OpenTargetWith reach archives
 * inside other files through an ArchiveSource limited by g_member_limit.
 */
#include "support.h"

#include "commands.h"
#include "host_file.h"
#include "naming.h"
#include "platform.h"
#include "rules.h"

#include <set>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <iostream>

namespace cli {

// Translations come from PLOVIK_LOCALEDIR when it is set and not empty, else from the built-in
// folder; the library's own messages are routed through the same gettext domain, so both speak one
// language.
void LoadTranslations() {
#ifdef LC_MESSAGES
    std::setlocale(LC_MESSAGES, "");
#endif
    const char *dir = std::getenv("PLOVIK_LOCALEDIR");
    bindtextdomain(plovik::kTextDomain, dir && *dir ? dir : PLOVIK_LOCALEDIR);
    textdomain(plovik::kTextDomain);
    plovik::SetTranslator({[](const char *msgid) { return std::string(gettext(msgid)); },
                           [](const char *one, const char *many, unsigned long n) {
                               return std::string(ngettext(one, many, n));
                           }});
}

// The words the --mode, --encoding and --line-ends transformers accept, mapped to the library's
// constants.
const std::map<std::string, unsigned> kModes = {
    {"auto", VMA_MODE_AUTO}, {"text", VMA_MODE_TEXT}, {"binary", VMA_MODE_BINARY}};
const std::map<std::string, unsigned> kEncodings = {{"latin1", VMA_HOST_LATIN1}, {"utf8", VMA_HOST_UTF8}};
const std::map<std::string, unsigned> kLineEnds = {{"lf", VMA_LINES_LF}, {"crlf", VMA_LINES_CRLF}};

namespace {

// How large an archive inside another file may grow when copied
// (--member-limit).
uint64_t g_member_limit = plovik::kDefaultCopyLimit;

// Bytes as the largest binary unit they are a whole number of.
std::string SizeText(uint64_t bytes) {
    // Divides by 1024 only while the value stays whole: 1073741824 gives "1 GiB", 1536 stays "1536
    // bytes", 0 gives "0 bytes"; TiB is the last unit however large the number.
    static const char *const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    size_t u = 0;
    while (u + 1 < sizeof units / sizeof units[0] && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++u;
    }
    return std::to_string(bytes) + " " + units[u];
}

// How to take an archive out of a container of this kind.
std::string TakeOutWith(const std::string &kind) {
    static const std::map<std::string, std::string> tools = {
        {"tar", "tar -xf"}, {"zip", "unzip"},   {"gzip", "gunzip -k"}, {"bzip2", "bunzip2 -k"},
        {"xz", "unxz -k"},  {"zstd", "unzstd"}, {"cpio", "cpio -i"},   {"7-zip", "7z x"}};
    // An unknown kind gives an empty string, so the message reads straight on to the Save As
    // advice; a known one gives, for tar, "with tar -xf, or ".
    const auto it = tools.find(kind);
    return it == tools.end() ? "" : plovik::Fill(_("with %s, or "), {it->second});
}

}  // namespace

#ifdef _WIN32
// Windows hands plovik-cli its arguments in UTF-8 (vmi_init_process), and
// its C runtime has no UTF-8 locale: host text is UTF-8 there, in UTF-16.
std::wstring FromHost(const std::string &s) {
    // Decodes UTF-8 by hand into UTF-16; a bad lead byte, a sequence cut short or a bad
    // continuation byte abandons the decoding, and the whole string is read as Latin-1 instead,
    // one character per byte.
    std::wstring w;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return plovik::Latin1ToWide(s);
        // The lead byte keeps its low bits by length: mask 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2)
                return plovik::Latin1ToWide(s);
            cp = (cp << 6) | (d & 0x3F);
        }
        // Code points above U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D
        // then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            w += static_cast<wchar_t>(0xD800 + (cp >> 10));
            w += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            w += static_cast<wchar_t>(cp);
        }
        i += len;
    }
    return w;
}

std::string ToHost(const std::wstring &w) { return plovik::WideToUtf8(w); }
#else
// Converts under the LC_CTYPE locale main takes from the environment; the first call only counts,
// and bytes that do not convert make the whole string Latin-1 instead.
std::wstring FromHost(const std::string &s) {
    std::mbstate_t state{};
    const char *src = s.c_str();
    size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
    if (n == static_cast<size_t>(-1))
        return plovik::Latin1ToWide(s);
    // One extra wide character for the terminator mbsrtowcs writes, dropped again by the resize.
    std::wstring w(n + 1, L'\0');
    src = s.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(&w[0], &src, n + 1, &state);
    w.resize(n);
    return w;
}

// Characters the locale cannot encode send the whole string through WideToLatin1 and Latin1ToUtf8,
// so the result is then UTF-8 whatever the locale.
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
#endif

// The byte length of the well-formed UTF-8 sequence at i, or 0 for a bad lead byte, a sequence cut
// off by the end, a bad continuation byte, an overlong form, a surrogate or a code point past
// U+10FFFF; i must lie within s.
size_t Utf8Length(const std::string &s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    unsigned long cp = n == 1 ? c : c & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (t & 0x3F);
    }
    // The smallest code point each length may carry: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    static const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
    return cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : n;
}

// Text fit for a terminal: C0 controls, DEL and C1 controls become escapes, the C1 ones whether
// written as UTF-8 (C2 80 to C2 9F) or as lone bytes 0x80 to 0x9F; all else, malformed bytes from
// 0xA0 up included, is copied. An ESC byte comes out as the four characters \x1b.
std::string Shown(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned code) {
        static const char hex[] = "0123456789abcdef";
        switch (code) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\x";
            out += hex[code >> 4];
            out += hex[code & 0xF];
        }
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8Length(text, i);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            escape(static_cast<unsigned char>(text[i + 1]));  // U+0080..U+009F
            i += 2;
        } else if (n == 0 && c >= 0x80 && c < 0xA0) {
            escape(c);  // a C1 control to a terminal that reads bytes
            ++i;
        } else {
            // A valid sequence is copied whole so that no multibyte character is split; any other
            // byte goes on its own.
            const size_t len = n ? n : 1;
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

// The subfile's FN.FT.FM as messages show it: its fields read as Latin-1 and given back in UTF-8.
std::string Id(const subfile *r) {
    return plovik::Latin1ToUtf8(std::string(r->fn) + "." + r->ft + "." + r->fm);
}

// Writes "plovik-cli: ARCHIVE: WHAT: MESSAGE", leaving out WHAT when empty and escaping every part
// with Shown; the progress line is cleared first so the message starts a fresh line.
int Error(const std::string &archive, const std::string &what, const std::string &message) {
    Progress::ClearShown();
    // One write for the line: standard error is unbuffered, and a command
    // that notes something of every file it adds would pay a system call
    // for each part.
    std::string line = "plovik-cli: " + Shown(archive) + ": ";
    if (!what.empty())
        line += Shown(what) + ": ";
    line += Shown(message) + '\n';
    std::cerr << line;
    return 1;
}

// The message for a bare library return code: the action, the code and the library's text for it.
int Fail(const std::string &archive, const std::string &what, const std::string &action, int rc) {
    return Error(archive, what,
                 plovik::Fill(_("%s failed: rc %s, %s"), {action, std::to_string(rc), plovik::LibraryMessage(rc)}));
}

std::string FailureText(const plovik::Failure &f, const std::string &archive, const std::string &what) {
    std::string text = plovik::Fill(_("%s failed: rc %s, %s"),
                                    {Action(f.step), std::to_string(f.code), plovik::LibraryMessage(f.code)});
    // The failure's path is added only when it names something besides the archive and subfile
    // already in the line.
    if (!f.path.empty() && f.path != archive && f.path != what)
        text += ": " + f.path;
    // A non-zero reason is an errno value, given as the system's text.
    if (f.reason)
        text += std::string(": ") + std::strerror(f.reason);
    return text;
}

int Fail(const std::string &archive, const std::string &what, const plovik::Failure &f) {
    return Error(archive, what, FailureText(f, archive, what));
}

// The offset and code of the damage the library found, as one translatable sentence.
std::string DamageText(const plovik::Damage &d) {
    return plovik::Fill(_("damaged from byte %s: rc %s, %s"),
                        {std::to_string(d.offset), std::to_string(d.code), plovik::LibraryMessage(d.code)});
}

std::string UnrecognisedText(const plovik::Unrecognised &u) {
    // ngettext picks the singular or plural sentence by the byte count.
    return plovik::Fill(ngettext("%s byte from byte %s not part of any subfile",
                                 "%s bytes from byte %s not part of any subfile", u.bytes),
                        {std::to_string(u.bytes), std::to_string(u.first)});
}

void ReportSubstitutions(plovik::ArchiveSession &session, const std::string &archive, const std::string &what) {
    ReportSubstitutions(session.Substitutions(), archive, what);
}

// A note rather than a failure: Error's status is dropped, and nothing is said when no character
// was substituted.
void ReportSubstitutions(uint64_t count, const std::string &archive, const std::string &what) {
    if (const uint64_t n = count)
        Error(archive, what,
              plovik::Fill(ngettext("%s character not in the code page replaced by the substitution character",
                                    "%s characters not in the code page replaced by the substitution character", n),
                           {std::to_string(n)}));
}

// Words for the step a Failure names; the three name parts share one text, and any step not listed
// reads as processing.
const char *Action(plovik::Step step) {
    using plovik::Step;
    switch (step) {
    case Step::Open: return _("open");
    case Step::Tables: return _("loading the UCM files");
    case Step::Mode: return _("setting the mode");
    case Step::Select: return _("selecting");
    case Step::Extract: return _("extraction");
    case Step::Create: return _("creating a subfile");
    case Step::Name:
    case Step::Type:
    case Step::FileMode: return _("setting the name");
    case Step::Date: return _("setting the date");
    case Step::Time: return _("setting the time");
    case Step::Recfm: return _("setting the record format");
    case Step::Lrecl: return _("setting the record length");
    case Step::Method: return _("setting the method");
    case Step::Add: return _("adding");
    case Step::Delete: return _("deletion");
    case Step::Commit: return _("commit");
    case Step::Lock: return _("locking");
    default: return _("processing");
    }
}

// Messages stay untranslated from here on, for output meant for other programs.
void MachineReadable() {
#ifdef LC_MESSAGES
    std::setlocale(LC_MESSAGES, "C");
#endif
}

// Flushing brings out write errors on standard output such as a full disk; the stream's error
// state stays set, so a failed earlier write is caught here too.
int FlushOutput() {
    if (!std::cout.flush()) {
        std::cerr << "plovik-cli: " << _("write error on standard output") << '\n';
        return 1;
    }
    return 0;
}

// Writers lock the archive and by default wait kWaitSeconds for another holder. --wait sets the
// wait in milliseconds: 2.5 gives 2500, zero or less gives 0, and anything past 86400 seconds is
// capped so the product fits an unsigned. options is captured by reference and must outlive
// parsing.
void AddWaitOption(CLI::App *sub, plovik::OpenOptions &options) {
    options.lock = true;
    options.lock_wait_ms = kWaitSeconds * 1000;
    sub->add_option_function<double>(
           "--wait",
           [&options](const double &seconds) {
               options.lock_wait_ms = seconds <= 0 ? 0u : static_cast<unsigned>(std::min(seconds, 86400.0) * 1000);
           },
           plovik::Fill(_("Seconds to wait for another program changing the archive (default %s)"),
                        {std::to_string(kWaitSeconds)}))
        ->type_name("SECONDS");
}

// Opens an archive for changing, refusing in this order: a container file, a lock another program
// holds, any other open failure, then damage. On false a message has been written.
bool Open(plovik::ArchiveSession &session, const std::string &path, const plovik::OpenOptions &options) {
    // A zip, tar or gz file holding archives would become a bare archive,
    // its other members gone: never, --force or not.
    std::string kind;
    if (plovik::ClassifyFile(path, &kind) == plovik::FileKind::kContainer) {
        const std::string what = kind.empty()                      ? std::string(_("a container"))
                                 : std::strchr("aeio", kind[0]) ? plovik::Fill(_("an %s file"), {kind})
                                                                : plovik::Fill(_("a %s file"), {kind});
        Error(path, "",
              plovik::Fill(_("is %s, which is never written; to change an archive inside it, take the archive out into "
                             "a file of its own (%sSave As in plovik) and change that file"),
                           {what, TakeOutWith(kind)}));
        return false;
    }
    plovik::OpenOptions read_only_too = options;
    read_only_too.damaged = true;  // to say where the damage is
    const plovik::Failure f = session.Open(path, read_only_too);
    // A lock held elsewhere gets its own message, with the holder's process id and, when ProgramOf
    // finds it, its program name; this must be tested before the general failure below.
    if (f.step == plovik::Step::Lock && f.code == VMA_ELOCKED) {
        std::string who;
        if (f.holder > 0) {
            const std::string name = plovik::ProgramOf(f.holder);
            who = _(" (process ") + std::to_string(f.holder) + (name.empty() ? "" : ", " + name) + ")";
        }
        Error(path, "",
              _("is being changed by another program") + who + _("; nothing written (--wait SECONDS waits longer)"));
        return false;
    }
    if (f) {
        Fail(path, "", f);
        return false;
    }
    // With damaged set a damaged archive still opens, so the damage can be located; it is closed
    // again here so that no change goes on with it.
    if (const plovik::Damage d = session.Damaged(); d.code != VMA_OK) {
        Error(path, "", DamageText(d) + _("; a damaged archive can only be read"));
        session.Close();
        return false;
    }
    return true;
}

// As Open, for a path that must already exist as a file.
bool OpenExisting(plovik::ArchiveSession &session, const std::string &path, const plovik::OpenOptions &options) {
    vmi_fileinfo st;
    // A path that fails to stat while a prefix before an address separator is a regular file names
    // an archive inside another file, which is only read.
    if (vmi_stat(path.c_str(), &st, true) != 0 && NamesHostFile(path)) {
        Error(path, "", _("an archive inside another file can only be read"));
        return false;
    }
    // Stat again so that errno belongs to this path, not to the prefixes NamesHostFile tried.
    if (vmi_stat(path.c_str(), &st, true) != 0) {
        Error(path, "", std::string(_("cannot open: ")) + std::strerror(errno));
        return false;
    }
    return Open(session, path, options);
}

// Writes the archive; returns 0, or 1 after a message. Bytes outside any subfile, a file changed
// on disk since it was opened and an archive file with hard links each get their own advice before
// the general failure text.
int Commit(plovik::ArchiveSession &session, bool force) {
    const plovik::Failure f = session.Commit(force);
    if (f.step == plovik::Step::Unrecognised)
        return Error(session.Path(), "",
                     UnrecognisedText(session.UnrecognisedBytes()) +
                         _(", which a commit drops; nothing written (--force writes it anyway)"));
    if (f.code == VMA_ECHANGED)
        return Error(session.Path(), "", _("changed on disk since it was opened; nothing written"));
    if (f.code == VMA_ELINKED)
        return Error(session.Path(), "",
                     _("the archive file has other names (hard links), which would keep the old archive; "
                     "nothing written"));
    return f ? Fail(session.Path(), "", f) : 0;
}

// Converts every name from host text and looks them up; session.Select gives npos when all
// matched, else the index of a name that matched nothing, and that name is reported. The archive
// in the message defaults to the session's path.
bool Select(plovik::ArchiveSession &session, const std::vector<std::string> &names, std::vector<subfile *> &out,
            const std::string &archive) {
    std::vector<std::wstring> wide;
    for (const std::string &name : names)
        wide.push_back(FromHost(name));
    const size_t missing = session.Select(wide, out);
    if (missing == plovik::ArchiveSession::npos)
        return true;
    Error(archive.empty() ? session.Path() : archive, names[missing], _("no such subfile"));
    return false;
}

std::string HostToUtf8(const std::string &s) { return plovik::WideToUtf8(FromHost(s)); }

namespace {

bool IsFolder(const std::string &path) {
    vmi_fileinfo st;
    return vmi_stat(path.c_str(), &st, true) == 0 && st.kind == VMI_FILE_FOLDER;
}

// A file name without its extension ("tools.vmarc" -> "tools"), and without
// ".tar" before a compression's ("kicks.tar.gz" -> "kicks").
std::string Stem(const std::string &name) {
    // At most two extensions go, the second only after .gz, .bz2 or .xz, and then whatever it is:
    // "kicks.tar.gz" and "tools.vmarc.gz" give "kicks" and "tools", "a.b.c" gives "a.b". A leading
    // dot is never an extension, so ".gz" stays.
    std::string s = name;
    for (int i = 0; i < 2; ++i) {
        const size_t dot = s.rfind('.');
        if (dot == std::string::npos || dot == 0)
            break;
        const std::string ext = s.substr(dot);
        s.erase(dot);
        if (i == 1 || !(ext == ".gz" || ext == ".bz2" || ext == ".xz"))
            break;
    }
    return s;
}

// A piece of a path as one folder name under -C: never empty, "." or ".."
// (their dots become '_', as extraction does with file names) and without a
// separator, whatever the piece became when it lost its extension.
std::string FolderName(std::string piece) {
    // A backslash becomes '_'; an empty piece becomes "_".
    std::replace(piece.begin(), piece.end(), '\\', '_');
    if (piece.empty())
        return "_";
    // "." and ".." keep their length: ".." becomes "__".
    if (piece == "." || piece == "..")
        piece.assign(piece.size(), '_');
    return piece;
}

// Folder names from a path inside a container or folder: every piece kept
// except empty ones, "." and "..", so that no name leads out of -C.  The
// last piece loses its extension.
std::string PlaceOf(const std::string &path) {
    // Splits at every separator, so "a//b/" gives pieces a and b; the loop runs through size so
    // the last piece is taken without a trailing separator. Dots are checked before Stem, and
    // FolderName catches what Stem leaves: "..vmarc" loses ".vmarc", leaving ".", which becomes
    // "_".
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = start;
        while (slash < path.size() && !vmi_is_separator(path[slash]))
            ++slash;
        const std::string piece = path.substr(start, slash - start);
        if (!piece.empty() && piece != "." && piece != "..")
            pieces.push_back(piece);
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string p = i + 1 == pieces.size() ? Stem(pieces[i]) : pieces[i];
        out += (out.empty() ? "" : "/") + FolderName(p);
    }
    // A path with no usable piece, such as "..", places its archive at "_".
    return out.empty() ? "_" : out;
}

// The last piece of a path, trailing separators ignored; the start never falls inside the root
// vmi_root_length measures, so a drive prefix is not returned with the name.
std::string Basename(const std::string &path) {
    std::string p = path;
    while (p.size() > 1 && vmi_is_separator(p.back()))
        p.pop_back();
    size_t start = p.size();
    while (start > 0 && !vmi_is_separator(p[start - 1]))
        --start;
    // "C:x" names x on the drive.
    return p.substr(std::max(start, std::min(vmi_root_length(p.c_str()), p.size())));
}

// The place of an address given as it is: the host file's stem, then each
// member or subfile after it in lower case.
std::string PlaceOfAddress(const std::string &address) {
    // Splits where FindAddressSeparator finds separators; the first piece, the host file, keeps
    // only its base name and the others are lowered in ASCII before PlaceOf, so an address whose
    // pieces are /x/kicks.tar.gz and A.VMARC gives kicks/a.
    std::string out;
    size_t start = 0;
    bool first = true;
    while (start <= address.size()) {
        size_t colon = plovik::FindAddressSeparator(address, start);
        if (colon == std::string::npos)
            colon = address.size();
        std::string piece = address.substr(start, colon - start);
        if (first) {
            piece = Basename(piece);
        } else {
            std::transform(piece.begin(), piece.end(), piece.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        }
        out += (first ? "" : "/") + PlaceOf(piece);
        first = false;
        start = colon + 1;
    }
    return out;
}

}  // namespace

// True when the whole argument is an existing file, or when a prefix ending before an address
// separator is a regular file; separators are tried from the right, never at position 0, and a
// colon vmi_colon_in_path counts as part of the path does not split.
bool NamesHostFile(const std::string &arg) {
    vmi_fileinfo st;
    if (vmi_stat(arg.c_str(), &st, true) == 0)
        return true;
    for (size_t i = arg.size(); i-- > 1;)
        if (arg[i] == plovik::kAddressSeparator && !vmi_colon_in_path(arg.c_str(), i) &&
            vmi_stat(arg.substr(0, i).c_str(), &st, true) == 0 && st.kind == VMI_FILE_REGULAR)
            return true;
    return false;
}

// Expands each argument into archives: a folder, only when recursive, into every archive
// FindArchives finds; a container into its VMARC members; anything else into itself, marked given.
// Each gets a unique place, its folder path under -C. Returns false when any argument failed or
// led nowhere; arguments that led to no archive go to fruitless when it is given.
bool Targets(const std::vector<std::string> &args, bool recursive, std::vector<Target> &out,
             std::vector<std::string> *fruitless) {
    bool ok = true;
    std::set<std::string> places;
    std::vector<bool> led(args.size());  // whether the argument led to an archive
    size_t current = 0;
    // The same place twice gets ~2, ~3 ...
    auto add = [&](const std::string &address, const std::string &place, bool given = false) {
        std::string unique = place;
        for (int n = 2; !places.insert(unique).second; ++n)
            unique = place + "~" + std::to_string(n);
        out.push_back({address, unique, given});
        led[current] = true;
    };
    for (const std::string &arg : args) {
        // The argument's index from its address, since arg refers into args.
        current = static_cast<size_t>(&arg - &args[0]);
        if (IsFolder(arg)) {
            if (!recursive) {
                ok = false;
                Error(arg, "", _("is a folder (use -r to read the archives in it)"));
                continue;
            }
            // root ends in a separator so that stripping it below leaves a relative path with no
            // leading one.
            const std::string root = vmi_is_separator(arg.back()) ? arg : arg + "/";
            // told keeps a second message away when FindArchives has already reported a failure.
            bool told = false;
            const std::vector<std::string> found = plovik::FindArchives(arg, [&](const plovik::SourceFailure &f) {
                ok = false;
                told = true;
                Error(f.where, "", SourceMessage(f));
            });
            if (found.empty() && !told) {
                ok = false;
                Error(arg, "", _("no VMARC archive found"));
            }
            for (const std::string &address : found) {
                // Below the folder searched: its relative path, then members.
                std::string rel = address.compare(0, root.size(), root) == 0 ? address.substr(root.size()) : address;
                const size_t colon = plovik::FindAddressSeparator(rel);
                // The host file's relative path gives folders, and the part after the first
                // address separator, if any, adds more below them.
                std::string place = PlaceOf(rel.substr(0, colon));
                if (colon != std::string::npos)
                    place += "/" + PlaceOf(rel.substr(colon + 1));
                add(address, place);
            }
            continue;
        }
        if (plovik::ClassifyFile(arg) == plovik::FileKind::kContainer) {
            std::vector<plovik::ContainerMember> members;
            plovik::SourceFailure why;
            if (!plovik::ContainerArchives(arg, members, why)) {
                ok = false;
                Error(arg, "", SourceMessage(why));
                continue;
            }
            // An empty container counts as a failure; the loop below then adds nothing.
            if (members.empty()) {
                ok = false;
                Error(arg, "", _("holds no VMARC archive"));
            }
            const std::string place = PlaceOf(Basename(arg));
            for (const plovik::ContainerMember &m : members)
                add(plovik::MemberAddress(arg, m), m.name.empty() ? place : place + "/" + PlaceOf(m.name));
            continue;
        }
        add(arg, PlaceOfAddress(arg), true);
    }
    if (fruitless)
        for (size_t i = 0; i < args.size(); ++i)
            if (!led[i])
                fruitless->push_back(args[i]);
    return ok;
}

// AsSizeValue(false) takes suffixes in multiples of 1024, so 1K is 1024 bytes; the value lands in
// g_member_limit, which OpenTargetWith passes on.
void AddMemberLimitOption(CLI::App *sub) {
    sub->add_option("--member-limit", g_member_limit,
                    _("Largest archive read from inside a container or subfile (default 1G)"))
        ->transform(CLI::AsSizeValue(false).description(""))
        ->type_name("SIZE");
}

// Text for a failure to reach an archive. The where prefix is used only for kTooLarge, and only
// when where differs from the address. For kRepeated, rc counts the members with that name: with 2
// the first and last occurrences are joined by "or", with more by "to".
std::string SourceMessage(const plovik::SourceFailure &f, const std::string &address) {
    using plovik::SourceFailure;
    const std::string where = f.where.empty() || f.where == address ? "" : f.where + ": ";
    switch (f.step) {
    case SourceFailure::kHostFile: return _("cannot open: ") + f.detail;
    case SourceFailure::kNotArchive: return _("not a VMARC archive");
    case SourceFailure::kContainer: return _("cannot read the container: ") + f.detail;
    case SourceFailure::kNoMember: return plovik::Fill(_("%s: no such member"), {f.where});
    case SourceFailure::kRepeated: {
        const std::string n = std::to_string(f.rc), first = f.where + plovik::kOccurrenceMark + "1",
                          last = f.where + plovik::kOccurrenceMark + n;
        return plovik::Fill(f.rc == 2 ? _("%s: names %s members; give %s or %s") : _("%s: names %s members; give %s to %s"),
                            {f.where, n, first, last});
    }
    case SourceFailure::kOpen:
        return plovik::Fill(_("open failed: rc %s, %s"), {std::to_string(f.rc), plovik::LibraryMessage(f.rc)});
    case SourceFailure::kNoSubfile: return plovik::Fill(_("%s: no such subfile"), {f.where});
    case SourceFailure::kAmbiguous:
        return plovik::Fill(_("%s: names %s subfiles; give FN.FT.FM of one of them"), {f.where, std::to_string(f.rc)});
    case SourceFailure::kExtract:
        return plovik::Fill(_("%s: extraction failed: rc %s, %s"),
                            {f.where, std::to_string(f.rc), plovik::LibraryMessage(f.rc)});
    case SourceFailure::kTemporary: return _("cannot make a temporary copy: ") + f.detail;
    case SourceFailure::kTooLarge:
        return where + plovik::Fill(_("larger than %s, the limit for an archive inside another file (--member-limit "
                                      "raises it)"),
                                    {SizeText(f.size)});
    case SourceFailure::kNoRoom:
        // The byte counts when the needed size is known, else the system's detail text.
        return f.size ? plovik::Fill(_("no room for a temporary copy in %s: %s bytes needed, %s free (TMPDIR names "
                                       "another folder)"),
                                     {f.where, std::to_string(f.size), std::to_string(f.room)})
                      : plovik::Fill(_("no room for a temporary copy in %s: %s (TMPDIR names another folder)"),
                                     {f.where, f.detail});
    case SourceFailure::kNone: break;
    }
    // kNone, or any step not handled above, still yields a word.
    return _("failed");
}

bool OpenTarget(plovik::ArchiveSession &session, const std::string &address, const plovik::OpenOptions &options,
                std::unique_ptr<plovik::ArchiveSource> &source, std::string &error) {
    return OpenTargetWith(address, source, error,
                          [&](const std::string &path) { return session.Open(path, options); });
}

// source is opened from address only when the caller passes it empty, so one already open is used
// as it is; the open callback then runs on source->path(). On false, error holds the message and
// nothing has been printed.
bool OpenTargetWith(const std::string &address, std::unique_ptr<plovik::ArchiveSource> &source, std::string &error,
                    const std::function<plovik::Failure(const std::string &path)> &open) {
    plovik::SourceFailure why;
    if (!source)
        source = plovik::OpenSource(address, why, g_member_limit);
    if (!source) {
        error = SourceMessage(why, address);
        return false;
    }
    const plovik::Failure f = open(source->path());
    if (f) {
        error = FailureText(f, source->path());
        return false;
    }
    return true;
}

// Starts an item with no total, so no percentage shows until the library reports one; the callback
// never cancels, and progress must outlive it.
plovik::ProgressFn ShowProgress(Progress &progress, const std::string &label) {
    progress.Item(label, 0);
    return [&progress](uint64_t done, uint64_t total) {
        Progress::Report(&progress, done, total);
        return true;
    };
}

// Splits FN.FT.FM at its first two dots; the third piece runs to the end. An empty piece leaves
// its field unset, so "NEW..A1" sets fn and fm and keeps ft. Each piece goes through CheckCmsName,
// whose value is stored; the first fault returns its text, success an empty string.
std::string NameAttributes(const std::wstring &name, plovik::Attributes &out) {
    std::optional<std::string> *fields[] = {&out.fn, &out.ft, &out.fm};
    const plovik::NamePart parts[] = {plovik::NamePart::Name, plovik::NamePart::Type, plovik::NamePart::Mode};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= name.size(); ++i) {
        const size_t dot = i < 2 ? name.find(L'.', start) : std::wstring::npos;
        const std::wstring piece = name.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        // After the last piece start passes the end, which ends the loop: "X" sets fn only.
        start = dot == std::wstring::npos ? name.size() + 1 : dot + 1;
        if (piece.empty())
            continue;  // kept as it is
        std::string value;
        if (const plovik::NameFault fault = plovik::CheckCmsName(piece, parts[i], value))
            return ToHost(plovik::NameFaultText(fault, parts[i]));
        *fields[i] = value;
    }
    return std::string();
}

// Builds the full name the subfile would get, each unchanged part taken from except, and asks
// NameTaken for another subfile with it; except itself does not count, so keeping its own name is
// no clash. Returns 0 or 1.
int RefuseTakenName(plovik::ArchiveSession &session, const std::string &archive, const plovik::Attributes &a,
                    const subfile *except) {
    const std::string fn = a.fn.value_or(except ? except->fn : ""), ft = a.ft.value_or(except ? except->ft : ""),
                      fm = a.fm.value_or(except ? except->fm : "");
    if (const subfile *taken = session.NameTaken(fn, ft, fm, except))
        return Error(archive, Id(taken), _("another subfile has this name already"));
    return 0;
}

// A year out of range names the allowed years; any other error from CheckDate reads as no such
// date.
int RefuseDate(const std::string &archive, const std::string &text, const plovik::Date &date) {
    switch (plovik::CheckDate(date)) {
    case VMA_OK: return 0;
    case VMA_EYEAR:
        return Error(archive, "",
                     plovik::Fill(_("--date %s: the year must be within %s-%s"),
                                  {text, std::to_string(plovik::kFirstYear), std::to_string(plovik::kLastYear)}));
    default: return Error(archive, "", plovik::Fill(_("--date %s: no such date"), {text}));
    }
}

// Accepts exactly three groups of 1 to 4 ASCII digits joined by sep, with nothing before or after:
// "2024-1-05" gives 2024, 1, 5, while "12:30" and "12345-1-1" fail. Four digits at most keep each
// value small.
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

// Each option needs the other, so the parser refuses one given alone; Tables relies on both or
// neither.
void AddUcmOptions(CLI::App *sub, plovik::UcmPair &pair) {
    CLI::Option *from = sub->add_option("--from-ucm", pair.from, _("UCM file of the archive's EBCDIC code page"));
    CLI::Option *to = sub->add_option("--to-ucm", pair.to, _("UCM file of the host code page"));
    from->needs(to);
    to->needs(from);
}

// what and more are message ids translated here with gettext, so callers mark them with N_; more
// is appended only when not empty.
void AddLineEndsOption(CLI::App *sub, unsigned &line_ends, const char *what, const char *more) {
    const char *fallback = kDefaultLineEnds == VMA_LINES_CRLF ? "crlf" : "lf";
    sub->add_option("--line-ends", line_ends,
                    plovik::Fill(_("Line ends of %s: lf or crlf (default %s)"), {gettext(what), fallback}) +
                        (*more ? gettext(more) : ""))
        ->transform(CLI::CheckedTransformer(kLineEnds));
}

// The locale's encoding is set before parsing, so it is the default and the help names it.
void AddEncodingOption(CLI::App *sub, unsigned &encoding) {
    encoding = plovik::LocaleHostEncoding();
    sub->add_option("--encoding", encoding,
                    plovik::Fill(_("Host text: latin1 (ISO 8859-1, or the --to-ucm code page) or utf8 (default: the "
                                   "locale's, %s here)"),
                                 {encoding == VMA_HOST_UTF8 ? "utf8" : "latin1"}))
        ->transform(CLI::CheckedTransformer(kEncodings));
}

// No tables when neither UCM file was given; otherwise AddUcmOptions ensures both were.
std::optional<plovik::UcmPair> Tables(const plovik::UcmPair &pair) {
    if (pair.from.empty() && pair.to.empty())
        return std::nullopt;
    return pair;
}

// Only the form is checked while parsing: not empty and at most two dots, so "A.B.C.D" is refused;
// NameAttributes checks the pieces.
CLI::Validator NameForm() {
    return CLI::Validator(
        [](std::string &value) {
            const bool ok = !value.empty() && std::count(value.begin(), value.end(), '.') <= 2;
            return ok ? std::string() : std::string(_("expected FN.FT.FM"));
        },
        "FN.FT.FM");
}

// form serves as both the type name in help and the expected text in the error.
CLI::Validator TripleForm(char sep, const char *form) {
    return CLI::Validator(
        [sep, form](std::string &value) {
            int v[3];
            return ParseTriple(value, sep, v) ? std::string() : plovik::Fill(_("expected %s"), {form});
        },
        form);
}

// A non-zero status becomes a CLI::RuntimeError, which main catches and returns as the exit code;
// the command has already said why.
void Finish(int status) {
    if (status != 0)
        throw CLI::RuntimeError(status);
}

}  // namespace cli
