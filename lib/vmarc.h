/*
 * vmarc.h -- the Plovik archive library: read, decode, extract, create and
 * rewrite VMARC archives (the archive files of IBM VM/CMS).
 *
 * Usage
 *   vma_open      open an archive (or start a new one when no file exists)
 *   vma_open_flags                ... also a damaged one, read-only
 *   vma_damage, vma_stray         what the scan found besides subfiles
 *   vma_first / vma_next          walk the subfiles, collecting record pointers
 *   vma_setactive + operation     vma_extract, vma_extract_to, the setters,
 *                                 vma_delete
 *   vma_new + setters + vma_add   create a subfile from a host file
 *   vma_hostfile_new + _begin, _write, _end
 *                 make host files of bytes decoded elsewhere (vma_extract_to),
 *                 on another thread than the handle's
 *   vma_lock      become the archive's one writer (before changing it)
 *   vma_commit    write the archive file
 *   vma_close     release everything (uncommitted changes are discarded)
 *
 * Conventions
 *   Every function takes the handle first (vma_open hands it out) and returns
 *   an int return code, VMA_OK (0) for success; results come back through
 *   out-parameters.  A null handle always gives VMA_EBADARG and touches
 *   nothing.  Setters validate every value and change nothing when a check
 *   fails.  Nothing here prints, exits, throws or keeps global mutable state;
 *   one handle is used by one thread at a time, different handles are
 *   independent.
 *
 *   Paths are NUL-terminated byte strings in the system's encoding.  Subfile
 *   names in the records are ISO 8859-1.
 *
 *   Files the library writes (the archive, extracted files, its temporary
 *   file) are written without a name where the system allows (Linux
 *   O_TMPFILE), elsewhere under a short hidden name (".plovik-tmp-" and six
 *   characters) in their folder, and get their name only once complete: a
 *   process that dies part-way leaves no file behind (with a hidden name: at
 *   most that file, which the library removes when it next makes a file in
 *   that folder: its maker holds a lock on it while it lives, and one whose
 *   lock is free and that was not written for a minute is stale).
 *
 *   One writer at a time: vma_lock makes a handle the archive's only writer
 *   until it is closed, and vma_commit takes the same lock for its own
 *   duration when the handle does not hold it.  A commit also checks that
 *   the file at the path is still the one the handle opened (VMA_ECHANGED),
 *   so that nothing another program wrote meanwhile is undone.  Readers take
 *   no lock: they read the old or the new file, never a half-written one.
 *
 *   Most operations work on the "active subfile", the handle's cursor:
 *   vma_first, vma_next, vma_setactive and vma_new set it; vma_next past the
 *   end and vma_delete clear it.  Record pointers stay valid until their
 *   subfile is deleted or the handle is closed; a commit keeps them.
 *
 *   Long operations (opening, extracting, adding, committing) report their
 *   progress to a callback and can be cancelled from it: see
 *   vma_setprogress and vma_open_progress.
 */
#ifndef PLOVIK_VMARC_H
#define PLOVIK_VMARC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Return codes.  vma_strerror() turns each into its message text.
 * ------------------------------------------------------------------------- */
