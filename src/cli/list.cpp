// plovik-cli list ARCHIVE [--json]: one row per subfile with the window's
// columns, as an aligned table or as a JSON array keyed by the column titles.
#include "commands.h"
#include "support.h"

#include "naming.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace cli {
namespace {

struct ListOptions {
    std::string archive;
    bool json = false;
};

// Cells of every record, as ISO 8859-1.
std::vector<std::vector<std::string>> Rows(plovik::ArchiveSession &session) {
    std::vector<subfile *> records;
    session.Records(records);
    std::vector<std::vector<std::string>> rows;
    for (subfile *r : records) {
        rows.emplace_back();
        for (int c = 0; c < plovik::kColumns; ++c)
            rows.back().push_back(plovik::FormatCell(r, c));
    }
    return rows;
}

void PrintTable(const std::vector<std::vector<std::string>> &rows) {
    // Widths in characters: each ISO 8859-1 byte is one.
    size_t width[plovik::kColumns];
    for (int c = 0; c < plovik::kColumns; ++c) {
        width[c] = std::strlen(plovik::kColumnTitles[c]);
        for (const auto &row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    auto print = [&](const std::vector<std::string> &cells) {
        std::string line;
        for (int c = 0; c < plovik::kColumns; ++c) {
            const std::string pad(width[c] - cells[c].size(), ' ');
            if (c > 0)
                line += "  ";
            if (plovik::kColumnRight[c])
                line += pad + plovik::Latin1ToUtf8(cells[c]);
            else
                line += plovik::Latin1ToUtf8(cells[c]) + (c + 1 < plovik::kColumns ? pad : "");
        }
        std::cout << line << '\n';
    };
    print(std::vector<std::string>(plovik::kColumnTitles, plovik::kColumnTitles + plovik::kColumns));
    for (const auto &row : rows)
        print(row);
}

std::string JsonString(const std::string &utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void PrintJson(const std::vector<std::vector<std::string>> &rows) {
    std::cout << '[';
    for (size_t i = 0; i < rows.size(); ++i) {
        std::cout << (i ? ",\n  {" : "\n  {");
        for (int c = 0; c < plovik::kColumns; ++c)
            std::cout << (c ? ", " : "") << JsonString(plovik::kColumnTitles[c]) << ": "
                      << JsonString(plovik::Latin1ToUtf8(rows[i][c]));
        std::cout << '}';
    }
    std::cout << (rows.empty() ? "]\n" : "\n]\n");
}

int List(const ListOptions &o) {
    plovik::ArchiveSession session;
    if (!OpenExisting(session, o.archive))
        return 1;
    const auto rows = Rows(session);
    if (o.json)
        PrintJson(rows);
    else
        PrintTable(rows);
    return FlushOutput();
}

}  // namespace

void set_list_command(CLI::App *sub) {
    auto o = std::make_shared<ListOptions>();
    sub->add_option("ARCHIVE", o->archive, "Archive file")->required();
    sub->add_flag("--json", o->json, "Print a JSON array instead of a table");
    sub->callback([o] { Finish(List(*o)); });
}

}  // namespace cli
