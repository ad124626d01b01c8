// Small archives for the main window's tests.
#ifndef PLOVIK_TEST_ARCHIVES_H
#define PLOVIK_TEST_ARCHIVES_H

#include "archive_builder.h"

#include <string>
#include <vector>

namespace guitest {

inline std::string TextData(const std::vector<std::string> &lines) {
    std::vector<std::string> records;
    for (const auto &l : lines)
        records.push_back(testsupport::Ebcdic(l));
    return testsupport::AsisData(records);
}

inline testsupport::Header MakeHeader(const std::string &fn, const std::string &ft, int year, int month, int day) {
    testsupport::Header h;
    h.fn = fn;
    h.ft = ft;
    h.year = year;
    h.month = month;
    h.day = day;
    return h;
}

// Bytes that no one would take for EBCDIC text.
inline std::string BinaryBytes() {
    std::string b;
    for (int i = 0; i < 64; ++i)
        b.push_back(static_cast<char>((i * 37) & 0x3F));
    return b;
}

// Three subfiles, in this archive order:
//   PROFILE EXEC A1  2021/03/04  text   "/* REXX */", "SAY 'HI'"
//   beta    DATA A1  1999/01/31  binary BinaryBytes()
//   ALPHA   LIST A1  2021/04/01  text   "FIRST", "SECOND"
// Descending by name (the first order after opening): PROFILE, beta, ALPHA.
inline std::string ThreeSubfiles() {
    return testsupport::Subfile(MakeHeader("PROFILE", "EXEC", 2021, 3, 4), TextData({"/* REXX */", "SAY 'HI'"})) +
           testsupport::Subfile(MakeHeader("beta", "DATA", 1999, 1, 31), testsupport::AsisData({BinaryBytes()})) +
           testsupport::Subfile(MakeHeader("ALPHA", "LIST", 2021, 4, 1), TextData({"FIRST", "SECOND"}));
}

inline std::string WriteArchive(const std::string &path, const std::string &bytes = ThreeSubfiles()) {
    testsupport::WriteFile(path, bytes);
    return path;
}

}  // namespace guitest

#endif
