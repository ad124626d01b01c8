// Where a VMARC archive can be read from: a host file, a member of a zip,
// tar, tar.gz or gz file, or a subfile of another archive whose decoded data
// is itself an archive.  Such places are written as addresses:
//
//   tools.vmarc                          a host file
//   bundle.zip:kicks/kicks.vmarc         a member of a container
//   kicks.vmarc:CB2.VMARC                a subfile (FN.FT or FN.FT.FM, any case)
//   bundle.zip:kicks.vmarc:CB2.VMARC     any nesting of the two
//   bundle.tar:kicks.vmarc#2             the second of the members that
//                                        share the name kicks.vmarc
//
// A container is any file libarchive reads (zip, tar, cpio, 7-Zip and the
// rest, plain or compressed) and any compressed file (a .gz of one file).
// An archive is recognised by the marker at the start of its data, never by
// a name.  Archives in containers and subfiles are copied to a private
// temporary file without a name (so that nothing is left behind however the
// process ends), bounded in size, that lives as long as the ArchiveSource;
// they are read-only.
// No widgets, no words: failures are values for each front end to phrase.
#ifndef PLOVIK_ARCHIVE_SOURCE_H
#define PLOVIK_ARCHIVE_SOURCE_H

#include "vmarc.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plovik {

// ":CFF" and four blanks in EBCDIC: the first bytes of every archive.
extern const unsigned char kArchiveMarker[8];
bool StartsWithMarker(const void *data, size_t size);

// The separator between the steps of an address.
constexpr char kAddressSeparator = ':';
// The first separator of address at or after from, npos when none: a colon
// that belongs to the host file's path (the drive of "C:\\a.vmarc" on
// Windows) separates nothing.
size_t FindAddressSeparator(const std::string &address, size_t from = 0);

// Between a member's name and its position among the members of that name.
constexpr char kOccurrenceMark = '#';

// How large the copy of an archive inside another file may grow unless the
// caller allows more: far beyond any real archive, and a stop for a small
// compressed file that would fill the temporary folder (or memory, where it
// is a tmpfs).
constexpr uint64_t kDefaultCopyLimit = uint64_t(1) << 30;

// What went wrong, where, and the code that said so.
struct SourceFailure {
    enum Step {
        kNone,
        kHostFile,    // the host file cannot be read (rc: errno)
        kNotArchive,  // the file, member or subfile holds no VMARC archive
        kContainer,   // the container cannot be read (rc: libarchive's errno)
        kNoMember,    // the container has no member of that name
        kRepeated,    // several members have that name (rc: how many)
        kOpen,        // an enclosing archive does not open (rc: VMA_E*)
        kNoSubfile,   // the enclosing archive has no subfile of that name
        kAmbiguous,   // FN.FT names several subfiles (rc: how many)
        kExtract,     // decoding a subfile failed (rc: VMA_E*)
        kTemporary,   // the temporary copy cannot be made (rc: errno)
        kTooLarge,    // the copy would grow past the limit (size: the limit)
        kNoRoom,      // the temporary folder (where) has no room for the copy
                      // (size: the bytes needed, 0 when not known; room: free)
    };
    Step step = kNone;
    std::string where;   // the path, member or subfile concerned
    int rc = 0;
    std::string detail;  // the system's or libarchive's own text, if any
    uint64_t size = 0, room = 0;
};

// The private temporary file a copy is written to, in $TMPDIR (or /tmp):
// made without a name (O_TMPFILE, or named and unlinked at once) and used by
// its descriptor, so that no end of the process leaves it behind.  Where the
// system cannot open a file by its descriptor (no /proc), it keeps its name
// until it is closed.  Writes stop at the limit and when the folder is full.
class TemporaryCopy {
public:
    TemporaryCopy() = default;
    ~TemporaryCopy();
    TemporaryCopy(const TemporaryCopy &) = delete;
    TemporaryCopy &operator=(const TemporaryCopy &) = delete;

    // Makes the file for the copy of what (an address, for messages), which
    // may grow to limit bytes.  expected: its size when known in advance
    // (else -1), refused at once when over the limit or the folder's room.
    bool Create(const std::string &what, uint64_t limit, int64_t expected, SourceFailure &why);
    // Appends bytes; false (why filled in) past the limit or on a failed
    // write.
    bool Write(const void *data, size_t len, SourceFailure &why);
    // Whether the folder has room for need bytes more (kNoRoom if not); 0
    // passes.
    bool Room(uint64_t need, SourceFailure &why);
    int fd() const { return fd_; }
    // A path the library can open the file by.
    const std::string &path() const { return path_; }
    uint64_t size() const { return written_; }

private:
    int fd_ = -1;
    std::string path_, named_;  // named_: the fallback's name, removed on close
    std::string what_, folder_;
    uint64_t limit_ = kDefaultCopyLimit, written_ = 0;
};

