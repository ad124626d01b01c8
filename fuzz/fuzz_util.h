// What the fuzz targets share: a private work folder, whole-file writes and
// reads, and a write callback collecting bytes.  Any broken promise of the
// library aborts, which libFuzzer reports with the input that caused it.
#pragma once

#include <cstdint>
#include <string>

namespace fuzz {

// This process's own folder (under TMPDIR), removed with its files at exit.
std::string WorkDir();
std::string WorkFile(const char *name);

bool WriteAll(const std::string &path, const void *data, size_t size);
inline bool WriteAll(const std::string &path, const std::string &s) { return WriteAll(path, s.data(), s.size()); }
std::string ReadAll(const std::string &path);

// A vma_write_fn appending to the std::string at ctx.
int Append(void *ctx, const void *data, size_t len);

// Aborts with a message on stderr: the library broke a promise.
[[noreturn]] void Fail(const char *what);

}  // namespace fuzz
