// Fuzz target: a byte-exact round trip.  The input is added to a new
// archive as several subfiles, each in a way that must give back exactly
// the bytes that went in: raw in binary mode with every method and both
// record formats, and, made into host text (tab, 20-7E and A0-FF in
// non-empty lines each ending in a line feed), in text and automatic mode
// with ISO 8859-1 and with the same characters as UTF-8.  The archive is
// committed, opened again, and every subfile extracted and compared.
//
// Last, the input as it is, added with the default settings of a UTF-8
// desktop (automatic mode, UTF-8, LZW unless it grows the data) and read
// back with them: it must come back byte for byte, or the add must have
// told why not (characters stored as SUB), or which mode gives it back;
// text comes back as lines (see Lines).  The stored method is the smaller
// of LZW and ASIS.
#include "fuzz_util.h"
#include "vmarc.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace fuzz;

namespace {

struct Way {
    const char *method;
    char recfm;
    unsigned lrecl, mode, encoding;
    const std::string *host;
};

// The input as host text that comes back byte for byte: every byte outside
// the text set becomes one inside it, an empty line gets a character, and
// the text ends with a line feed.
std::string HostText(const std::string &in) {
    std::string s;
    for (unsigned char c : in) {
        if (c == '\n') {
            if (s.empty() || s.back() == '\n')
                s += 'x';
        } else if (c != '\t' && (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))) {
            c = 0x20 + c % 0x5F;
        }
        s += (char)c;
    }
    if (s.empty())
        s = "x";
    if (s.back() != '\n')
        s += '\n';
    return s;
}

std::string Utf8(const std::string &latin1) {
    std::string s;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            s += (char)c;
        } else {
            s += (char)(0xC0 | c >> 6);
            s += (char)(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// What UTF-8 text comes back as: each line ending in a line feed, carriage
// returns dropped, an empty line as one blank; no lines at all as one empty
// line.  The built-in tables store NEL (U+0085) as EBCDIC LF (25), which
// reads back as a line feed.
std::string Lines(const std::string &in) {
    std::string s, line;
    bool any = false;
    for (char c : in) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            s += (line.empty() ? " " : line) + "\n";
            line.clear();
            any = true;
            continue;
        }
        line += c;
    }
    if (!line.empty() || !any)
        s += line + "\n";
    for (size_t nel; (nel = s.find("\xC2\x85")) != std::string::npos;)
        s.replace(nel, 2, "\n");
    return s;
}