enum {
    VMA_OK = 0,            /* "No error" */
    VMA_EREAD = 1,         /* "read error" */
    VMA_EWRITE = 2,        /* "write error" */
    VMA_EOVERFLOW = 3,     /* "Internal error - output buffer overflow" */
    VMA_ENOACTIVE = 4,     /* "caller error - no active subfile" */
    VMA_EOPENIN = 5,       /* "failed to open input file" */
    VMA_EOPENOUT = 6,      /* "failed to open output file" */
    VMA_EOPENTMP = 7,      /* "failed to open temp file" */
    VMA_ENOMEM = 8,        /* "not enough memory" */
    VMA_ESEEK = 9,         /* "repositioning within input file failed" */
    VMA_EBADARG = 10,      /* "caller error - bad argument passed to library function" */
    VMA_ENOMORE = 11,      /* "no more entries" */
    VMA_ENOTFOUND = 12,    /* "subfile not found" */
    VMA_ESHORT = 13,       /* "additional bytes expected, possibly corrupt input file" */
    VMA_EUCMOPEN = 14,     /* "unable to open UCM" */
    VMA_EUCMSBCS = 15,     /* "only single byte character sets are supported" */
    VMA_EUCMSUBCHAR = 16,  /* "UCM subchar is invalid" */
    VMA_EUCMMAP = 17,      /* "missing or bad character map in UCM" */
    VMA_ELRECLZOS = 18,    /* "record length too large for z/OS and kin" */
    VMA_EASCII = 19,       /* "input file appears to be in ASCII format" */
    VMA_EBADDATA = 20,     /* "invalid compressed input data" */
    VMA_EFNLEN = 21,       /* "file name limited to 8 characters" */
    VMA_EFTLEN = 22,       /* "file type limited to 8 characters" */
    VMA_EFMODE = 23,       /* "file mode limited to 1 alpha and 1 numeric character" */
    VMA_EYEAR = 24,        /* "year must be greater than or equal to 1900" */
    VMA_EMONTH = 25,       /* "month must be within 1-12" */
    VMA_EDAY = 26,         /* "day must be within 1-31" */
    VMA_EHOUR = 27,        /* "hour must be within 0-23" */
    VMA_EMINUTE = 28,      /* "minutes must be within 0-59" */
    VMA_ESECOND = 29,      /* "seconds must be within 0-59" */
    VMA_EWRITTEN = 30,     /* "field not modifiable once written to archive" */
    VMA_ERECFM = 31,       /* "record format must be F or V" */
    VMA_ELRECL = 32,       /* "record length must be 1 to 65535" */
    VMA_ENONAME = 33,      /* "filename pointer is NULL" */
    VMA_ERETAINED = 34,    /* "subfile already retained" */
    VMA_ENOTRETAINED = 35, /* "subfile not previously retained" */
    VMA_ERENAME = 36,      /* "rename failed...manual rename required" */
    /* 37 has an empty text and is never returned. */
    VMA_ECANCEL = 38,      /* "cancelled" */
    VMA_ENOTARCHIVE = 39,  /* "not a VMARC archive" */
    VMA_EDAMAGED = 40,     /* "archive is damaged and open read-only" */
    VMA_EREADONLY = 41,    /* "archive file is read-only" */
    VMA_EEXIST = 42,       /* "output file already exists" */
    VMA_ENOTREG = 43,      /* "not a regular file" */
    VMA_ESELF = 44,        /* "output file is the archive itself" */
    VMA_ENOSPACE = 45,     /* "not enough free space" */
    VMA_ELOCKED = 46,      /* "archive is being changed by another process" */
    VMA_ECHANGED = 47,     /* "archive file changed on disk since it was opened" */
    VMA_ELINKED = 48,      /* "archive file has other names (hard links)" */
    VMA_ELONGLINE = 49     /* "text line longer than the fixed record length" */
};

/* System reasons.  When a call fails with VMA_EOPENIN, VMA_EOPENOUT,
 * VMA_EOPENTMP, VMA_EREAD, VMA_EWRITE, VMA_ESEEK, VMA_ERENAME or
 * VMA_EUCMOPEN, errno holds the reason the system gave for the failing
 * system call (strerror(errno) words it); after other codes errno means
 * nothing. */

/* Host text encodings (vma_setencoding). */
enum {
    VMA_HOST_LATIN1 = 0,  /* one byte per character: ISO 8859-1, or the host
                             UCM file's code page */
    VMA_HOST_UTF8 = 1     /* the same characters written as UTF-8 */
};

/* Line ends of extracted text (vma_setlineends). */
enum {
    VMA_LINES_LF = 0,   /* LF, as Unix systems end lines (the default) */
    VMA_LINES_CRLF = 1  /* CR LF, as Windows does */
};

/* Flags of vma_extract_file. */
enum {
    VMA_EXTRACT_REPLACE = 1  /* replace a file (or symbolic link) at the path */
};

/* Conversion modes (vma_setmode).  3 is accepted and behaves like BINARY,
 * both when extracting and when adding. */
enum {
    VMA_MODE_AUTO = 0,   /* text or binary by the subfile's content type */
    VMA_MODE_TEXT = 1,   /* EBCDIC text <-> ISO 8859-1 lines */
    VMA_MODE_BINARY = 2  /* bytes as stored */
};

/* Content types (subfile.type). */
enum {
    VMA_TYPE_UNKNOWN = 0,
    VMA_TYPE_TEXT = 1,
    VMA_TYPE_BINARY = 2
};

/* The archive handle; its layout is private. */
typedef struct vma_archive vma_archive;

/* The public attribute record of one subfile.  Read its fields directly;
 * change them only through the setters. */
typedef struct subfile {
    uint8_t version;      /* header version; 1 */
    uint8_t release;      /* header release, 0 to 2 */
    char method[5];       /* "ASIS", "LZW" or "S2" */
    char fn[9];           /* CMS file name, up to 8 characters */
    char ft[9];           /* CMS file type, up to 8 characters */
    char fm[3];           /* CMS file mode: a letter and a digit */
    uint32_t lrecl;       /* record length */
    int32_t year;         /* full year, e.g. 1998 */
    uint8_t month;        /* 1 to 12 */
    uint8_t day;          /* 1 to 31 */
    uint8_t hour;         /* 0 to 23 */
    uint8_t minute;       /* 0 to 59 */
    uint8_t second;       /* 0 to 59 */
    char recfm;           /* 'F' (fixed) or 'V' (variable) */
    int64_t compressed;   /* bytes of stored data */
    int64_t uncompressed; /* bytes of the records' data (record ends not
                             counted): what the scan finds, the same
                             however the subfile is extracted; for an
                             added subfile the bytes it stored */
    uint8_t type;         /* VMA_TYPE_UNKNOWN, _TEXT or _BINARY */
} subfile;

