#include "archive_source.h"

#include "naming.h"

#include <archive.h>
#include <archive_entry.h>
#include <platform.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plovik {

const unsigned char kArchiveMarker[8] = {0x7a, 0xc3, 0xc6, 0xc6, 0x40, 0x40, 0x40, 0x40};

size_t FindAddressSeparator(const std::string &address, size_t from) {
    for (size_t i = from; i < address.size(); ++i)
        if (address[i] == kAddressSeparator && !vmi_colon_in_path(address.c_str(), i))
            return i;
    return std::string::npos;
}

bool StartsWithMarker(const void *data, size_t size) {
    return size >= sizeof kArchiveMarker && std::memcmp(data, kArchiveMarker, sizeof kArchiveMarker) == 0;
}

namespace {

SourceFailure Failure(SourceFailure::Step step, const std::string &where, int rc = 0, std::string detail = "") {
    SourceFailure f;
    f.step = step;
    f.where = where;
    f.rc = rc;
    f.detail = std::move(detail);
    return f;
}

SourceFailure SystemFailure(SourceFailure::Step step, const std::string &where) {
    const int e = errno;
    return Failure(step, where, e, std::strerror(e));
}

bool IsRegularFile(const std::string &path) {
    vmi_fileinfo st;
    return vmi_stat(path.c_str(), &st, true) == 0 && st.kind == VMI_FILE_REGULAR;
}

// The first bytes of a host file; false when it cannot be read.
bool ReadHead(const std::string &path, unsigned char *buf, size_t want, size_t &got) {
    FILE *f = vmi_fopen(path.c_str(), "rb");
    if (!f)
        return false;
    got = std::fread(buf, 1, want, f);
    const int e = errno;
    std::fclose(f);
    errno = e;
    return true;
}

// A private file in the temporary folder, removed by its owner.
bool MakeTemporary(std::string &path, SourceFailure &why) {
    char *made = vmi_temporary_file();
    if (!made) {
        const char *dir = std::getenv("TMPDIR");
        why = SystemFailure(SourceFailure::kTemporary, dir && *dir ? dir : "/tmp");
        return false;
    }
    path = made;
    std::free(made);
    return true;
}

// A libarchive reader for zip, tar and raw data under any compression.  Raw
// data counts only when compressed (a .gz of one file): otherwise every file
// would be a container.
struct Reader {
    archive *a = archive_read_new();
    ~Reader() { archive_read_free(a); }
    Reader() {
        archive_read_support_filter_all(a);
        archive_read_support_format_zip(a);
        archive_read_support_format_tar(a);
        archive_read_support_format_gnutar(a);
        archive_read_support_format_raw(a);
    }
    SourceFailure failure(const std::string &path) const {
        const char *text = archive_error_string(a);
        return Failure(SourceFailure::kContainer, path, archive_errno(a), text ? text : "");
    }
};

// Opens a container and reads its first header.  ARCHIVE_EOF is an empty
// container; false when the file is not one.
// libarchive opens the file itself; on Windows by its UTF-16 name (a narrow
// one would go through the ANSI code page).
int OpenFile(archive *a, const std::string &path) {
#ifdef _WIN32
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &w[0], n);
    return archive_read_open_filename_w(a, w.c_str(), 16384);
#else
    return archive_read_open_filename(a, path.c_str(), 16384);
#endif
}

bool OpenContainer(Reader &r, const std::string &path, archive_entry *&entry, int &status, SourceFailure &why) {
    if (OpenFile(r.a, path) != ARCHIVE_OK) {
        why = r.failure(path);
        return false;
    }
    status = archive_read_next_header(r.a, &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN && status != ARCHIVE_EOF) {
        why = r.failure(path);
        return false;
    }
    if (archive_format(r.a) == ARCHIVE_FORMAT_RAW && archive_filter_count(r.a) < 2) {
        why = Failure(SourceFailure::kNotArchive, path);
        return false;
    }
    return true;
}

bool IsRaw(Reader &r) { return archive_format(r.a) == ARCHIVE_FORMAT_RAW; }

std::string EntryName(Reader &r, archive_entry *entry) {
    if (IsRaw(r))
        return "";
    const char *name = archive_entry_pathname(entry);
    std::string s = name ? name : "";
    while (s.compare(0, 2, "./") == 0)
        s.erase(0, 2);
    return s;
}

