// The archive handle: opening, closing, walking the subfile list, the active
// subfile, the conversion mode and the message texts.
#include "vma_private.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char *const etext[] = {
#define VMI_TEXT(code, text) text,
    VMI_MESSAGES(VMI_TEXT)
#undef VMI_TEXT
};
constexpr int kCodes[] = {
#define VMI_CODE(code, text) code,
    VMI_MESSAGES(VMI_CODE)
#undef VMI_CODE
};
constexpr int kCount = (int)(sizeof kCodes / sizeof *kCodes);

constexpr bool codes_in_order() {
    for (int i = 0; i < kCount; ++i)
        if (kCodes[i] != i)
            return false;
    return true;
}
static_assert(codes_in_order(), "the message list must hold every code once, in order");
static_assert(kCount == VMI_LAST_CODE + 1, "every code of vmarc.h needs its line in the message list");

}  // namespace

const char *vma_strerror(int rc) {
    if (rc < 0 || rc >= kCount)
        return "Invalid error code passed to vma_strerror()";
    return etext[rc];
}

int vma_open_each(const char *path, unsigned int flags, vma_progress_fn fn, void *ctx, vma_found_fn found,
                  void *found_ctx, vma_archive **out) {
    if (!path || !out)
        return VMA_EBADARG;
    *out = nullptr;
    vma_archive *a = static_cast<vma_archive *>(calloc(1, sizeof(vma_archive)));
    if (!a)
        return VMA_ENOMEM;
    a->path = strdup(path);
    if (!a->path) {
        free(a);
        return VMA_ENOMEM;
    }
    vma_setconv(a, nullptr, nullptr);
    a->damage_offset = a->stray_first = -1;
    a->lock_folder = -1;
    vmi_reader_drop(a->in);

    vmi_fileinfo st;
    int rc;
    a->archive = vmi_open_regular(path, &st, &rc);
    if (!a->archive) {
        if (rc == VMA_EOPENIN && errno == ENOENT) {  // nothing there: a new archive
            a->absent = 1;
            *out = a;
            return VMA_OK;
        }
        vmi_keep_errno keep;
        vma_close(a);
        return rc;
    }
    // The state read, before the scan: a change while it runs counts too.
    if ((rc = vmi_identity(fileno(a->archive), a->opened)) != VMA_OK) {
        vmi_keep_errno keep;
        vma_close(a);
        return rc;
    }
    vmi_progress p = vmi_progress_of(fn, ctx, st.size);
    a->found_fn = found;
    a->found_ctx = found_ctx;
    rc = vmi_scan(a, &p);
    a->found_fn = nullptr;
    a->found_ctx = nullptr;
    // A file with bytes but no subfile is something else: committing over
    // it would destroy it.  An empty file is an empty archive.
    if (rc == VMA_OK && !a->first && !a->damage && st.size > 0)
        rc = VMA_ENOTARCHIVE;
    // Damage is only accepted when asked for.
    if (rc == VMA_OK && a->damage && !(flags & VMA_OPEN_DAMAGED))
        rc = a->damage;
    if (rc != VMA_OK) {
        vmi_keep_errno keep;
        vma_close(a);
        return rc;
    }
    *out = a;
    return VMA_OK;
}

int vma_damage(vma_archive *a, int *code, int64_t *offset) {
    if (!a || !code || !offset)
        return VMA_EBADARG;
    *code = a->damage;
    *offset = a->damage ? a->damage_offset : -1;
    return VMA_OK;
}

int vma_stray(vma_archive *a, uint64_t *bytes, int64_t *first) {
    if (!a || !bytes || !first)
        return VMA_EBADARG;
    *bytes = a->stray;
    *first = a->stray ? a->stray_first : -1;
    return VMA_OK;
}

int vma_setencoding(vma_archive *a, unsigned int encoding) {
    if (!a || encoding > VMA_HOST_UTF8)
        return VMA_EBADARG;
    a->encoding = encoding;
    return VMA_OK;
}

int vma_setlineends(vma_archive *a, unsigned int ends) {
    if (!a || ends > VMA_LINES_CRLF)
        return VMA_EBADARG;
    a->line_ends = ends;
    return VMA_OK;
}