/* ---------------------------------------------------------------------------
 * Progress and cancelling
 * ------------------------------------------------------------------------- */

/* A progress callback: done of total bytes of the work at hand are through.
 * It is called at most about once per 64 KiB of work (never per byte), with
 * done rising and never above total; work shorter than that may get no call.
 * A non-zero return cancels the operation, which then returns VMA_ECANCEL and
 * leaves everything as after any other failure of that call. */
typedef int (*vma_progress_fn)(void *ctx, uint64_t done, uint64_t total);

/* A write callback: receives the next len bytes of decoded output (len > 0).
 * A non-zero return stops the decoding: the call returns VMA_ECANCEL. */
typedef int (*vma_write_fn)(void *ctx, const void *data, size_t len);

/* vma_setprogress: report the progress of vma_extract, vma_extract_to,
 * vma_add and vma_commit on this handle to fn with ctx (fn null: no
 * reports).  The work is measured in bytes: stored data decoded (extracting),
 * host file bytes read (adding), archive bytes written (committing).
 * VMA_OK; VMA_EBADARG null handle. */
int vma_setprogress(vma_archive *a, vma_progress_fn fn, void *ctx);

/* ---------------------------------------------------------------------------
 * Opening, walking, closing
 * ------------------------------------------------------------------------- */

/* vma_open: open the archive at path and scan it, decoding every subfile
 * once to learn its sizes and content type.  *out receives the handle, or
 * null on failure.
 * When no file exists at path, or the file is empty, the call succeeds with
 * an empty archive: this is how a new archive is started, and vma_commit
 * creates (or fills) the file.  A file with bytes in which no subfile is
 * found is not an archive (VMA_ENOTARCHIVE), so nothing is ever committed
 * over it.
 * A damaged archive (a subfile whose data cannot be decoded, or a header cut
 * off by the end of the file) fails with VMA_EBADDATA or VMA_ESHORT; see
 * vma_open_flags to open it read-only.
 * VMA_OK; VMA_EBADARG null path or out; VMA_ENOMEM; VMA_EOPENIN the file
 * exists but cannot be opened; VMA_ENOTREG it is not a regular file;
 * VMA_EREAD; VMA_EASCII the archive was translated to ASCII in transfer;
 * VMA_ENOTARCHIVE; VMA_ESEEK; VMA_EBADDATA or VMA_ESHORT damaged. */
int vma_open(const char *path, vma_archive **out);

/* vma_open_progress: vma_open reporting the archive bytes scanned to fn
 * (fn null: exactly vma_open).  The handle keeps no progress callback (see
 * vma_setprogress).  The codes of vma_open, and VMA_ECANCEL when fn
 * cancelled (*out is then null). */
int vma_open_progress(const char *path, vma_progress_fn fn, void *ctx, vma_archive **out);

/* Flags of vma_open_flags. */
enum {
    VMA_OPEN_DAMAGED = 1  /* open a damaged archive read-only */
};

/* vma_open_flags: vma_open_progress with flags.  With VMA_OPEN_DAMAGED a
 * damaged archive opens read-only with the subfiles before the damage:
 * vma_damage tells where it starts, the subfiles extract, and every call
 * that would change the archive returns VMA_EDAMAGED.  The codes of
 * vma_open_progress. */
int vma_open_flags(const char *path, unsigned int flags, vma_progress_fn fn, void *ctx, vma_archive **out);

/* A subfile callback of vma_open_each: called by the scan with each subfile
 * as soon as its header is read, before the scan reads its data, the
 * subfile active on the handle a and its content type known.  The callback
 * may set the handle's tables, mode, encoding and line ends and extract the
 * subfile (vma_extract_file, vma_extract, vma_extract_to, once): that
 * decoding also tells the scan where the data ends, so a whole archive is
 * extracted decoding each subfile once.  The sizes in *rec are 0 until the
 * subfile is decoded (vma_extractsize too).  It calls nothing else on a.  A
 * failed extraction is no failure of the scan, which decodes the subfile
 * itself then: one found damaged is not kept.  A non-zero return stops the
 * open, which fails with VMA_ECANCEL. */
typedef int (*vma_found_fn)(void *ctx, vma_archive *a, subfile *rec);

