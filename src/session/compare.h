// Comparing two archives: their subfiles paired by name (names that repeat
// paired in order: the first PROFILE EXEC A1 of one with the first of the
// other), what differs between the two of a pair, and the unified
// difference of two texts.  The CLI's diff and the window's Compare share
// it; it keeps no words.
#ifndef PLOVIK_COMPARE_H
#define PLOVIK_COMPARE_H

#include "session.h"

#include <cstddef>
#include <string>
#include <vector>

namespace plovik {

// What differs between the two subfiles of a pair (bits).
enum : unsigned {
    kDiffContent = 1,  // the data as extracting it gives it (in the sessions' mode and encoding)
    kDiffDate = 2,     // the date or the time of day
    kDiffRecfm = 4,    // the record format
    kDiffLrecl = 8,    // the record length
    kDiffMethod = 16,  // how the data is stored (ASIS, LZW, S2)
};

// The subfiles of one name and occurrence in the two archives.
struct SubfilePair {
    subfile *a = nullptr, *b = nullptr;  // null: the name (or this occurrence of it) is not in that archive
    unsigned occurrence = 1;             // which subfile of the name this is, from 1, in each archive
    bool repeated = false;               // the name occurs more than once in either archive
    unsigned differences = 0;            // kDiff bits; 0: the same
};

// Every name and occurrence of the two archives, sorted by FN.FT.FM (then
// occurrence), with what differs.  Contents are compared only where the
// sizes the scans found agree, each subfile decoded once and never held
// whole.  A failure names the archive it happened in (Failure::path);
// pairs compared before it are in out.
Failure CompareArchives(ArchiveSession &a, ArchiveSession &b, std::vector<SubfilePair> &out);

// The lines of a subfile decoded as text (the session's encoding, ends taken
// off); the session's mode is as it was afterwards.
Failure TextLines(ArchiveSession &session, subfile *rec, std::vector<std::string> &lines);

// The unified difference of two texts (given as lines) with context lines
// around each change: "--- " label_a, "+++ " label_b, then hunks "@@ -L,N
// +L,N @@" of lines starting with ' ', '-' or '+', each ended by a line
// feed.  Empty when the texts are the same.
std::string UnifiedDiff(const std::vector<std::string> &a, const std::vector<std::string> &b,
                        const std::string &label_a, const std::string &label_b, size_t context = 3);

}  // namespace plovik

#endif
