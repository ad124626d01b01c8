/*
 * vmarc.h -- the Plovik archive library: read, decode, extract, create and
 * rewrite VMARC archives (the archive files of IBM VM/CMS).
 *
 * Usage
 *   vma_open      open an archive (or start a new one when no file exists)
 *   vma_first / vma_next          walk the subfiles, collecting record pointers
 *   vma_setactive + operation     vma_extract, vma_extract_to, the setters,
 *                                 vma_delete
 *   vma_new + setters + vma_add   create a subfile from a host file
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
    VMA_ECANCEL = 38       /* "cancelled" */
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
    int64_t uncompressed; /* bytes delivered by the last full decoding, or
                             read from the host file when added */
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

/* vma_open: open the archive at path and scan it whole, decoding every
 * subfile once to learn its sizes and content type.  *out receives the handle,
 * or null on failure (an archive opens whole or not at all).
 * When no file exists at path the call succeeds with an empty archive: this
 * is how a new archive is started, and vma_commit creates the file.
 * VMA_OK; VMA_EBADARG null path or out; VMA_ENOMEM; VMA_EOPENIN the file
 * exists but cannot be opened or is not a regular file; VMA_EREAD;
 * VMA_EASCII the archive was translated to ASCII in transfer; VMA_ESEEK,
 * VMA_ESHORT or VMA_EBADDATA a subfile cannot be decoded. */
int vma_open(const char *path, vma_archive **out);

/* vma_open_progress: vma_open reporting the archive bytes scanned to fn
 * (fn null: exactly vma_open).  The handle keeps no progress callback (see
 * vma_setprogress).  The codes of vma_open, and VMA_ECANCEL when fn
 * cancelled (*out is then null). */
int vma_open_progress(const char *path, vma_progress_fn fn, void *ctx, vma_archive **out);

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

/* vma_extract: write the active subfile to the host file at path (created or
 * truncated) and give it the subfile's date and time (local time).
 * Text (mode 1, or mode 0 with a text subfile): EBCDIC is translated through
 * the handle's table, one LF-terminated line per V record; F records are
 * separated by LF with none after the last.  Binary (modes 2 and 3, or mode 0
 * with a binary subfile): the data bytes as stored.  In mode 0 a subfile of
 * unknown type first gets a short detection pass.
 * VMA_OK; VMA_EBADARG null handle or path, or the subfile has no complete
 * data (made by vma_new and never added, or its vma_add failed);
 * VMA_ENOACTIVE; VMA_EOPENOUT the host file cannot be created; VMA_ESEEK;
 * VMA_EREAD; VMA_EWRITE (also a failure to flush the host file at its
 * close); VMA_EOVERFLOW a record longer than the record length allows;
 * VMA_ESHORT or VMA_EBADDATA corrupt data; VMA_ECANCEL the progress callback
 * cancelled.  After a failure a partly written host file remains; a failed
 * detection pass creates none. */
int vma_extract(vma_archive *a, const char *path);

/* vma_extract_to: decode the active subfile exactly as vma_extract would
 * write it (the same choice of text or binary, the same bytes) and hand the
 * bytes to fn in pieces, in order, instead of writing a host file.
 * The codes of vma_extract without those of the host file (VMA_EOPENOUT,
 * VMA_EWRITE); VMA_EBADARG also for a null fn; VMA_ECANCEL fn or the
 * progress callback stopped the decoding. */
int vma_extract_to(vma_archive *a, vma_write_fn fn, void *ctx);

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

/* ---------------------------------------------------------------------------
 * Creating subfiles
 * ------------------------------------------------------------------------- */

/* vma_new: append a subfile with default attributes (TEMPNAME $DEFAULT A1,
 * 1900-01-01 00:00:00, V, 65535, "ASIS") and make it active; *rec (if rec is
 * not null) points at its record.  VMA_OK; VMA_ENOMEM; VMA_EBADARG null
 * handle. */
int vma_new(vma_archive *a, subfile **rec);

/* vma_add: read the host file at path into the active subfile, encoded with
 * its method, record format and record length and the handle's conversion
 * mode (0 decides text or binary from the first 1024 bytes; 3 is binary).
 * Text is translated to EBCDIC: with record format V one record per line
 * (CR dropped, an empty line becomes one blank); with F the host bytes as
 * they are, line ends included, in records of the record length (ASIS and
 * LZW store the same content).  Binary bytes are stored unchanged.  With V
 * the record length becomes that of the longest line (text) or, for LZW
 * binary, of the whole file, stored as one record.
 * The data waits in a temporary file beside the archive until vma_commit.
 * A subfile whose method is "S2" is stored as "LZW".
 * VMA_OK; VMA_EBADARG null handle or the subfile already has data;
 * VMA_ENOACTIVE; VMA_ENONAME null path; VMA_EOPENIN the host file cannot be
 * opened or is not a regular file; VMA_EREAD; VMA_EWRITE on the temporary
 * file; VMA_EOPENTMP the temporary file cannot be created; VMA_ENOMEM;
 * VMA_ELRECLZOS an ASIS V text line longer than the record length, or a
 * record too long for the header's 32-bit record length; VMA_ECANCEL the
 * progress callback cancelled.
 * After a failure while encoding the subfile keeps its partial data and
 * cannot be added to again: delete it (vma_commit writes a subfile without
 * complete data as an empty subfile). */
int vma_add(vma_archive *a, const char *path);

/* ---------------------------------------------------------------------------
 * Attributes, deletion, retention
 * Each setter works on the active subfile (VMA_ENOACTIVE when there is none),
 * checks its values first and changes nothing on failure; success sets the
 * dirty flag.  VMA_EBADARG for a null handle.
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
 * invalid); no subfile is active afterwards.  VMA_OK; VMA_ENOACTIVE. */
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

/* vma_commit: write the listed subfiles to a new file beside the archive
 * (".merged." and six characters), flush it to disk and rename it over the
 * archive in one step, so the archive is always either the old or the new
 * file.  Nothing happens when nothing changed.  Record lengths above 65535
 * are written in the header extension.
 * VMA_OK; VMA_EBADARG null handle; VMA_ENOMEM; VMA_EWRITE no unique name, or
 * writing failed; VMA_EOPENTMP the merged file cannot be created; VMA_EREAD
 * reading stored data failed; VMA_ECANCEL the progress callback cancelled:
 * after any of these the archive file, the temporary file and the handle
 * are as they were and the merged file is gone.  VMA_ERENAME the rename
 * failed: the new archive is left under the merged name, the old archive is
 * untouched, and the handle continues with the merged file.  VMA_EOPENIN the
 * new archive cannot be reopened for reading (it is in place; extraction
 * then fails). */
int vma_commit(vma_archive *a);

#ifdef __cplusplus
}
#endif

#endif /* PLOVIK_VMARC_H */