/* vma_open_each: vma_open_flags calling found (with found_ctx) for each
 * subfile the scan finds, in archive order (found null: exactly
 * vma_open_flags).  The codes of vma_open_flags. */
int vma_open_each(const char *path, unsigned int flags, vma_progress_fn fn, void *ctx, vma_found_fn found,
                  void *found_ctx, vma_archive **out);

/* vma_damage: *code = VMA_OK when the archive was read whole, else the
 * code of the failure that ended the scan (VMA_EBADDATA or VMA_ESHORT), the
 * archive read-only; *offset = the archive offset where the damaged
 * subfile's header starts (the valid part ends there), -1 when undamaged.
 * VMA_OK; VMA_EBADARG null argument. */
int vma_damage(vma_archive *a, int *code, int64_t *offset);

/* vma_stray: *bytes = the archive's bytes outside every subfile that are
 * not padding (zeros or EBCDIC blanks between subfiles), such as a subfile
 * whose header the scan rejects; *first = the offset of the first of them,
 * -1 when there are none.  A commit does not keep them (afterwards both
 * say none); the scan stops counting at damage.
 * VMA_OK; VMA_EBADARG null argument. */
int vma_stray(vma_archive *a, uint64_t *bytes, int64_t *first);

/* vma_lock: make this handle the archive's one writer: an advisory lock
 * on the archive file (on its folder while no file is at the path), held
 * until vma_close and carried over to the new file by each commit.  Another
 * handle that holds it is waited for up to wait_ms milliseconds.  With the
 * lock taken, the file at the path must still be the one this handle read
 * (the same file, size, modification time and fingerprint; still none for
 * a new archive): otherwise the lock is given up again and the archive is to
 * be opened anew.  Readers never need it.  A file system without locks makes
 * it a no-op (the check at commit remains).
 * VMA_OK (also when already held); VMA_EBADARG null handle; VMA_ELOCKED
 * another handle, in this process or another, holds it: *holder (if holder
 * is not null) receives that process's id, 0 when unknown; VMA_ECHANGED the
 * file at the path changed since the handle read it; VMA_EOPENIN the folder
 * of a new archive cannot be opened. */
int vma_lock(vma_archive *a, unsigned int wait_ms, int64_t *holder);

/* vma_close: discard uncommitted changes (the temporary file is removed) and
 * release the handle.  A null handle is ignored. */
void vma_close(vma_archive *a);

/* vma_first / vma_next: make the first / following subfile active and point
 * *rec at its record.  VMA_OK; VMA_ENOMORE no (more) subfiles (the active
 * subfile becomes none); VMA_ENOACTIVE (vma_next) no active subfile;
 * VMA_EBADARG null handle or null rec.  Both end a retention. */
int vma_first(vma_archive *a, subfile **rec);
int vma_next(vma_archive *a, subfile **rec);

/* vma_getactive: *rec = the active subfile's record.  VMA_OK; VMA_ENOACTIVE
 * none; VMA_EBADARG null handle or rec. */
int vma_getactive(vma_archive *a, subfile **rec);

/* vma_setactive: make the subfile whose record is at rec active (ends a
 * retention).  VMA_OK; VMA_ENOTFOUND not one of this handle's records (the
 * active subfile is unchanged); VMA_EBADARG null handle or rec. */
int vma_setactive(vma_archive *a, subfile *rec);

/* vma_setmode: conversion mode for vma_extract, vma_extract_to and vma_add,
 * 0 to 3.  VMA_OK; VMA_EBADARG null handle or mode above 3 (mode
 * unchanged). */
int vma_setmode(vma_archive *a, unsigned int mode);

/* vma_strerror: the message text of a return code; codes without one give
 * "Invalid error code passed to vma_strerror()".  Never fails. */
const char *vma_strerror(int rc);

/* ---------------------------------------------------------------------------
 * Extraction
 * ------------------------------------------------------------------------- */

/* vma_extract_file: write the active subfile to a new host file at path,
 * dated with the subfile's date and time (local time).  The file is named
 * path only once it is complete; until then whatever is at path stays as it
 * was, and a failure leaves nothing.  What is at path is never written
 * through: with VMA_EXTRACT_REPLACE in flags a regular file or symbolic link
 * there is replaced (the link itself, never its target; a file with other
 * hard links keeps its content under them), without it such a file or link
 * gives VMA_EEXIST.  The free space on the file system is checked first.
 * Text (mode 1, or mode 0 with a text subfile): EBCDIC is translated through
 * the handle's table, one LF-terminated line per V record; F records are
 * separated by LF with none after the last (CR LF in place of every LF with
 * VMA_LINES_CRLF, vma_setlineends); with VMA_HOST_UTF8 each
 * character is written as UTF-8.  Binary (modes 2 and 3, or mode 0 with a
 * binary subfile): the data bytes as stored.  In mode 0 a subfile of
 * unknown type first gets a short detection pass.
 * VMA_OK; VMA_EBADARG null handle or path, or the subfile has no complete
 * data (made by vma_new and never added, or its vma_add failed);
 * VMA_ENOACTIVE; VMA_EEXIST; VMA_ENOTREG a FIFO, device or socket is at
 * path; VMA_ESELF path is the archive file itself; VMA_EOPENOUT the file
 * cannot be created or named (its folder missing or not writable, a folder
 * at path);
 * VMA_ENOSPACE the file system has less room than vma_extractsize tells;
 * VMA_ESEEK; VMA_EREAD; VMA_EWRITE; VMA_EOVERFLOW a record longer than the
 * record length allows; VMA_ESHORT or VMA_EBADDATA corrupt data;
 * VMA_ECANCEL the progress callback cancelled. */
