// Test support: zip, tar, tar.gz, gz and cpio files written with libarchive.
#ifndef PLOVIK_TEST_CONTAINERS_H
#define PLOVIK_TEST_CONTAINERS_H

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Members = std::vector<std::pair<std::string, std::string>>;  // name, bytes

enum class Container { kZip, kTar, kTarGz, kGz, kCpio };

// A container of the kind holding the members in order; a gz file holds the
// first member only.  False when libarchive fails.
bool WriteContainer(const std::string &path, Container kind, const Members &members);

}  // namespace testsupport

#endif
