// Translation tables from ICU UCM character-mapping files.  Only the part of
// the format that describes single-byte code pages is accepted: the header's
// <uconv_class> must be "SBCS", and every mapping line maps one code point to
// one byte.
#include "vma_private.h"

#include <cstdlib>
#include <cstring>

namespace {

struct ucm_map {
    uint32_t cp;    // Unicode code point
    uint32_t byte;  // byte value (the entry's index once mapped)
};

int cmp(const void *x, const void *y) {
    uint32_t a = static_cast<const ucm_map *>(x)->cp, b = static_cast<const ucm_map *>(y)->cp;
    return a < b ? -1 : a > b ? 1 : 0;
}

int hexval(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses hexadecimal digits at *p; returns how many there were.  The value
// saturates rather than wraps, so an over-long number stays out of range.
size_t hex(const char **p, uint32_t *value) {
    size_t n = 0;
    uint64_t v = 0;
    for (int d; (d = hexval(**p)) >= 0; ++*p, ++n)
        v = v > 0xFFFFFFFFull ? v : v * 16 + (uint64_t)d;
    *value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)v;
    return n;
}

// Reads one UCM file into map.  *subchar receives the <subchar> value, or -1.
// 0 or VMA_EUCMOPEN, VMA_EUCMSBCS, VMA_EUCMSUBCHAR, VMA_EUCMMAP.
int loaducm(const char *path, ucm_map *map, long *subchar) {
    memset(map, 0, 256 * sizeof(ucm_map));
    *subchar = -1;
    FILE *f = vmi_fopen(path, "rb");
    if (!f)
        return VMA_EUCMOPEN;

    bool class_seen = false, in_map = false, ok = false;
    int err = VMA_OK;
    char line[256];
    // A line longer than 255 characters is handled in parts, each as a line.
    while (fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        if (len && line[len - 1] == '\n')
            line[--len] = '\0';
        // A carriage return ending the line is white space: CR LF files
        // load exactly like their LF twins.
        if (len && line[len - 1] == '\r')
            line[--len] = '\0';

        char *tok[3] = {nullptr, nullptr, nullptr};
        char *save = nullptr;
        int ntok = 0;
        for (char *t = strtok_r(line, " \t\n", &save); t && ntok < 3; t = strtok_r(nullptr, " \t\n", &save))
            tok[ntok++] = t;
        if (ntok == 0 || tok[0][0] == '#')
            continue;

        if (strcmp(tok[0], "CHARMAP") == 0) {
            in_map = true;
            if (!class_seen) {
                err = VMA_EUCMSBCS;
                break;
            }
        } else if (strcmp(tok[0], "END") == 0) {
            if (tok[1] && strcmp(tok[1], "CHARMAP") == 0) {
                if (in_map)
                    ok = true;
                else
                    err = VMA_EUCMMAP;
                break;
            }
        } else if (strcmp(tok[0], "<uconv_class>") == 0) {
            if (!tok[1])
                continue;
            class_seen = true;
            if (strcmp(tok[1], "\"SBCS\"") != 0) {
                err = VMA_EUCMSBCS;
                break;
            }
        } else if (strcmp(tok[0], "<subchar>") == 0) {
            if (!tok[1])
                continue;
            if (tok[1][0] != '\\' || tok[1][1] != 'x') {
                err = VMA_EUCMSUBCHAR;
                break;
            }
            const char *p = tok[1] + 2;
            uint32_t v;
            hex(&p, &v);
            *subchar = (long)v;
        } else if (in_map) {
            const char *p = tok[0];
            uint32_t cp, byte;
            if (p[0] != '<' || p[1] != 'U' || (p += 2, hex(&p, &cp)) == 0 || *p != '>') {
                err = VMA_EUCMMAP;
                break;
            }
            if (!tok[1])
                continue;
            p = tok[1];
            // One byte only: "\x41"; a sequence such as "\x41\x42" is
            // rejected, and so is a byte value beyond the table.
            if (p[0] != '\\' || p[1] != 'x' || (p += 2, hex(&p, &byte)) == 0 || *p != '\0' || byte > 0xFF) {
                err = VMA_EUCMMAP;
                break;
            }
            if (!tok[2] || strcmp(tok[2], "|0") != 0)
                continue;  // fallbacks and substitutions are not round trips
            map[byte].cp = cp;
            map[byte].byte = byte;
        }
    }
    fclose(f);
    if (ok)
        return VMA_OK;
    return err != VMA_OK ? err : VMA_EUCMMAP;  // a bad line, or the file ended before "END CHARMAP"
}

// The byte of an entry of sorted whose code point is cp, or sub.
unsigned char lookup(const ucm_map *sorted, uint32_t cp, unsigned char sub) {
    ucm_map key = {cp, 0};
    const void *hit = bsearch(&key, sorted, 256, sizeof(ucm_map), cmp);
    return hit ? (unsigned char)static_cast<const ucm_map *>(hit)->byte : sub;
}

// The host side of the built-in pair: ISO 8859-1, whose bytes are the
// first 256 code points.  A character it lacks becomes SUB (1A), which the
// built-in table turns into EBCDIC SUB (3F).
void latin1_host(vmi_host &h) {
    for (unsigned i = 0; i < 256; ++i) {
        h.to_cp[i] = i;
        h.from_low[i] = (int16_t)i;
    }
    h.high_n = 0;
    h.sub = 0x1A;
    h.ascii_same = true;
}

// The host side from the host UCM file's map (sorted: its entries in code
// point order) and substitution byte.
void ucm_host(vmi_host &h, const ucm_map *map, const ucm_map *sorted, unsigned char sub) {
    for (unsigned i = 0; i < 256; ++i) {
        h.from_low[i] = -1;
        // An entry that maps nothing holds byte 0; only byte 0 itself can
        // map code point 0.
        h.to_cp[i] = map[i].byte == i ? map[i].cp : 0xFFFD;
    }
    h.high_n = 0;
    for (unsigned i = 0; i < 256; ++i) {
        const ucm_map &m = sorted[i];
        if (m.byte != 0 || m.cp == 0) {
            if (m.cp < 256) {
                if (h.from_low[m.cp] < 0)
                    h.from_low[m.cp] = (int16_t)m.byte;
            } else if (h.high_n == 0 || h.high_cp[h.high_n - 1] != m.cp) {
                h.high_cp[h.high_n] = m.cp;
                h.high_byte[h.high_n++] = (uint8_t)m.byte;
            }
        }
    }
    h.sub = sub;
    h.ascii_same = true;
    for (unsigned i = 0; i < 0x80; ++i)
        h.ascii_same = h.ascii_same && h.from_low[i] == (int16_t)i;
}

}  // namespace