int vma_extract_file(vma_archive *a, const char *path, unsigned int flags);

/* vma_extract: vma_extract_file with VMA_EXTRACT_REPLACE. */
int vma_extract(vma_archive *a, const char *path);

/* vma_extract_to: decode the active subfile exactly as vma_extract would
 * write it (the same choice of text or binary, the same bytes) and hand the
 * bytes to fn in pieces, in order, instead of writing a host file.
 * The codes of vma_extract without those of the host file (VMA_EOPENOUT,
 * VMA_EWRITE); VMA_EBADARG also for a null fn; VMA_ECANCEL fn or the
 * progress callback stopped the decoding. */
int vma_extract_to(vma_archive *a, vma_write_fn fn, void *ctx);

/* vma_extractsize: *bytes = the bytes vma_extract would write for the
 * active subfile in the handle's mode: exact for ISO 8859-1 text and for
 * binary, at least that for UTF-8 text (characters above 7F take more than
 * one byte); for a subfile added since the archive was read, the size of the
 * host file it came from.  VMA_OK; VMA_ENOACTIVE; VMA_EBADARG null
 * argument. */
int vma_extractsize(vma_archive *a, uint64_t *bytes);

/* A maker of host files by the rules of vma_extract_file for bytes decoded
 * elsewhere (vma_extract_to): one thread decodes on the handle while
 * another makes the files.  It copies what it needs of the handle when it is
 * made and never uses the handle afterwards (the handle may be closed
 * first); one maker is used by one thread at a time.  Its layout is
 * private. */
typedef struct vma_hostfile vma_hostfile;

/* vma_hostfile_new: *out = a maker of host files for the archive of a
 * (never replacing the archive file).  VMA_OK; VMA_EBADARG null argument;
 * VMA_ENOMEM. */
int vma_hostfile_new(vma_archive *a, vma_hostfile **out);

/* vma_hostfile_begin: check what is at path and start a new file for it
 * without a name, as vma_extract_file does with the same flags (the free
 * space is not checked: the size is not known).  VMA_OK; VMA_EBADARG null
 * argument or a file already begun; VMA_EEXIST; VMA_ENOTREG; VMA_ESELF;
 * VMA_EOPENOUT; VMA_ENOMEM. */
int vma_hostfile_begin(vma_hostfile *f, const char *path, unsigned int flags);

/* vma_hostfile_write: append len bytes to the file begun.  VMA_OK;
 * VMA_EBADARG no file begun or null data; VMA_EWRITE. */
int vma_hostfile_write(vma_hostfile *f, const void *data, size_t len);

/* vma_hostfile_end: with rec, date the file begun with rec's date and time
 * (local time) and name it its path, as vma_extract_file does; with rec
 * null, drop it.  Either way nothing is begun afterwards, and a failure
 * leaves no file.  VMA_OK; VMA_EBADARG no file begun; VMA_EEXIST (without
 * VMA_EXTRACT_REPLACE something took the path meanwhile); VMA_EOPENOUT the
 * file cannot be named; VMA_ENOMEM. */
int vma_hostfile_end(vma_hostfile *f, const subfile *rec);

/* vma_hostfile_free: drop a file begun and release the maker.  A null maker
 * is ignored. */
void vma_hostfile_free(vma_hostfile *f);

/* ---------------------------------------------------------------------------
 * Character conversion
 * ------------------------------------------------------------------------- */

/* vma_setconv: replace the handle's translation pair by one built from two
 * single-byte ICU UCM files: from_ucm describes the archive's EBCDIC code
 * page, to_ucm the host code page.  Two nulls restore the built-in pair
 * (IBM-1047 against ISO 8859-1).  Lines may end in LF or CR LF.  Subfile
 * header fields always use the built-in pair.
 * VMA_OK; VMA_EBADARG null handle or exactly one path null; VMA_EUCMOPEN a
 * file cannot be opened; VMA_EUCMSBCS not a single-byte ("SBCS") file;
 * VMA_EUCMSUBCHAR bad <subchar>; VMA_EUCMMAP missing or bad character map (a
 * mapping line naming a byte above FF too).  On failure both tables stay as
 * they were. */
