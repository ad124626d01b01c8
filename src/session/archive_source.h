// Where a VMARC archive can be read from: a host file, a member of a zip,
// tar, tar.gz or gz file, or a subfile of another archive whose decoded data
// is itself an archive.  Such places are written as addresses:
//
//   tools.vmarc                          a host file
//   bundle.zip:kicks/kicks.vmarc         a member of a container
//   kicks.vmarc:CB2.VMARC                a subfile (FN.FT or FN.FT.FM, any case)
//   bundle.zip:kicks.vmarc:CB2.VMARC     any nesting of the two
//
// An archive is recognised by the marker at the start of its data, never by
// a name.  Archives in containers and subfiles are copied to a private
// temporary file that lives as long as the ArchiveSource; they are read-only.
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

// What went wrong, where, and the code that said so.
struct SourceFailure {
    enum Step {
        kNone,
        kHostFile,    // the host file cannot be read (rc: errno)
        kNotArchive,  // the file, member or subfile holds no VMARC archive
        kContainer,   // the container cannot be read (rc: libarchive's errno)
        kNoMember,    // the container has no member of that name
        kOpen,        // an enclosing archive does not open (rc: VMA_E*)
        kNoSubfile,   // the enclosing archive has no subfile of that name
        kAmbiguous,   // FN.FT names several subfiles (rc: how many)
        kExtract,     // decoding a subfile failed (rc: VMA_E*)
        kTemporary,   // the temporary copy cannot be made (rc: errno)
    };
    Step step = kNone;
    std::string where;   // the path, member or subfile concerned
    int rc = 0;
    std::string detail;  // the system's or libarchive's own text, if any
};

// An archive ready for vma_open.
class ArchiveSource {
public:
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource &) = delete;
    ArchiveSource &operator=(const ArchiveSource &) = delete;

    // The address it was opened by.
    const std::string &address() const { return address_; }
    // The file to open: the host file itself, or the temporary copy.
    const std::string &path() const { return path_; }
    // Whether the archive lives inside something else: then nothing may be
    // committed to path().
    bool read_only() const { return temporary_; }

private:
    friend std::unique_ptr<ArchiveSource> OpenSource(const std::string &, SourceFailure &);
    friend std::unique_ptr<ArchiveSource> TemporarySource(const std::string &,
                                                          const std::function<bool(int, SourceFailure &)> &,
                                                          SourceFailure &);
    ArchiveSource(std::string address, std::string path, bool temporary);
    std::string address_, path_;
    bool temporary_;
};

// Resolves an address.  A host file must be an archive (an empty file counts
// as an empty archive); a member or subfile must start with the marker.
// Colons inside file, member and subfile names are fine: at each step the
// longest name that exists wins.  Null on failure, with why filled in.
std::unique_ptr<ArchiveSource> OpenSource(const std::string &address, SourceFailure &why);

// An archive known by address whose data fill writes to a new private
// temporary file through the descriptor it is given (returning false, with
// why filled in, when it cannot): read-only, as those OpenSource copies.
// Null (why filled in) when fill fails or the data is no archive.
std::unique_ptr<ArchiveSource> TemporarySource(const std::string &address,
                                               const std::function<bool(int fd, SourceFailure &why)> &fill,
                                               SourceFailure &why);

// What a host file holds, judged by its content.
enum class FileKind { kArchive, kContainer, kOther };
FileKind ClassifyFile(const std::string &path);

// A member of a container that is a VMARC archive.  A gz file holding one
// archive has a single member with an empty name: its address is the file.
struct ContainerMember {
    std::string name;
    int64_t size = -1;  // bytes, -1 when the container does not say
};

// The members of a zip, tar (plain or compressed) or gz file that are
// archives, in container order.  False (why filled in) when the file cannot
// be read as a container.
bool ContainerArchives(const std::string &path, std::vector<ContainerMember> &out, SourceFailure &why);

// The address of a member: "path:name", or path alone for an unnamed one.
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
