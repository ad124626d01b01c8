// Test support: build VMARC archives byte by byte, temporary folders, and
// small file helpers.  Used by the library, CLI and GUI tests alike.
#ifndef PLOVIK_TEST_ARCHIVE_BUILDER_H
#define PLOVIK_TEST_ARCHIVE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace testsupport {

// ASCII (ISO 8859-1) to EBCDIC and back with the built-in IBM-1047 tables.
std::string Ebcdic(const std::string &ascii);
std::string Ascii(const std::string &ebcdic);

// One subfile header.  Text fields are ASCII; they are translated here.
struct Header {
    std::string fn = "PROFILE", ft = "EXEC", fm = "A1";
    uint8_t version = 1, release = 0;
    uint32_t lrecl = 80;
    int year = 2021, month = 3, day = 4, hour = 5, minute = 6, second = 7;
    char recfm = 'V';
    uint8_t flags = 0x40;      // method bits; 0x20 and 0x01 are added as needed
    bool extension = false;    // write the 12-byte extension (flag 0x01)
};

// The 38 (or 50) header bytes, marker included.  Years from 2000 set 0x20.
std::string HeaderBytes(const Header &h);

// ASIS data: each record as a 16-bit big-endian length and its bytes, then
// two zero bytes.
std::string AsisData(const std::vector<std::string> &records);

// Pack 12-bit codes two to three bytes (an odd last code leaves a half byte).
std::string PackCodes(const std::vector<int> &codes);

// A complete subfile: header then data, padded with zeros to a multiple of 80
// when pad is true.
std::string Subfile(const Header &h, const std::string &data, bool pad = true);

// A text subfile stored ASIS: lines are ASCII, translated to EBCDIC records.
std::string TextSubfile(const std::string &fn, const std::string &ft, const std::vector<std::string> &lines,
                        char recfm = 'V', uint32_t lrecl = 80);
// A binary subfile stored ASIS (records of lrecl bytes, V).
std::string BinarySubfile(const std::string &fn, const std::string &ft, const std::string &bytes,
                          uint32_t lrecl = 80);

// Generated content, the same for the same seed: lines of printable ASCII
// (each ended by a line feed, at least bytes in all); random bytes; binary
// with long repeats, whose strings grow deep in a dictionary coder.
std::string TextLines(size_t bytes, unsigned seed);
std::string RandomBytes(size_t n, unsigned seed);
std::string RepetitiveBytes(size_t n, unsigned seed);
// The FNV-1a digest of bytes (64 bits): pins a long output in a test.
uint64_t Fnv1a(const std::string &bytes);

void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
// The names in a folder, sorted (none when it cannot be read).
std::vector<std::string> FolderNames(const std::string &dir);

// The time of a local wall-clock date and time; a file's modification time,
// read and set.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second);
time_t Mtime(const std::string &path);
void SetMtime(const std::string &path, time_t t);

// name (which may have folders, separated by '/') in folder dir, with the
// system's own separator: '\\' on Windows, as the programs show paths there.
inline std::string PathIn(const std::string &dir, std::string name) {
#ifdef _WIN32
    for (char &c : name)
        if (c == '/')
            c = '\\';
    return dir + "\\" + name;
#else
    return dir + "/" + name;
#endif
}

// A fresh temporary folder, removed with everything in it on destruction.
// file() joins with '/', which every system takes; a native folder joins
// with the system's own separator (PathIn), as the window shows paths.
class TempDir {
public:
    explicit TempDir(bool native = false);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return native_ ? PathIn(path_, name) : path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> list() const;

private:
    std::string path_;
    bool native_;
};

// The /proc path of a file this process has open in folder dir that has no
// name (as the library writes its files), or "" when there is none.
std::string UnnamedFileIn(const std::string &dir);

// Folder of archives and UCM files made by others ("" when absent).
std::string TestDataDir();

}  // namespace testsupport

#endif