int vma_setconv(vma_archive *a, const char *from_ucm, const char *to_ucm);

/* vma_getconv: e2a[e] = the host code page byte that text translation makes
 * of the EBCDIC byte e (as vma_setconv set it up), for showing data.
 * VMA_OK; VMA_EBADARG null argument. */
int vma_getconv(vma_archive *a, unsigned char e2a[256]);

/* vma_setencoding: how host text is written by vma_extract and read by
 * vma_add: VMA_HOST_LATIN1 (the default) one byte per character of the host
 * code page; VMA_HOST_UTF8 the same characters as UTF-8.  Adding UTF-8 text,
 * a character the host code page lacks, and a byte that is not valid UTF-8,
 * become the substitution character (SUB, or the host UCM file's
 * <subchar>); vma_substitutions counts them.
 * VMA_OK; VMA_EBADARG null handle or another value. */
int vma_setencoding(vma_archive *a, unsigned int encoding);

/* vma_setlineends: how extracted text ends its lines: VMA_LINES_LF (the
 * default) or VMA_LINES_CRLF (a CR before every LF).  vma_add accepts both
 * whatever the setting.  VMA_OK; VMA_EBADARG null handle or another
 * value. */
int vma_setlineends(vma_archive *a, unsigned int ends);

/* vma_substitutions: *count = the characters substituted by the last
 * vma_add, vma_extract or vma_extract_to (UTF-8 host text only; 0
 * otherwise).  VMA_OK; VMA_EBADARG null argument. */
int vma_substitutions(vma_archive *a, uint64_t *count);

/* ---------------------------------------------------------------------------
 * Creating subfiles
 * ------------------------------------------------------------------------- */

/* vma_new: append a subfile with default attributes (TEMPNAME $DEFAULT A1,
 * 1900-01-01 00:00:00, V, 65535, "ASIS") and make it active; *rec (if rec is
 * not null) points at its record.  VMA_OK; VMA_ENOMEM; VMA_EBADARG null
 * handle; VMA_EDAMAGED. */
int vma_new(vma_archive *a, subfile **rec);

/* vma_add: read the host file at path into the active subfile, encoded with
 * its method, record format and record length and the handle's conversion
 * mode and host encoding (mode 0 decides text or binary from the first 1024
 * bytes: text when each is a tab, line feed, carriage return, 20-7F or A0-FF,
 * with UTF-8 host text 20-7F or part of valid UTF-8; mode 3 is binary).
 * Text is translated to EBCDIC: with record format V one record per line
 * (CR dropped, an empty line becomes one blank); with F one record per line
 * too, filled with blanks to the record length (CR dropped), as CMS keeps a
 * fixed-length file (ASIS and LZW store the same content).  Binary bytes are stored unchanged.  With V
 * the record length becomes that of the longest line (text) or, for LZW
 * binary, of the whole file, stored as one record.
 * The data waits in a temporary file beside the archive (the file a
 * symbolic link names) until vma_commit.
 * A subfile whose method is "S2" is stored as "LZW".  The record's type
 * becomes the one reading in mode 0 finds in the stored data, as after the
 * archive is read again; vma_lastadd tells how the file was stored.
 * VMA_OK; VMA_EBADARG null handle or the subfile already has data;
 * VMA_EDAMAGED; VMA_ENOACTIVE; VMA_ENONAME null path; VMA_EOPENIN the host
 * file cannot be opened; VMA_ENOTREG it is not a regular file; VMA_EREAD;
 * VMA_EWRITE on the temporary
 * file; VMA_EOPENTMP the temporary file cannot be created; VMA_ENOMEM;
 * VMA_ELRECLZOS an ASIS V text line longer than the record length, or a
 * record too long for the header's 32-bit record length; VMA_ELONGLINE an
 * F text line longer than the record length (nothing is cut: the caller
 * chooses V or a longer record); VMA_ECANCEL the progress callback
 * cancelled.
 * After a failure while encoding the subfile keeps its partial data and
 * cannot be added to again: delete it (vma_commit writes a subfile without
 * complete data as an empty subfile). */
int vma_add(vma_archive *a, const char *path);

/* Flags of vma_add_flags. */
enum {
    VMA_ADD_SMALLER = 1  /* method LZW: data that LZW stores in more bytes than
                            ASIS would is stored ASIS (the method becomes
                            "ASIS"), as for a method nobody chose */
};

/* vma_add_flags: vma_add with flags.  The codes of vma_add. */
int vma_add_flags(vma_archive *a, const char *path, unsigned int flags);