// Walks the regular members of a container.  visit(name, size) returns true
// to read the member's data through take(reader); false skips it.  Stops
// when take returns false.
bool WalkContainer(const std::string &path, SourceFailure &why,
                   const std::function<bool(const std::string &, int64_t)> &visit,
                   const std::function<bool(Reader &)> &take) {
    Reader r;
    archive_entry *entry = nullptr;
    int status;
    if (!OpenContainer(r, path, entry, status, why))
        return false;
    for (; status != ARCHIVE_EOF; status = archive_read_next_header(r.a, &entry)) {
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            why = r.failure(path);
            return false;
        }
        if (!IsRaw(r) && archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const int64_t size = IsRaw(r) || !archive_entry_size_is_set(entry) ? -1 : archive_entry_size(entry);
        if (visit(EntryName(r, entry), size) && !take(r))
            return true;
    }
    return true;
}

// The first bytes of the current member.
bool MemberStartsWithMarker(Reader &r) {
    unsigned char head[sizeof kArchiveMarker];
    size_t got = 0;
    while (got < sizeof head) {
        const la_ssize_t n = archive_read_data(r.a, head + got, sizeof head - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return StartsWithMarker(head, got);
}

// Copies the member called name to a new temporary file.
bool ExtractMember(const std::string &container, const std::string &name, std::string &temp, SourceFailure &why) {
    bool found = false, copied = false;
    const bool walked = WalkContainer(
        container, why, [&](const std::string &member, int64_t) { return member == name; },
        [&](Reader &r) {
            found = true;
            if (!MakeTemporary(temp, why))
                return false;
            const int fd = vmi_open_truncate(temp.c_str());
            if (fd < 0) {
                why = SystemFailure(SourceFailure::kTemporary, temp);
            } else {
                const int rc = archive_read_data_into_fd(r.a, fd);
                if (vmi_close(fd) != 0 && rc == ARCHIVE_OK)
                    why = SystemFailure(SourceFailure::kTemporary, temp);
                else if (rc != ARCHIVE_OK)
                    why = r.failure(container);
                else
                    copied = true;
            }
            if (!copied)
                vmi_unlink(temp.c_str());
            return false;
        });
    if (walked && !found)
        why = Failure(SourceFailure::kNoMember, name);
    return copied;
}

// The member names of a container, for resolving an address.
bool MemberNames(const std::string &container, std::vector<std::string> &names, SourceFailure &why) {
    return WalkContainer(
        container, why,
        [&](const std::string &name, int64_t) {
            names.push_back(name);
            return false;
        },
        [](Reader &) { return true; });
}

std::string AsciiLower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The subfiles called FN.FT or FN.FT.FM (host bytes, any case).
std::vector<subfile *> SubfilesNamed(vma_archive *a, const std::string &name) {
    const std::string wanted = AsciiLower(name);
    std::vector<subfile *> out;
    subfile *r = nullptr;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r)) {
        const std::string fn_ft = AsciiLower(Latin1ToUtf8(std::string(r->fn) + "." + r->ft));
        if (wanted == fn_ft || wanted == fn_ft + "." + AsciiLower(Latin1ToUtf8(r->fm)))
            out.push_back(r);
    }
    return out;
}

// The prefixes of text that end at a separator or at its end, longest first.
std::vector<std::string> Candidates(const std::string &text) {
    std::vector<std::string> out{text};
    for (size_t i = text.size(); i-- > 0;)
        if (text[i] == kAddressSeparator && i > 0 && !vmi_colon_in_path(text.c_str(), i))
            out.push_back(text.substr(0, i));
    return out;
}

// Removes a temporary file when it goes out of scope, unless kept.
struct TempGuard {
    std::string path;
    ~TempGuard() {
        if (!path.empty())
            vmi_unlink(path.c_str());
    }
    std::string release() {
        std::string p = path;
        path.clear();
        return p;
    }
};

// Copies the subfile named at the start of rest out of the archive at path.
// consumed: how much of rest named it.
bool ExtractNested(const std::string &path, const std::string &rest, size_t &consumed, std::string &temp,
                   SourceFailure &why) {
    vma_archive *raw = nullptr;
    int rc = vma_open(path.c_str(), &raw);
    std::unique_ptr<vma_archive, void (*)(vma_archive *)> a(raw, vma_close);
    if (rc != VMA_OK) {
        why = Failure(SourceFailure::kOpen, path, rc);
        return false;
    }
    std::vector<subfile *> found;
    std::string name;
    for (const std::string &c : Candidates(rest)) {
        found = SubfilesNamed(a.get(), c);
        if (!found.empty()) {
            name = c;
            break;
        }
    }
    if (found.empty()) {
        why = Failure(SourceFailure::kNoSubfile, rest.substr(0, rest.find(kAddressSeparator)));
        return false;
    }
    if (found.size() > 1) {
        why = Failure(SourceFailure::kAmbiguous, name, static_cast<int>(found.size()));
        return false;
    }
    consumed = name.size();
    if (!MakeTemporary(temp, why))
        return false;
    TempGuard guard{temp};
    if ((rc = vma_setactive(a.get(), found[0])) != VMA_OK || (rc = vma_setmode(a.get(), VMA_MODE_BINARY)) != VMA_OK ||
        (rc = vma_extract(a.get(), temp.c_str())) != VMA_OK) {
        why = Failure(SourceFailure::kExtract, name, rc);
        return false;
    }
    guard.release();
    return true;
}

