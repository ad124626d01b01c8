// Attributes of the active subfile, deletion, retention and the dirty flag.
// Setters check the handle (a damaged archive is read-only), then the active
// subfile, then the value, then whether the field may still change; they
// change nothing when a check fails.
#include "vma_private.h"

#include <cstdlib>
#include <cstring>

// Letters, digits and the few specials a CMS file name or type may hold.
// Plain ASCII ranges: bytes of 0x80 and above never qualify, whatever the
// locale.
static bool cms_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' || c == '$' ||
           c == '+' || c == '-' || c == ':' || c == '@' || c == '_';
}

static bool cms_name(const char *s) {
    size_t n = strlen(s);
    if (n < 1 || n > 8)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!cms_char((unsigned char)s[i]))
            return false;
    return true;
}

// A capital letter other than X (X is reserved on CMS), then a digit.
static bool cms_mode(const char *s) {
    return strlen(s) == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[0] != 'X' && s[1] >= '0' && s[1] <= '9';
}

// The source may be the record's own field: memmove copes with that.
static void set_field(char *dst, const char *src) { memmove(dst, src, strlen(src) + 1); }

// Record format, record length and method describe how the stored data was
// encoded: once there is data, in the archive or in the temporary file, they
// cannot change any more.
static bool has_data(const vmi_entry *e) { return e->written || e->in_temp; }

int vma_setname(vma_archive *a, const char *fn, const char *ft, const char *fm) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    if (!a->active)
        return VMA_ENOACTIVE;
    if (fn && !cms_name(fn))
        return VMA_EFNLEN;
    if (ft && !cms_name(ft))
        return VMA_EFTLEN;
    if (fm && !cms_mode(fm))
        return VMA_EFMODE;
    subfile &r = a->active->rec;
    if (fn)
        set_field(r.fn, fn);
    if (ft)
        set_field(r.ft, ft);
    if (fm)
        set_field(r.fm, fm);
    if (fn || ft || fm)
        a->dirty = 1;
    return VMA_OK;
}

int vma_setdate(vma_archive *a, int year, unsigned int month, unsigned int day) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    if (!a->active)
        return VMA_ENOACTIVE;
    // The header holds the year as two digits and a flag for the 2000s.
    if (year < 1900 || year > 2099)
        return VMA_EYEAR;
    if (month < 1 || month > 12)
        return VMA_EMONTH;
    if (day < 1 || day > 31)
        return VMA_EDAY;
    subfile &r = a->active->rec;
    r.year = year;
    r.month = (uint8_t)month;
    r.day = (uint8_t)day;
    a->dirty = 1;
    return VMA_OK;
}

int vma_settime(vma_archive *a, unsigned int hour, unsigned int minute, unsigned int second) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    if (!a->active)
        return VMA_ENOACTIVE;
    if (hour > 23)
        return VMA_EHOUR;
    if (minute > 59)
        return VMA_EMINUTE;
    if (second > 59)
        return VMA_ESECOND;
    subfile &r = a->active->rec;
    r.hour = (uint8_t)hour;
    r.minute = (uint8_t)minute;
    r.second = (uint8_t)second;
    a->dirty = 1;
    return VMA_OK;
}

int vma_setrecfm(vma_archive *a, int recfm) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    if (!a->active)
        return VMA_ENOACTIVE;
    char c = (char)(recfm & 0xFF);
    if (c != 'F' && c != 'V')
        return VMA_ERECFM;
    if (has_data(a->active))
        return VMA_EWRITTEN;
    a->active->rec.recfm = c;
    a->dirty = 1;
    return VMA_OK;
}

int vma_setlrecl(vma_archive *a, unsigned int lrecl) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    if (!a->active)
        return VMA_ENOACTIVE;
    if (lrecl < 1 || lrecl > 65535)
        return VMA_ELRECL;
    if (has_data(a->active))
        return VMA_EWRITTEN;
    a->active->rec.lrecl = lrecl;
    a->dirty = 1;
    return VMA_OK;
}

int vma_setmethod(vma_archive *a, const char *method) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    if (!a->active)
        return VMA_ENOACTIVE;
    uint8_t flags;
    if (method && strcmp(method, "ASIS") == 0)
        flags = VMI_FLAG_ASIS;
    else if (method && strcmp(method, "LZW") == 0)
        flags = 0;
    else if (method && strcmp(method, "S2") == 0)
        flags = VMI_FLAG_S2;
    else
        return VMA_EBADARG;
    if (has_data(a->active))
        return VMA_EWRITTEN;
    vmi_entry *e = a->active;
    set_field(e->rec.method, method);
    e->rec.release = flags == VMI_FLAG_ASIS ? 1 : 0;
    e->method_flags = flags;
    a->dirty = 1;
    return VMA_OK;
}

int vma_delete(vma_archive *a) {
    if (!a)
        return VMA_EBADARG;
    if (a->damage)
        return VMA_EDAMAGED;
    vmi_entry *e = a->active;
    if (!e)
        return VMA_ENOACTIVE;
    // The stored data stays where it is; the next commit does not copy it.
    vmi_delete_entry(a, e);
    vmi_set_active(a, nullptr);
    a->dirty = 1;
    return VMA_OK;
}

int vma_retain(vma_archive *a) {
    if (!a)
        return VMA_EBADARG;
    if (a->retained)
        return VMA_ERETAINED;
    if (!a->active)
        return VMA_ENOACTIVE;
    a->saved = a->active->rec;
    a->saved_flags = a->active->method_flags;
    a->saved_dirty = a->dirty;
    a->retained = a->active;
    return VMA_OK;
}

int vma_release(vma_archive *a, int restore) {
    if (!a)
        return VMA_EBADARG;
    if (!a->active)
        return VMA_ENOACTIVE;
    if (a->retained != a->active)
        return VMA_ENOTRETAINED;
    if (restore) {
        vmi_entry *e = a->active;
        const subfile now = e->rec;
        const uint8_t now_flags = e->method_flags;
        e->rec = a->saved;
        e->method_flags = a->saved_flags;
        // What describes the stored data is never taken back: the sizes and
        // type, and, once there is data, the record format, record length
        // and method it was encoded with (only vma_add can have changed
        // them during the retention).  Restoring them would make the next
        // commit copy the wrong number of bytes or label them wrongly.
        e->rec.compressed = now.compressed;
        e->rec.uncompressed = now.uncompressed;
        e->rec.type = now.type;
        if (has_data(e)) {
            e->rec.recfm = now.recfm;
            e->rec.lrecl = now.lrecl;
            e->rec.release = now.release;
            memcpy(e->rec.method, now.method, sizeof now.method);
            e->method_flags = now_flags;
        }
        a->dirty = a->saved_dirty;
    }
    a->retained = nullptr;
    return VMA_OK;
}

int vma_isdirty(vma_archive *a, int *dirty) {
    if (!a || !dirty)
        return VMA_EBADARG;
    *dirty = a->dirty ? 1 : 0;
    return VMA_OK;
}