/* What the last successful vma_add did (vma_lastadd). */
typedef struct vma_addreport {
    uint8_t stored;       /* VMA_TYPE_TEXT: the host file was translated to
                             EBCDIC; VMA_TYPE_BINARY: its bytes as they are */
    uint8_t read;         /* how reading in mode 0 (auto) takes the stored
                             data, by the same test as an archive read from a
                             file: the subfile's type.  When it differs from
                             stored, only mode `stored` gives the file back */
    uint8_t asis;         /* 1: LZW would have grown the data, stored ASIS */
    uint64_t substituted; /* characters stored as the substitution character */
    /* Text comes back as lines each ending in a line feed: */
    uint64_t crs;         /* carriage returns dropped */
    uint64_t blanks;      /* empty lines stored as one blank each (V) */
    uint8_t unended;      /* 1: the last line had no line end, or there was
                             no line at all (V): text extraction adds one */
    uint64_t padded;      /* lines filled with blanks to the record length (F) */
} vma_addreport;

/* vma_lastadd: *report = what the last successful vma_add or vma_add_flags
 * on this handle did (all zero after a failed one or before any).  VMA_OK;
 * VMA_EBADARG null argument. */
int vma_lastadd(vma_archive *a, vma_addreport *report);

/* vma_helper: *out = a new handle without subfiles that adds host files as a
 * does (a's tables, mode, host encoding and line ends; its flags are the
 * caller's), its temporary file in a's folder: host files can be encoded on
 * other threads, one helper per thread at a time, and vma_adopt moves them
 * into a.  It is never committed; vma_close releases it.
 * VMA_OK; VMA_EBADARG null argument; VMA_ENOMEM. */
int vma_helper(vma_archive *a, vma_archive **out);

/* vma_sharetables: a encodes LZW with the tables of with (null: its own
 * again), which must stay open meanwhile.  The codes never depend on what a
 * table held before, so helpers used in turn by one thread can share one
 * set, megabytes that then stay in that processor's cache; handles that
 * share tables must never add at the same time.
 * VMA_OK; VMA_EBADARG null a, or a == with. */
int vma_sharetables(vma_archive *a, vma_archive *with);

/* vma_adopt: append to a, as a new subfile and the active one, the subfile
 * rec of the helper from that vma_add made there: its record, its stored
 * data (copied into a's temporary file) and report (null: zeros) as what
 * vma_lastadd tells.  a's archive comes out byte for byte as if vma_add had
 * added the file to a itself.  rec is deleted from from.  Neither handle
 * may be in use on another thread meanwhile.
 * VMA_OK; VMA_EBADARG null argument, a == from, or rec has no complete
 * added data; VMA_EDAMAGED; VMA_EOPENTMP; VMA_ENOMEM; VMA_EREAD; VMA_EWRITE
 * (a is then as before). */
int vma_adopt(vma_archive *a, vma_archive *from, subfile *rec, const vma_addreport *report);

/* ---------------------------------------------------------------------------
 * Attributes, deletion, retention
 * Each setter works on the active subfile (VMA_ENOACTIVE when there is none),
 * checks its values first and changes nothing on failure; success sets the
 * dirty flag.  VMA_EBADARG for a null handle; VMA_EDAMAGED for a damaged
 * archive.
 * ------------------------------------------------------------------------- */

/* vma_setname: change the given fields (each may be null).  Names and types
 * are 1 to 8 of A-Z a-z 0-9 # $ + - : @ _ ; the mode is a capital letter
 * other than X followed by a digit.  VMA_OK; VMA_EFNLEN bad name;
 * VMA_EFTLEN bad type; VMA_EFMODE bad mode (checked in that order). */
int vma_setname(vma_archive *a, const char *fn, const char *ft, const char *fm);

/* vma_setdate: VMA_OK; VMA_EYEAR year before 1900 or after 2099 (the header
 * cannot hold later years); VMA_EMONTH month not 1-12; VMA_EDAY day not
 * 1-31.  Years 1900 to 1959 are accepted but the header writes them as two
 * digits, which read back as 2000 to 2059. */
int vma_setdate(vma_archive *a, int year, unsigned int month, unsigned int day);

/* vma_settime: VMA_OK; VMA_EHOUR; VMA_EMINUTE; VMA_ESECOND. */
int vma_settime(vma_archive *a, unsigned int hour, unsigned int minute, unsigned int second);

/* vma_setrecfm: 'F' or 'V' (low 8 bits).  VMA_OK; VMA_ERECFM other value;
 * VMA_EWRITTEN the subfile already has data (in the archive or in the
 * temporary file). */
int vma_setrecfm(vma_archive *a, int recfm);

