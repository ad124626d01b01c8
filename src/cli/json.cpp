#include "json.h"

#include "naming.h"
#include "support.h"

#include <cstdio>

namespace cli {

std::string JsonString(const std::string &text) {
    // Text that should be UTF-8 may carry host bytes that are not (a path,
    // a member name inside a message): each such byte is read as ISO
    // 8859-1, as HostToUtf8 reads a name, so that the output stays JSON.
    std::string utf8;
    utf8.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = Utf8Length(text, i)) {
            utf8.append(text, i, n);
            i += n;
        } else {
            utf8 += plovik::Latin1ToUtf8(std::string(1, text[i++]));
        }
    }
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string IsoDate(const subfile *r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", static_cast<int>(r->year),
                  static_cast<unsigned>(r->month), static_cast<unsigned>(r->day), static_cast<unsigned>(r->hour),
                  static_cast<unsigned>(r->minute), static_cast<unsigned>(r->second));
    return buf;
}

std::string SubfileFields(const subfile *r) {
    // Columns whose cells are numbers are written as numbers; the date in
    // ISO 8601; the rest as the table shows them.
    std::string out;
    for (int c = 0; c < plovik::kColumns; ++c) {
        const std::string title = plovik::kColumnTitles[c];
        std::string value;
        if (title == "Date")
            value = JsonString(IsoDate(r));
        else if (title == "Lrecl")
            value = std::to_string(r->lrecl);
        else if (title == "Compressed")
            value = std::to_string(r->compressed);
        else if (title == "Uncompressed")
            value = std::to_string(r->uncompressed);
        else
            value = JsonString(plovik::Latin1ToUtf8(plovik::FormatCell(r, c)));
        out += (c ? ", " : "") + JsonString(title) + ": " + value;
    }
    return out;
}

JsonReport::~JsonReport() { out_ << (any_ ? "\n]\n" : "[]\n"); }

void JsonReport::Archive(const std::string &archive, bool ok, const std::string &error,
                         const std::vector<std::string> &subfiles) {
    out_ << (any_ ? ",\n  " : "[\n  ");
    any_ = true;
    out_ << "{\"archive\": " << JsonString(archive) << ", \"ok\": " << (ok ? "true" : "false");
    if (!error.empty())
        out_ << ", \"error\": " << JsonString(error);
    out_ << ", \"subfiles\": [";
    for (size_t i = 0; i < subfiles.size(); ++i)
        out_ << (i ? ",\n    {" : "\n    {") << subfiles[i] << '}';
    out_ << (subfiles.empty() ? "]}" : "\n  ]}");
}

}  // namespace cli