bool TemporaryIsArchive(const std::string &temp, const std::string &where, SourceFailure &why) {
    unsigned char head[sizeof kArchiveMarker];
    size_t got = 0;
    if (!ReadHead(temp, head, sizeof head, got)) {
        why = SystemFailure(SourceFailure::kTemporary, temp);
        return false;
    }
    if (!StartsWithMarker(head, got)) {
        why = Failure(SourceFailure::kNotArchive, where);
        return false;
    }
    return true;
}

}  // namespace

ArchiveSource::ArchiveSource(std::string address, std::string path, bool temporary)
    : address_(std::move(address)), path_(std::move(path)), temporary_(temporary) {}

ArchiveSource::~ArchiveSource() {
    if (temporary_)
        vmi_unlink(path_.c_str());
}

std::unique_ptr<ArchiveSource> TemporarySource(const std::string &address,
                                               const std::function<bool(int fd, SourceFailure &why)> &fill,
                                               SourceFailure &why) {
    why = SourceFailure();
    std::string temp;
    if (!MakeTemporary(temp, why))
        return nullptr;
    TempGuard guard{temp};
    const int fd = vmi_open_truncate(temp.c_str());
    if (fd < 0) {
        why = SystemFailure(SourceFailure::kTemporary, temp);
        return nullptr;
    }
    const bool filled = fill(fd, why);
    if (vmi_close(fd) != 0 && filled) {
        why = SystemFailure(SourceFailure::kTemporary, temp);
        return nullptr;
    }
    if (!filled || !TemporaryIsArchive(temp, address, why))
        return nullptr;
    return std::unique_ptr<ArchiveSource>(new ArchiveSource(address, guard.release(), true));
}

FileKind ClassifyFile(const std::string &path) {
    unsigned char head[sizeof kArchiveMarker];
    size_t got = 0;
    if (!IsRegularFile(path) || !ReadHead(path, head, sizeof head, got))
        return FileKind::kOther;
    if (StartsWithMarker(head, got))
        return FileKind::kArchive;
    if (got == 0)
        return FileKind::kOther;
    // A container whose first header is damaged is still one: reading it
    // then tells what is wrong.
    Reader r;
    archive_entry *entry = nullptr;
    if (OpenFile(r.a, path) != ARCHIVE_OK)
        return FileKind::kOther;
    const int status = archive_read_next_header(r.a, &entry);
    const bool raw = archive_format(r.a) == ARCHIVE_FORMAT_RAW && archive_filter_count(r.a) < 2;
    return !raw && (status != ARCHIVE_FATAL || archive_format(r.a) != 0) ? FileKind::kContainer : FileKind::kOther;
}

bool ContainerArchives(const std::string &path, std::vector<ContainerMember> &out, SourceFailure &why) {
    ContainerMember current;
    return WalkContainer(
        path, why,
        [&](const std::string &name, int64_t size) {
            current.name = name;
            current.size = size;
            return true;
        },
        [&](Reader &r) {
            if (MemberStartsWithMarker(r))
                out.push_back(current);
            return true;
        });
}

std::string MemberAddress(const std::string &container, const ContainerMember &m) {
    return m.name.empty() ? container : container + kAddressSeparator + m.name;
}