/* vma_setlrecl: 1 to 65535.  VMA_OK; VMA_ELRECL out of range; VMA_EWRITTEN
 * the subfile has data. */
int vma_setlrecl(vma_archive *a, unsigned int lrecl);

/* vma_setmethod: exactly "ASIS", "LZW" or "S2".  VMA_OK; VMA_EBADARG other
 * value or null; VMA_EWRITTEN the subfile has data. */
int vma_setmethod(vma_archive *a, const char *method);

/* vma_delete: remove the active subfile (its record pointer becomes
 * invalid); no subfile is active afterwards.  VMA_OK; VMA_ENOACTIVE;
 * VMA_EDAMAGED. */
int vma_delete(vma_archive *a);

/* vma_retain: save the active subfile's attributes and the dirty flag.
 * VMA_OK; VMA_ERETAINED a retention is already in force; VMA_ENOACTIVE. */
int vma_retain(vma_archive *a);

/* vma_release: end the retention of the active subfile, restoring the saved
 * attributes and dirty flag when restore is non-zero.  What describes stored
 * data added during the retention (sizes, type, and the record format,
 * record length and method it was encoded with) is kept, and the addition
 * stays a change to commit.  A retention also ends, without restoring,
 * whenever the active subfile changes.
 * VMA_OK; VMA_ENOACTIVE; VMA_ENOTRETAINED the active subfile is not
 * retained. */
int vma_release(vma_archive *a, int restore);

/* vma_isdirty: *dirty = 1 when the archive has uncommitted changes, else 0.
 * VMA_OK; VMA_EBADARG null handle or dirty. */
int vma_isdirty(vma_archive *a, int *dirty);

/* ---------------------------------------------------------------------------
 * Committing
 * ------------------------------------------------------------------------- */

/* vma_commit: write the listed subfiles to a new file in the archive's
 * folder, flush it to disk once and put it in the archive's place in one
 * step, so the archive is always either the old or the new file.  A
 * symbolic link is written through (its target is replaced), and the new
 * file keeps the old one's mode, and its owner and group where the system
 * permits.  Stored data is copied by the kernel (copy_file_range, which
 * shares blocks on file systems that can).  A new archive (no file at its
 * path) of subfiles added since it was opened is not copied at all: the
 * temporary file, which holds their data where the archive does, gets the
 * headers and becomes the archive.  Nothing happens when nothing changed.  Record lengths above 65535 are written in
 * the header extension.
 * The archive is written only when the file at its path is still the one
 * the handle read (see vma_lock; for a new archive: still none), and only
 * by the handle holding the lock: one that does not hold it takes it for
 * the commit, without waiting.  An archive file with other names (hard
 * links) is not replaced: they would keep the old archive.
 * VMA_OK; VMA_EBADARG null handle; VMA_EDAMAGED; VMA_ELOCKED another handle
 * holds the lock; VMA_ECHANGED the file at the path changed since the
 * handle read it, or was written in place (then its subfiles cannot be
 * copied either, whatever the flags of vma_commit_flags); VMA_ELINKED the
 * archive file has other names; VMA_EREADONLY the archive
 * file has no write permission for anyone or for this process; VMA_ENOMEM;
 * VMA_EOPENTMP the new file cannot be created; VMA_EWRITE writing failed;
 * VMA_EREAD reading stored data failed; VMA_ECANCEL the progress callback
 * cancelled: after any of these the archive file, the temporary file and
 * the handle are as they were.  VMA_ERENAME the new file cannot take the
 * archive's name: it is left under a hidden name in the folder, the old
 * archive is untouched, and the handle continues with the new file.
 * VMA_EOPENIN the new archive cannot be read (it is in place; extraction
 * then fails). */
int vma_commit(vma_archive *a);

/* Flags of vma_commit_flags. */
enum {
    VMA_COMMIT_CHANGED = 1  /* write over a file at the path that is not the
                               one read (or, for a new archive, over the file
                               that appeared): what it holds is lost */
};

/* vma_commit_flags: vma_commit with flags.  The codes of vma_commit. */
int vma_commit_flags(vma_archive *a, unsigned int flags);

/* vma_commit_as: vma_commit to another path ("Save As"), also when nothing
 * changed: the archive is written there (replacing what is there, as
 * vma_commit replaces the archive) and the handle goes on with the new file
 * under the new path; the old archive file is left as it was.  An archive
 * read from a temporary copy becomes an archive of its own this way.
 * The new file keeps the handle's lock if it holds one (see vma_lock); the
 * file at path is replaced whatever it was, unless it has other names.
 * The codes of vma_commit; VMA_EBADARG also for a null or empty path. */
int vma_commit_as(vma_archive *a, const char *path);

#ifdef __cplusplus
}
#endif

#endif /* PLOVIK_VMARC_H */