// The raw input added and read back with the defaults; see above.
void DefaultRoundTrip(const std::string &raw) {
    const std::string path = WorkFile("defaults.vmarc"), host = WorkFile("host");
    unlink(path.c_str());
    vma_archive *a = nullptr;
    subfile *rec = nullptr;
    vma_addreport report{};
    if (!WriteAll(host, raw) || vma_open(path.c_str(), &a) != VMA_OK || vma_new(a, &rec) != VMA_OK ||
        vma_setname(a, "DEFAULT", "DATA", "A1") != VMA_OK || vma_setmethod(a, "LZW") != VMA_OK ||
        vma_setencoding(a, VMA_HOST_UTF8) != VMA_OK || vma_add_flags(a, host.c_str(), VMA_ADD_SMALLER) != VMA_OK ||
        vma_lastadd(a, &report) != VMA_OK || vma_commit(a) != VMA_OK)
        Fail("adding with the defaults failed");
    vma_close(a);
    if (report.stored != VMA_TYPE_TEXT && report.stored != VMA_TYPE_BINARY)
        Fail("the add says nothing of how it stored the file");
    if (report.stored == VMA_TYPE_BINARY && report.substituted)
        Fail("binary data had characters substituted");

    a = nullptr;
    if (vma_open(path.c_str(), &a) != VMA_OK || vma_first(a, &rec) != VMA_OK || vma_setencoding(a, VMA_HOST_UTF8))
        Fail("the committed archive does not open");
    if (rec->type != report.read)
        Fail("reading takes the subfile for another type than the add said");
    // LZW only where it stores fewer bytes than ASIS (records of two length
    // bytes each, and two after the last), ASIS only where LZW grew.
    const bool asis = rec->method[0] == 'A';
    if (asis != (report.asis != 0))
        Fail("the method is not the one the add reported");
    const std::string want = report.stored == VMA_TYPE_TEXT ? Lines(raw) : raw;
    std::string automatic, chosen;
    if (vma_extract_to(a, Append, &automatic) != VMA_OK ||
        vma_setmode(a, report.stored == VMA_TYPE_TEXT ? VMA_MODE_TEXT : VMA_MODE_BINARY) != VMA_OK ||
        vma_extract_to(a, Append, &chosen) != VMA_OK)
        Fail("an extraction failed");
    vma_close(a);
    if (report.substituted)
        return;  // told: those characters are SUB now
    if (chosen != want) {
        fprintf(stderr, "stored as %s: %zu bytes back of %zu\n", report.stored == VMA_TYPE_TEXT ? "text" : "binary",
                chosen.size(), want.size());
        Fail("the mode the add names does not give the file back");
    }
    if (report.read == report.stored && automatic != want)
        Fail("automatic mode does not give the file back, and the add said nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string raw(reinterpret_cast<const char *>(data), size);
    const std::string latin1 = HostText(raw), utf8 = Utf8(latin1);
    const unsigned fixed = size ? 1 + data[0] : 80;
    std::vector<Way> ways;
    for (const char *method : {"ASIS", "LZW", "S2"}) {
        ways.push_back({method, 'V', 65535, VMA_MODE_BINARY, VMA_HOST_LATIN1, &raw});
        ways.push_back({method, 'F', fixed, VMA_MODE_BINARY, VMA_HOST_LATIN1, &raw});
    }
    for (const char *method : {"ASIS", "LZW"})
        for (unsigned mode : {VMA_MODE_TEXT, VMA_MODE_AUTO}) {
            ways.push_back({method, 'V', 65535, mode, VMA_HOST_LATIN1, &latin1});
            ways.push_back({method, 'V', 65535, mode, VMA_HOST_UTF8, &utf8});
        }

    const std::string path = WorkFile("rt.vmarc");
    unlink(path.c_str());
    vma_archive *a = nullptr;
    if (vma_open(path.c_str(), &a) != VMA_OK)
        Fail("a new archive does not open");
    for (size_t i = 0; i < ways.size(); ++i) {
        const Way &w = ways[i];
        const std::string host = WorkFile("host");
        char fn[24];
        snprintf(fn, sizeof fn, "RT%zu", i);
        uint64_t substituted = 1;
        if (!WriteAll(host, *w.host) || vma_new(a, nullptr) != VMA_OK || vma_setname(a, fn, "DATA", "A1") != VMA_OK ||
            vma_setmethod(a, w.method) != VMA_OK || vma_setrecfm(a, w.recfm) != VMA_OK ||
            vma_setlrecl(a, w.lrecl) != VMA_OK || vma_setmode(a, w.mode) != VMA_OK ||
            vma_setencoding(a, w.encoding) != VMA_OK || vma_add(a, host.c_str()) != VMA_OK ||
            vma_substitutions(a, &substituted) != VMA_OK || substituted != 0)
            Fail("adding failed");
    }
    if (vma_commit(a) != VMA_OK)
        Fail("the commit failed");
    vma_close(a);

    a = nullptr;
    if (vma_open(path.c_str(), &a) != VMA_OK)
        Fail("the committed archive does not open");
    subfile *r;
    size_t i = 0;
    for (int rc = vma_first(a, &r); rc == VMA_OK; rc = vma_next(a, &r), ++i) {
        if (i == ways.size())
            Fail("more subfiles than were added");
        std::string out;
        if (vma_setmode(a, ways[i].mode) != VMA_OK || vma_setencoding(a, ways[i].encoding) != VMA_OK ||
            vma_extract_to(a, Append, &out) != VMA_OK)
            Fail("an extraction failed");
        if (out != *ways[i].host) {
            fprintf(stderr, "subfile %zu (%s %c %u, mode %u, encoding %u): %zu bytes back of %zu\n", i,
                    ways[i].method, ways[i].recfm, ways[i].lrecl, ways[i].mode, ways[i].encoding, out.size(),
                    ways[i].host->size());
            Fail("the bytes differ");
        }
    }
    if (i != ways.size())
        Fail("fewer subfiles than were added");
    vma_close(a);
    DefaultRoundTrip(raw);
    return 0;
}