std::unique_ptr<ArchiveSource> OpenSource(const std::string &address, SourceFailure &why) {
    why = SourceFailure();
    // The host file: the longest prefix that exists.
    std::string file;
    for (const std::string &c : Candidates(address)) {
        vmi_fileinfo st;
        if (vmi_stat(c.c_str(), &st, true) == 0) {
            file = c;
            break;
        }
    }
    if (file.empty()) {
        errno = ENOENT;
        why = SystemFailure(SourceFailure::kHostFile, address.substr(0, FindAddressSeparator(address)));
        return nullptr;
    }
    if (!IsRegularFile(file)) {
        why = Failure(SourceFailure::kNotArchive, file);
        return nullptr;
    }
    unsigned char head[sizeof kArchiveMarker];
    size_t got = 0;
    if (!ReadHead(file, head, sizeof head, got)) {
        why = SystemFailure(SourceFailure::kHostFile, file);
        return nullptr;
    }
    std::string rest = file.size() < address.size() ? address.substr(file.size() + 1) : "";
    TempGuard current;  // the temporary copy of the current step, if any
    std::string at = file;

    if (!StartsWithMarker(head, got) && got > 0) {
        // A container: its member named at the start of rest (or its only,
        // unnamed member) comes out first.
        std::vector<std::string> names;
        if (!MemberNames(file, names, why)) {
            if (why.step == SourceFailure::kNotArchive)
                why.where = file;
            return nullptr;
        }
        std::string member;
        bool found = false;
        for (const std::string &c : Candidates(rest)) {
            if (std::find(names.begin(), names.end(), c) != names.end()) {
                member = c;
                found = true;
                break;
            }
        }
        if (!found) {
            why = rest.empty() ? Failure(SourceFailure::kNotArchive, file)
                               : Failure(SourceFailure::kNoMember, rest.substr(0, rest.find(kAddressSeparator)));
            return nullptr;
        }
        std::string temp;
        if (!ExtractMember(file, member, temp, why))
            return nullptr;
        current.path = temp;
        at = member.empty() ? file : file + kAddressSeparator + member;
        if (!TemporaryIsArchive(temp, at, why))
            return nullptr;
        rest = member.size() < rest.size() ? rest.substr(member.size() + 1) : "";
    }

    // Subfiles that are archives, one level after another.
    while (!rest.empty()) {
        size_t consumed = 0;
        std::string temp;
        if (!ExtractNested(current.path.empty() ? file : current.path, rest, consumed, temp, why)) {
            if (why.step == SourceFailure::kOpen)
                why.where = at;
            return nullptr;
        }
        TempGuard next{temp};
        at += kAddressSeparator + rest.substr(0, consumed);
        if (!TemporaryIsArchive(temp, at, why))
            return nullptr;
        std::swap(current.path, next.path);
        rest = consumed < rest.size() ? rest.substr(consumed + 1) : "";
    }

    if (current.path.empty())
        return std::unique_ptr<ArchiveSource>(new ArchiveSource(address, file, false));
    return std::unique_ptr<ArchiveSource>(new ArchiveSource(address, current.release(), true));
}

std::vector<std::string> FindArchives(const std::string &folder,
                                      const std::function<void(const SourceFailure &)> &problem) {
    std::vector<std::string> found;
    std::vector<std::string> names;
    auto collect = [](void *ctx, const char *name) {
        static_cast<std::vector<std::string> *>(ctx)->push_back(name);
        return 0;
    };
    if (vmi_folder_names(folder.c_str(), collect, &names) != 0) {
        problem(SystemFailure(SourceFailure::kHostFile, folder));
        return found;
    }
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.empty() || vmi_is_separator(folder.back()) ? folder : folder + "/";
    for (const std::string &name : names) {
        const std::string path = prefix + name;
        vmi_fileinfo st;
        if (vmi_stat(path.c_str(), &st, false) != 0) {
            problem(SystemFailure(SourceFailure::kHostFile, path));
            continue;
        }
        if (st.kind == VMI_FILE_FOLDER) {
            const std::vector<std::string> below = FindArchives(path, problem);
            found.insert(found.end(), below.begin(), below.end());
            continue;
        }
        switch (ClassifyFile(path)) {
        case FileKind::kArchive:
            found.push_back(path);
            break;
        case FileKind::kContainer: {
            std::vector<ContainerMember> members;
            SourceFailure why;
            if (!ContainerArchives(path, members, why))
                problem(why);
            for (const ContainerMember &m : members)
                found.push_back(MemberAddress(path, m));
            break;
        }
        case FileKind::kOther:
            break;
        }
    }
    return found;
}

int IsNestedArchive(vma_archive *a, subfile *rec, unsigned mode_after, bool *nested) {
    if (!a || !rec || !nested)
        return VMA_EBADARG;
    *nested = false;
    // Collects the first bytes and stops the decoding once it has them.
    struct Head {
        unsigned char bytes[sizeof kArchiveMarker];
        size_t got = 0;
    } head;
    auto take = [](void *ctx, const void *data, size_t len) -> int {
        auto *h = static_cast<Head *>(ctx);
        const size_t n = std::min(len, sizeof h->bytes - h->got);
        std::memcpy(h->bytes + h->got, data, n);
        h->got += n;
        return h->got == sizeof h->bytes;
    };
    int rc = vma_setactive(a, rec);
    if (rc == VMA_OK && (rc = vma_setmode(a, VMA_MODE_BINARY)) == VMA_OK)
        rc = vma_extract_to(a, take, &head);
    vma_setmode(a, mode_after);
    if (rc != VMA_OK && !(rc == VMA_ECANCEL && head.got == sizeof head.bytes))
        return rc;
    *nested = StartsWithMarker(head.bytes, head.got);
    return VMA_OK;
}

}  // namespace plovik
