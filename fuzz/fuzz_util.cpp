/*
 * Shared helpers for the fuzz targets: the first WorkDir call creates one private folder, under
 * TMPDIR or /tmp, and registers its removal at exit; WorkFile, WriteAll and ReadAll work on files
 * in it, Append gathers callback bytes into a string, and Fail aborts.
 */
#include "fuzz_util.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

char g_dir[4096];

void RemoveWorkDir() {
    if (DIR *d = opendir(g_dir)) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                unlink((std::string(g_dir) + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(g_dir);
}

}  // namespace

std::string WorkDir() {
    if (!g_dir[0]) {
        const char *base = getenv("TMPDIR");
        snprintf(g_dir, sizeof g_dir, "%s/plovik-fuzz-XXXXXX", base && *base ? base : "/tmp");
        // mkdtemp fills in the XXXXXX in place; without the folder no target can run, so failure
        // aborts.
        if (!mkdtemp(g_dir))
            abort();
        atexit(RemoveWorkDir);
    }
    return g_dir;
}

std::string WorkFile(const char *name) { return WorkDir() + "/" + name; }

bool WriteAll(const std::string &path, const void *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // fclose runs even after a short write, and its result counts too, since buffered bytes are
    // only written then.
    return fclose(f) == 0 && ok;
}

std::string ReadAll(const std::string &path) {
    std::string s;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}

int Append(void *ctx, const void *data, size_t len) {
    static_cast<std::string *>(ctx)->append(static_cast<const char *>(data), len);
    return 0;
}

void Fail(const char *what) {
    fprintf(stderr, "fuzz: %s\n", what);
    abort();
}

}  // namespace fuzz
