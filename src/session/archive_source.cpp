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
#include <map>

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

// The first bytes of an open file; false (errno set) when reading fails.
bool ReadHeadOf(int fd, unsigned char *buf, size_t want, size_t &got) {
    got = 0;
    while (got < want) {
        const int64_t n = vmi_read(fd, buf + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The first bytes of a host file; false when it cannot be read.
bool ReadHead(const std::string &path, unsigned char *buf, size_t want, size_t &got) {
    const int fd = vmi_open_nonblocking(path.c_str());
    if (fd < 0)
        return false;
    const bool ok = ReadHeadOf(fd, buf, want, got);
    const int e = errno;
    vmi_close(fd);
    errno = e;
    return ok;
}

// What a failed write of the copy means: no room, or another failure.
SourceFailure WriteFailure(const std::string &folder, int fd) {
    const int e = errno;
#ifdef EDQUOT
    if (e != ENOSPC && e != EDQUOT)
#else
    if (e != ENOSPC)
#endif
        return SystemFailure(SourceFailure::kTemporary, folder);
    SourceFailure f = Failure(SourceFailure::kNoRoom, folder, e, std::strerror(e));
    uint64_t room = 0;
    if (vmi_free_space_fd(fd, &room) == 0)
        f.room = room;
    return f;
}

// A libarchive reader for every format it reads that holds files, and raw
// data, under any compression.  Raw data counts only when compressed (a .gz
// of one file): otherwise every file would be a container.  Left out: mtree
// (a text list of files, told by guesses that plain text can meet) and the
// empty format (an empty file is an empty archive).
struct Reader {
    archive *a = archive_read_new();
    ~Reader() { archive_read_free(a); }
    Reader() {
        // Only compressions libarchive decodes itself: one it would read
        // through another program (lrzip and grzip always, others where it
        // was built without their library) is left out, so that the bytes
        // of a file never start a program.
        using Support = int (*)(archive *);
        static const Support filters[] = {
            archive_read_support_filter_gzip,  archive_read_support_filter_bzip2, archive_read_support_filter_compress,
            archive_read_support_filter_xz,    archive_read_support_filter_lzma,  archive_read_support_filter_lzip,
            archive_read_support_filter_zstd,  archive_read_support_filter_lz4,   archive_read_support_filter_lzop,
            archive_read_support_filter_uu,    archive_read_support_filter_grzip, archive_read_support_filter_lrzip,
        };
        for (Support support : filters) {
            archive *probe = archive_read_new();
            const bool itself = support(probe) == ARCHIVE_OK;
            archive_read_free(probe);
            if (itself)
                support(a);
        }
        archive_read_support_format_zip(a);
        archive_read_support_format_tar(a);
        archive_read_support_format_gnutar(a);
        archive_read_support_format_cpio(a);
        archive_read_support_format_ar(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        archive_read_support_format_cab(a);
        archive_read_support_format_lha(a);
        archive_read_support_format_iso9660(a);
        archive_read_support_format_xar(a);
        archive_read_support_format_warc(a);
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

// Copies the occurrence-th member (from 1) called name into copy.
bool ExtractMember(const std::string &container, const std::string &name, int occurrence, const std::string &what,
                   uint64_t limit, TemporaryCopy &copy, SourceFailure &why) {
    bool found = false, copied = false;
    int seen = 0;
    int64_t size = -1;
    const bool walked = WalkContainer(
        container, why,
        [&](const std::string &member, int64_t member_size) {
            size = member_size;
            return member == name && ++seen == occurrence;
        },
        [&](Reader &r) {
            found = true;
            if (!copy.Create(what, limit, size, why))
                return false;
            std::vector<char> buf(65536);
            for (;;) {
                const la_ssize_t n = archive_read_data(r.a, buf.data(), buf.size());
                if (n == 0) {
                    copied = true;
                    break;
                }
                if (n < 0) {
                    why = r.failure(container);
                    break;
                }
                if (!copy.Write(buf.data(), static_cast<size_t>(n), why))
                    break;
            }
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

// Copies the subfile named at the start of rest out of the archive at path.
// consumed: how much of rest named it.
bool ExtractNested(const std::string &path, const std::string &rest, const std::string &at, uint64_t limit,
                   size_t &consumed, TemporaryCopy &copy, SourceFailure &why) {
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
    // The size the scan decoded tells the room needed; the limit holds the
    // decoding itself.
    if (!copy.Create(at + kAddressSeparator + name, limit, -1, why) ||
        !copy.Room(found[0]->uncompressed > 0 ? static_cast<uint64_t>(found[0]->uncompressed) : 0, why))
        return false;
    struct Sink {
        TemporaryCopy &copy;
        SourceFailure &why;
        bool failed;
    } sink{copy, why, false};
    auto take = [](void *ctx, const void *data, size_t len) -> int {
        auto *s = static_cast<Sink *>(ctx);
        s->failed = !s->copy.Write(data, len, s->why);
        return s->failed;
    };
    if ((rc = vma_setactive(a.get(), found[0])) != VMA_OK || (rc = vma_setmode(a.get(), VMA_MODE_BINARY)) != VMA_OK ||
        (rc = vma_extract_to(a.get(), take, &sink)) != VMA_OK) {
        if (!sink.failed)
            why = Failure(SourceFailure::kExtract, name, rc);
        return false;
    }
    return true;
}

bool CopyIsArchive(const TemporaryCopy &copy, const std::string &where, SourceFailure &why) {
    unsigned char head[sizeof kArchiveMarker];
    const int64_t got = vmi_pread(copy.fd(), head, sizeof head, 0);
    if (got < 0) {
        why = SystemFailure(SourceFailure::kTemporary, copy.path());
        return false;
    }
    if (!StartsWithMarker(head, static_cast<size_t>(got))) {
        why = Failure(SourceFailure::kNotArchive, where);
        return false;
    }
    return true;
}

// The format of an open container, as ClassifyFile gives it.
std::string KindOf(Reader &r) {
    switch (archive_format(r.a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR: return "tar";
    case ARCHIVE_FORMAT_ZIP: return "zip";
    case ARCHIVE_FORMAT_CPIO: return "cpio";
    case ARCHIVE_FORMAT_AR: return "ar";
    case ARCHIVE_FORMAT_7ZIP: return "7-zip";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return "rar";
    case ARCHIVE_FORMAT_CAB: return "cab";
    case ARCHIVE_FORMAT_LHA: return "lha";
    case ARCHIVE_FORMAT_ISO9660: return "iso9660";
    case ARCHIVE_FORMAT_XAR: return "xar";
    case ARCHIVE_FORMAT_WARC: return "warc";
    default: break;
    }
    // A compressed single file: its outermost compression.
    const int filters = archive_filter_count(r.a);
    const char *name = filters >= 2 ? archive_filter_name(r.a, filters - 2) : nullptr;
    return name ? AsciiLower(name) : "";
}

}  // namespace

TemporaryCopy::~TemporaryCopy() {
    vmi_close(fd_);
    if (!named_.empty())
        vmi_unlink(named_.c_str());
}

bool TemporaryCopy::Create(const std::string &what, uint64_t limit, int64_t expected, SourceFailure &why) {
    what_ = what;
    limit_ = limit;
    written_ = 0;
    char *dir = vmi_temporary_folder();
    if (!dir) {
        why = SystemFailure(SourceFailure::kTemporary, "the temporary folder");
        return false;
    }
    folder_ = dir;
    std::free(dir);
    if (expected >= 0 && static_cast<uint64_t>(expected) > limit) {
        why = Failure(SourceFailure::kTooLarge, what);
        why.size = limit;
        return false;
    }
    char *path = nullptr, *name = nullptr;
    fd_ = vmi_private_copy(folder_.c_str(), &path, &name);
    if (fd_ >= 0) {
        path_ = path;
        if (name)
            named_ = name;
        std::free(path);
        std::free(name);
    }
    if (fd_ < 0) {
        why = SystemFailure(SourceFailure::kTemporary, folder_);
        return false;
    }
    return Room(expected > 0 ? static_cast<uint64_t>(expected) : 0, why);
}

bool TemporaryCopy::Room(uint64_t need, SourceFailure &why) {
    uint64_t room = 0;
    if (need == 0 || vmi_free_space_fd(fd_, &room) != 0)
        return true;
    if (need <= room)
        return true;
    why = Failure(SourceFailure::kNoRoom, folder_);
    why.size = need;
    why.room = room;
    return false;
}

bool TemporaryCopy::Write(const void *data, size_t len, SourceFailure &why) {
    if (len > limit_ - written_) {
        why = Failure(SourceFailure::kTooLarge, what_);
        why.size = limit_;
        return false;
    }
    // vmi_write_all goes on after interruptions and short writes.
    errno = 0;
    if (len > 0 && vmi_write_all(fd_, data, len) != 0) {
        if (errno == 0)
            errno = ENOSPC;
        why = WriteFailure(folder_, fd_);
        return false;
    }
    written_ += len;
    return true;
}

ArchiveSource::ArchiveSource(std::string address, std::string path, std::unique_ptr<TemporaryCopy> copy)
    : address_(std::move(address)), path_(std::move(path)), copy_(std::move(copy)) {}

ArchiveSource::~ArchiveSource() = default;

std::unique_ptr<ArchiveSource> TemporarySource(const std::string &address,
                                               const std::function<bool(TemporaryCopy &, SourceFailure &)> &fill,
                                               SourceFailure &why, uint64_t limit, int64_t expected) {
    why = SourceFailure();
    auto copy = std::make_unique<TemporaryCopy>();
    if (!copy->Create(address, limit, expected, why) || !fill(*copy, why) || !CopyIsArchive(*copy, address, why))
        return nullptr;
    const std::string path = copy->path();
    return std::unique_ptr<ArchiveSource>(new ArchiveSource(address, path, std::move(copy)));
}

FileKind ClassifyFile(const std::string &path, std::string *kind) {
    // Only regular files with content are read, and what is judged is the
    // file opened: nothing else is opened (a device may act on being
    // opened), and nothing read can wait.
    if (!IsRegularFile(path))
        return FileKind::kOther;
    struct Fd {
        int fd;
        ~Fd() { vmi_close(fd); }
    } file{vmi_open_nonblocking(path.c_str())};
    unsigned char head[sizeof kArchiveMarker];
    size_t got = 0;
    if (file.fd < 0 || !vmi_holds_content(file.fd) || !ReadHeadOf(file.fd, head, sizeof head, got))
        return FileKind::kOther;
    if (StartsWithMarker(head, got))
        return FileKind::kArchive;
    if (got == 0 || vmi_seek(file.fd, 0) != 0)
        return FileKind::kOther;
    // A container whose first header is damaged is still one: reading it
    // then tells what is wrong.
    Reader r;
    archive_entry *entry = nullptr;
    if (archive_read_open_fd(r.a, file.fd, 16384) != ARCHIVE_OK)
        return FileKind::kOther;
    const int status = archive_read_next_header(r.a, &entry);
    const bool raw = archive_format(r.a) == ARCHIVE_FORMAT_RAW && archive_filter_count(r.a) < 2;
    if (raw || (status == ARCHIVE_FATAL && archive_format(r.a) == 0))
        return FileKind::kOther;
    // Nothing at all in it (zeros read as an empty tar, say): nothing there
    // to keep or read.
    if (status == ARCHIVE_EOF && archive_filter_count(r.a) < 2)
        return FileKind::kOther;
    if (kind)
        *kind = KindOf(r);
    return FileKind::kContainer;
}

bool ContainerArchives(const std::string &path, std::vector<ContainerMember> &out, SourceFailure &why) {
    ContainerMember current;
    std::map<std::string, int> seen;  // members of each name so far
    const bool read = WalkContainer(
        path, why,
        [&](const std::string &name, int64_t size) {
            current.name = name;
            current.size = size;
            current.occurrence = ++seen[name];
            return true;
        },
        [&](Reader &r) {
            if (MemberStartsWithMarker(r))
                out.push_back(current);
            return true;
        });
    // Names that only one member has are addressed by the name alone.
    for (ContainerMember &m : out)
        if (seen[m.name] == 1)
            m.occurrence = 0;
    return read;
}

std::string MemberStep(const ContainerMember &m) {
    return m.occurrence > 0 ? m.name + kOccurrenceMark + std::to_string(m.occurrence) : m.name;
}

std::string MemberAddress(const std::string &container, const ContainerMember &m) {
    return m.name.empty() ? container : container + kAddressSeparator + MemberStep(m);
}

namespace {

// The member that a step names: a name only one member has, or NAME#N of a
// name several share (refused as kRepeated without #N).
enum class Named { kNone, kMember, kRepeated };
Named NameMember(const std::vector<std::string> &names, const std::string &step, std::string &name, int &occurrence,
                 size_t &count) {
    count = static_cast<size_t>(std::count(names.begin(), names.end(), step));
    if (count > 1)
        return Named::kRepeated;
    if (count == 1) {
        name = step;
        occurrence = 1;
        return Named::kMember;
    }
    const size_t mark = step.rfind(kOccurrenceMark);
    if (mark == std::string::npos || mark + 1 >= step.size() || step.size() - mark > 10 || step[mark + 1] == '0' ||
        step.find_first_not_of("0123456789", mark + 1) != std::string::npos)
        return Named::kNone;
    const std::string base = step.substr(0, mark);
    const int n = std::stoi(step.substr(mark + 1));
    if (n > std::count(names.begin(), names.end(), base))
        return Named::kNone;
    name = base;
    occurrence = n;
    return Named::kMember;
}

}  // namespace

std::unique_ptr<ArchiveSource> OpenSource(const std::string &address, SourceFailure &why, uint64_t limit) {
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
    std::unique_ptr<TemporaryCopy> current;  // the copy of the current step, if any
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
        std::string step, member;
        int occurrence = 0;
        Named named = Named::kNone;
        for (const std::string &c : Candidates(rest)) {
            size_t count = 0;
            named = NameMember(names, c, member, occurrence, count);
            if (named == Named::kRepeated) {
                why = Failure(SourceFailure::kRepeated, c, static_cast<int>(count));
                return nullptr;
            }
            if (named == Named::kMember) {
                step = c;
                break;
            }
        }
        // The one unnamed member of a compressed file is the file itself:
        // what follows names subfiles.
        const bool unnamed = named != Named::kMember && names.size() == 1 && names[0].empty();
        if (unnamed) {
            member.clear();
            occurrence = 1;
        } else if (named != Named::kMember) {
            why = rest.empty() ? Failure(SourceFailure::kNotArchive, file)
                               : Failure(SourceFailure::kNoMember, rest.substr(0, rest.find(kAddressSeparator)));
            return nullptr;
        }
        at = step.empty() ? file : file + kAddressSeparator + step;
        current = std::make_unique<TemporaryCopy>();
        if (!ExtractMember(file, member, occurrence, at, limit, *current, why) || !CopyIsArchive(*current, at, why))
            return nullptr;
        if (!unnamed)
            rest = step.size() < rest.size() ? rest.substr(step.size() + 1) : "";
    }

    // Subfiles that are archives, one level after another.
    while (!rest.empty()) {
        size_t consumed = 0;
        auto next = std::make_unique<TemporaryCopy>();
        if (!ExtractNested(current ? current->path() : file, rest, at, limit, consumed, *next, why)) {
            if (why.step == SourceFailure::kOpen)
                why.where = at;
            return nullptr;
        }
        at += kAddressSeparator + rest.substr(0, consumed);
        if (!CopyIsArchive(*next, at, why))
            return nullptr;
        current = std::move(next);
        rest = consumed < rest.size() ? rest.substr(consumed + 1) : "";
    }

    if (!current)
        return std::unique_ptr<ArchiveSource>(new ArchiveSource(address, file, nullptr));
    const std::string path = current->path();
    return std::unique_ptr<ArchiveSource>(new ArchiveSource(address, path, std::move(current)));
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
