// Finding subfiles by name: 4,000 names among 50,000 subfiles (or the sizes
// given), through the archive session, as plovik-cli extract, delete and
// set do.  Prints the time to open the archive and to select.
//
//   bench_select [SUBFILES [NAMES [ARCHIVE]]]
// With ARCHIVE the generated archive is kept there (for timing plovik-cli
// itself), and the names are written beside it, one a line.
#include "archive_builder.h"
#include "session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char **argv) {
    const int subfiles = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int names = argc > 2 ? std::atoi(argv[2]) : 4000;
    testsupport::TempDir dir;
    const std::string archive = argc > 3 ? argv[3] : dir.file("select.vmarc");

    // FNnnnnnn DATA A1, in an order that is not the names' order.
    std::string bytes;
    for (int i = 0; i < subfiles; ++i) {
        char fn[16];
        std::snprintf(fn, sizeof fn, "F%07d", (i * 7919) % subfiles);
        bytes += testsupport::TextSubfile(fn, "DATA", {"LINE"});
    }
    testsupport::WriteFile(archive, bytes);

    std::vector<std::wstring> wanted;
    std::ofstream list(archive + ".names");
    for (int i = 0; i < names; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%07d.data", (i * 12289) % subfiles);
        list << name << '\n';
        wanted.push_back(std::wstring(name, name + std::char_traits<char>::length(name)));
    }

    plovik::ArchiveSession session;
    auto start = std::chrono::steady_clock::now();
    if (session.Open(archive)) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    const double openSeconds = Seconds(start);
    std::vector<subfile *> found;
    start = std::chrono::steady_clock::now();
    const size_t missing = session.Select(wanted, found);
    const double selectSeconds = Seconds(start);
    if (missing != plovik::ArchiveSession::npos) {
        std::fprintf(stderr, "name %zu not found\n", missing);
        return 1;
    }
    std::printf("%d subfiles, %d names: open %.3f s, select %.4f s (%zu found)\n", subfiles, names, openSeconds,
                selectSeconds, found.size());
    return 0;
}