int vma_substitutions(vma_archive *a, uint64_t *count) {
    if (!a || !count)
        return VMA_EBADARG;
    *count = a->substituted;
    return VMA_OK;
}

int vma_open_flags(const char *path, unsigned int flags, vma_progress_fn fn, void *ctx, vma_archive **out) {
    return vma_open_each(path, flags, fn, ctx, nullptr, nullptr, out);
}

int vma_open_progress(const char *path, vma_progress_fn fn, void *ctx, vma_archive **out) {
    return vma_open_flags(path, 0, fn, ctx, out);
}

int vma_open(const char *path, vma_archive **out) { return vma_open_flags(path, 0, nullptr, nullptr, out); }

int vma_setprogress(vma_archive *a, vma_progress_fn fn, void *ctx) {
    if (!a)
        return VMA_EBADARG;
    a->progress_fn = fn;
    a->progress_ctx = fn ? ctx : nullptr;
    return VMA_OK;
}

// Whether the file at the handle's path is still the one it read (still
// none for a new archive).
bool vmi_unchanged(const vma_archive *a, const char *path, bool quick) {
    vmi_file_id now;
    const int rc = vmi_identity_at(path, now, !quick);
    if (a->absent)
        return rc == VMA_EOPENIN && errno == ENOENT;
    // A file this process may not read cannot be compared: writing it
    // fails for the reason that really holds.
    if (rc == VMA_EOPENIN && errno != ENOENT)
        return true;
    if (quick)
        now.fingerprint = a->opened.fingerprint;
    return rc == VMA_OK && vmi_same_state(now, a->opened);
}

int vma_lock(vma_archive *a, unsigned int wait_ms, int64_t *holder) {
    if (holder)
        *holder = 0;
    if (!a)
        return VMA_EBADARG;
    if (a->locked)
        return VMA_OK;
    // The file read, or, for a new archive, its folder: two that start the
    // same new archive exclude each other there.
    int fd = -1;
    if (a->archive) {
        fd = fileno(a->archive);
    } else {
        char *target = vmi_resolve(a->path);
        if (!target)
            return VMA_ENOMEM;
        fd = a->lock_folder = vmi_open_folder(target);
        free(target);
        if (fd < 0)
            return VMA_EOPENIN;
    }
    int rc = vmi_lock(fd, wait_ms, holder);
    // Whoever held it may have put a new file at the path meanwhile.
    if (rc == VMA_OK && !vmi_unchanged(a, a->path)) {
        vmi_unlock(fd);
        rc = VMA_ECHANGED;
    }
    if (rc != VMA_OK) {
        vmi_close(a->lock_folder);
        a->lock_folder = -1;
        return rc;
    }
    a->locked = 1;
    return VMA_OK;
}

void vma_close(vma_archive *a) {
    if (!a)
        return;
    // Closing the descriptors lets go of the lock.
    vmi_close(a->lock_folder);
    free(a->maker.cleaned);
    if (a->temp) {
        fclose(a->temp);
        if (a->temp_path)
            vmi_unlink(a->temp_path);
    }
    free(a->temp_path);
    if (a->archive)
        fclose(a->archive);
    for (vmi_entry *e = a->first; e;) {
        vmi_entry *next = e->next;
        free(e);
        e = next;
    }
    free(a->index);
    free(a->path);
    free(a);
}

// ---- the index of entries by address -----------------------------------------