// An archive ready for vma_open.
class ArchiveSource {
public:
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource &) = delete;
    ArchiveSource &operator=(const ArchiveSource &) = delete;

    // The address it was opened by.
    const std::string &address() const { return address_; }
    // The file to open: the host file itself, or the temporary copy (a path
    // that leads to its descriptor).
    const std::string &path() const { return path_; }
    // Whether the archive lives inside something else: then nothing may be
    // committed to path().
    bool read_only() const { return copy_ != nullptr; }

private:
    friend std::unique_ptr<ArchiveSource> OpenSource(const std::string &, SourceFailure &, uint64_t);
    friend std::unique_ptr<ArchiveSource> TemporarySource(const std::string &,
                                                          const std::function<bool(TemporaryCopy &, SourceFailure &)> &,
                                                          SourceFailure &, uint64_t, int64_t);
    ArchiveSource(std::string address, std::string path, std::unique_ptr<TemporaryCopy> copy);
    std::string address_, path_;
    std::unique_ptr<TemporaryCopy> copy_;
};

// Resolves an address.  A host file must be an archive (an empty file counts
// as an empty archive); a member or subfile must start with the marker.
// Colons inside file, member and subfile names are fine: at each step the
// longest name that exists wins.  A member whose name several members share
// is named with its position among them (NAME#2); the name alone is refused
// as kRepeated.  Each copy may grow to limit bytes.  Null on failure, with
// why filled in.
std::unique_ptr<ArchiveSource> OpenSource(const std::string &address, SourceFailure &why,
                                          uint64_t limit = kDefaultCopyLimit);

// An archive known by address whose data fill writes to a new private
// temporary copy (returning false, with why filled in, when it cannot):
// read-only, as those OpenSource copies.  limit and expected as
// TemporaryCopy::Create takes them.  Null (why filled in) when fill fails
// or the data is no archive.
std::unique_ptr<ArchiveSource> TemporarySource(const std::string &address,
                                               const std::function<bool(TemporaryCopy &copy, SourceFailure &why)> &fill,
                                               SourceFailure &why, uint64_t limit = kDefaultCopyLimit,
                                               int64_t expected = -1);

// What a host file holds, judged by its content.  For a container, kind
// gets its format as libarchive names it in lower case ("tar", "zip",
// "cpio"...), or its compression for a compressed single file ("gzip").
enum class FileKind { kArchive, kContainer, kOther };
FileKind ClassifyFile(const std::string &path, std::string *kind = nullptr);

// A member of a container that is a VMARC archive.  A gz file holding one
// archive has a single member with an empty name: its address is the file.
struct ContainerMember {
    std::string name;
    int64_t size = -1;   // bytes, -1 when the container does not say
    int occurrence = 0;  // which of the members of this name (1, 2...) when
                         // several have it (a tar with an updated copy
                         // appended, a zip with x and ./x); 0 when only one
};

// The members of a container that are archives, in container order.  False
// (why filled in) when the file cannot be read as a container.
bool ContainerArchives(const std::string &path, std::vector<ContainerMember> &out, SourceFailure &why);

// How an address names a member: its name, with "#N" when others share it.
std::string MemberStep(const ContainerMember &m);
// The address of a member: "path:step", or path alone for an unnamed one.
std::string MemberAddress(const std::string &container, const ContainerMember &m);

// Every archive under a folder: archive files (any name) and the archives in
// containers, as addresses, depth first with names sorted.  Symbolic links
// to folders are not followed.  Each file or folder that cannot be read is
// passed to problem, and the walk goes on.
std::vector<std::string> FindArchives(const std::string &folder,
                                      const std::function<void(const SourceFailure &)> &problem);

// Whether a subfile's decoded data starts with the marker: an archive inside
// the archive.  Decodes the subfile in binary mode (then sets mode_after),
// reading only as far as it must.  VMA_OK and *nested set, or the library's
// code of the failure.
int IsNestedArchive(vma_archive *a, subfile *rec, unsigned mode_after, bool *nested);

}  // namespace plovik

#endif