int vmi_host_byte(const vmi_host &h, uint32_t cp) {
    if (cp < 256)
        return h.from_low[cp];
    size_t lo = 0, hi = h.high_n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (h.high_cp[mid] < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < h.high_n && h.high_cp[lo] == cp ? h.high_byte[lo] : -1;
}

int vma_setconv(vma_archive *a, const char *from_ucm, const char *to_ucm) {
    if (!a)
        return VMA_EBADARG;
    if (!from_ucm && !to_ucm) {
        memcpy(a->e2a, vmi_e2a_tab, 256);
        memcpy(a->a2e, vmi_a2e_tab, 256);
        latin1_host(a->host);
        return VMA_OK;
    }
    if (!from_ucm || !to_ucm)
        return VMA_EBADARG;

    ucm_map s[256], t[256], ss[256], ts[256];
    long sub;
    int rc = loaducm(from_ucm, s, &sub);
    if (rc == VMA_OK)
        rc = loaducm(to_ucm, t, &sub);
    if (rc != VMA_OK)
        return rc;
    unsigned char subbyte = sub < 0 ? 0xFF : (unsigned char)(sub & 0xFF);

    memcpy(ss, s, sizeof s);
    memcpy(ts, t, sizeof t);
    qsort(ss, 256, sizeof(ucm_map), cmp);
    qsort(ts, 256, sizeof(ucm_map), cmp);
    for (unsigned e = 0; e < 256; ++e)
        a->e2a[e] = lookup(ts, s[e].cp, subbyte);
    for (unsigned c = 0; c < 256; ++c)
        a->a2e[c] = lookup(ss, t[c].cp, subbyte);
    ucm_host(a->host, t, ts, subbyte);
    return VMA_OK;
}

int vma_getconv(vma_archive *a, unsigned char e2a[256]) {
    if (!a || !e2a)
        return VMA_EBADARG;
    memcpy(e2a, a->e2a, 256);
    return VMA_OK;
}