namespace {

vmi_entry *const kGone = reinterpret_cast<vmi_entry *>(uintptr_t{1});

size_t index_slot(const vmi_entry *e, size_t cap) {
    const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (cap - 1);
}

void index_put(vmi_entry **slots, size_t cap, vmi_entry *e) {
    size_t i = index_slot(e, cap);
    while (slots[i] && slots[i] != kGone)
        i = (i + 1) & (cap - 1);
    slots[i] = e;
}

// Room for one more entry: the table is rebuilt, larger when needed, once
// entries and removal marks fill three quarters of it.  False without memory.
bool index_reserve(vma_archive *a) {
    if ((a->index_used + 1) * 4 <= a->index_cap * 3)
        return true;
    size_t live = 0;
    for (size_t i = 0; i < a->index_cap; ++i)
        if (a->index[i] && a->index[i] != kGone)
            ++live;
    size_t cap = 64;
    while ((live + 1) * 2 > cap)
        cap *= 2;
    vmi_entry **slots = static_cast<vmi_entry **>(calloc(cap, sizeof(vmi_entry *)));
    if (!slots)
        return false;
    for (size_t i = 0; i < a->index_cap; ++i)
        if (a->index[i] && a->index[i] != kGone)
            index_put(slots, cap, a->index[i]);
    free(a->index);
    a->index = slots;
    a->index_cap = cap;
    a->index_used = live;
    return true;
}

// The slot holding e, or the capacity when e is not one of the handle's.
size_t index_find(const vma_archive *a, const vmi_entry *e) {
    if (a->index_cap == 0)
        return 0;
    for (size_t i = index_slot(e, a->index_cap);; i = (i + 1) & (a->index_cap - 1)) {
        if (!a->index[i])
            return a->index_cap;
        if (a->index[i] == e)
            return i;
    }
}

}  // namespace

void vmi_set_active(vma_archive *a, vmi_entry *e) {
    a->active = e;
    a->retained = nullptr;
}

vmi_entry *vmi_append_entry(vma_archive *a) {
    if (!index_reserve(a))
        return nullptr;
    vmi_entry *e = static_cast<vmi_entry *>(calloc(1, sizeof(vmi_entry)));
    if (!e)
        return nullptr;
    index_put(a->index, a->index_cap, e);
    ++a->index_used;
    subfile &r = e->rec;
    r.version = 1;
    r.release = 0;
    strcpy(r.method, "ASIS");
    strcpy(r.fn, "TEMPNAME");
    strcpy(r.ft, "$DEFAULT");
    strcpy(r.fm, "A1");
    r.lrecl = 65535;
    r.year = 1900;
    r.month = 1;
    r.day = 1;
    r.recfm = 'V';
    e->method_flags = VMI_FLAG_ASIS;
    e->prev = a->last;
    if (a->last)
        a->last->next = e;
    else
        a->first = e;
    a->last = e;
    return e;
}

void vmi_delete_entry(vma_archive *a, vmi_entry *e) {
    if (e->prev)
        e->prev->next = e->next;
    else
        a->first = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        a->last = e->prev;
    if (a->active == e)
        vmi_set_active(a, nullptr);
    const size_t slot = index_find(a, e);
    if (slot < a->index_cap)
        a->index[slot] = kGone;
    free(e);
}

int vma_first(vma_archive *a, subfile **rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    vmi_set_active(a, a->first);
    if (!a->first)
        return VMA_ENOMORE;
    *rec = &a->first->rec;
    return VMA_OK;
}

int vma_next(vma_archive *a, subfile **rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    if (!a->active)
        return VMA_ENOACTIVE;
    vmi_set_active(a, a->active->next);
    if (!a->active)
        return VMA_ENOMORE;
    *rec = &a->active->rec;
    return VMA_OK;
}

int vma_getactive(vma_archive *a, subfile **rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    if (!a->active)
        return VMA_ENOACTIVE;
    *rec = &a->active->rec;
    return VMA_OK;
}

int vma_setactive(vma_archive *a, subfile *rec) {
    if (!a || !rec)
        return VMA_EBADARG;
    // The record's entry is only computed, never read, until the index has
    // confirmed that it is one of this handle's.
    const uintptr_t entry = reinterpret_cast<uintptr_t>(rec) - offsetof(vmi_entry, rec);
    const size_t slot = index_find(a, reinterpret_cast<const vmi_entry *>(entry));
    if (slot >= a->index_cap)
        return VMA_ENOTFOUND;
    vmi_set_active(a, a->index[slot]);
    return VMA_OK;
}

int vma_setmode(vma_archive *a, unsigned int mode) {
    if (!a)
        return VMA_EBADARG;
    if (mode > 3)
        return VMA_EBADARG;
    a->mode = mode;
    return VMA_OK;
}
