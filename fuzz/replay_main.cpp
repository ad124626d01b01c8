// Runs the fuzz target over files or folders given on the command line,
// without libFuzzer: the corpus is replayed as an ordinary test.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each input file's whole contents are passed to this function once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int RunFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    // An unreadable file gives an empty input, which is still run and counted.
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 1;
}

int main(int argc, char **argv) {
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 1;
        }
        // A plain file runs directly; a folder runs each entry whose name does not start with a
        // dot.
        if (!S_ISDIR(st.st_mode)) {
            runs += RunFile(argv[i]);
            continue;
        }
        if (DIR *d = opendir(argv[i])) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    runs += RunFile(std::string(argv[i]) + "/" + e->d_name);
            closedir(d);
        }
    }
    printf("replayed %d inputs\n", runs);
    // Exits 1 when nothing ran, so an empty corpus fails instead of passing silently.
    return runs > 0 ? 0 : 1;
}
