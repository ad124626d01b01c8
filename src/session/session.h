// One open VMARC archive and the sequences of library calls that the window
// and plovik-cli share: opening with the conversion tables and mode, the
// records in archive order, finding subfiles by name, extracting one to a
// host file, adding a host file as a new subfile, deleting, changing
// attributes and committing.
//
// It keeps no words: a step that fails comes back as a Failure (which step,
// the library's return code, the path it worked on), and each front end says
// it in its own texts.  Nothing here needs a display.
//
// Paths (archives, host files, UCM files) are byte strings in the system's
// encoding, as the library takes them; subfile names in the records are
// ISO 8859-1.
//
// It also holds the rules both front ends follow where the user's data is
// at stake: an existing host file is never replaced unasked (Existing), the
// free space is checked before extracting (CheckSpace), an archive with
// bytes the scan did not recognise is not committed unless the user agrees
// (Commit), a damaged archive opens read-only (OpenOptions::damaged), and
// two subfiles never share a name unasked (NameTaken).  See also rules.h.
#ifndef PLOVIK_SESSION_H
#define PLOVIK_SESSION_H

#include "vmarc.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plovik {

class ArchiveSource;
struct SourceFailure;

// The library call of a sequence that failed.
enum class Step {
    None,      // nothing failed
    Open,      // vma_open
    Tables,    // vma_setconv with a pair of UCM files
    Mode,      // vma_setmode
    List,      // vma_first, vma_next
    Select,    // vma_setactive
    Extract,   // vma_extract
    Create,    // vma_new
    Prepare,   // the caller's preparation of a new subfile declined (code 0)
    Name,      // vma_setname, the file name
    Type,      // vma_setname, the file type
    FileMode,  // vma_setname, the file mode
    Date,      // vma_setdate
    Time,      // vma_settime
    Recfm,     // vma_setrecfm
    Lrecl,     // vma_setlrecl
    Method,    // vma_setmethod
    Add,       // vma_add
    Delete,    // vma_delete
    Retain,    // vma_retain
    Commit,    // vma_commit
    Space,     // CheckSpace: the folder (path) has less room than the subfiles need (VMA_ENOSPACE)
    Unrecognised,  // Commit refused: the archive holds bytes the scan did not recognise (code 0)
    Lock,      // vma_lock: another writer holds the archive (VMA_ELOCKED, Failure::holder)
};

// What went wrong: the step, the library's return code and the path the
// step worked on (the archive, a host file or a UCM file; empty for steps
// on a subfile's attributes).  False when nothing went wrong.
struct Failure {
    Step step = Step::None;
    int code = VMA_OK;
    std::string path;
    int reason = 0;  // the system's errno behind the code (see vmarc.h), 0 when none
    int64_t holder = 0;  // VMA_ELOCKED: the process holding the lock, 0 when unknown


    explicit operator bool() const { return step != Step::None; }
};

// Two UCM files for text translation: the archive's EBCDIC code page and
// the host's.
struct UcmPair {
    std::string from, to;
};

// Told how far long work has come: done of total bytes of the step at hand
// (scanning the archive, decoding a subfile, reading a host file, writing
// the archive).  Returning false cancels the step, which then fails with
// VMA_ECANCEL.
using ProgressFn = std::function<bool(uint64_t done, uint64_t total)>;

// How an archive is opened.
struct OpenOptions {
    std::optional<UcmPair> tables;  // none: the built-in IBM-1047 tables
    unsigned mode = VMA_MODE_AUTO;  // conversion mode for extracting and adding
    ProgressFn progress;            // opening and every later step; may be empty
    unsigned encoding = VMA_HOST_LATIN1;  // host text: VMA_HOST_LATIN1 or VMA_HOST_UTF8
    unsigned line_ends = VMA_LINES_LF;    // of extracted text: VMA_LINES_LF or VMA_LINES_CRLF
    bool damaged = false;  // open a damaged archive read-only (see Damaged()) rather than fail
    // Open to change it: as the archive's one writer (vma_lock), waiting up
    // to lock_wait_ms for another; Step::Lock with VMA_ELOCKED when it does
    // not let go.
    bool lock = false;
    unsigned lock_wait_ms = 0;
};

// The name of the program running as process pid ("" when unknown), to
// say who holds an archive's lock.
std::string ProgramOf(int64_t pid);

// What to do when something is at an extracted file's path already.
enum class Existing {
    Refuse,   // fail with VMA_EEXIST, leaving it alone
    Replace,  // replace it (a file or link; never written through)
    Skip,     // leave it and write nothing
};

// Where a damaged archive stops being readable.
struct Damage {
    int code = VMA_OK;    // VMA_OK: read whole; else VMA_EBADDATA or VMA_ESHORT
    int64_t offset = -1;  // archive offset of the subfile that cannot be read
};

// Bytes outside every subfile that are not padding (a subfile whose header
// the scan rejects, say): a commit would not keep them.
struct Unrecognised {
    uint64_t bytes = 0;
    int64_t first = -1;  // offset of the first
};

struct Date {
    int year;
    unsigned month, day;
};

struct TimeOfDay {
    unsigned hour, minute, second;
};

// Attributes to give a subfile, applied in this order; a field left empty
// keeps the subfile's value.  Names are byte strings in the system's
// encoding, checked by the library.
struct Attributes {
    std::optional<std::string> fn, ft, fm;
    std::optional<Date> date;
    std::optional<TimeOfDay> time;
    std::optional<int> recfm;  // 'F' or 'V'
    std::optional<uint32_t> lrecl;
    std::optional<std::string> method;  // "ASIS", "LZW" or "S2"
};
// Every attribute as rec has it: giving them to a new subfile makes it
// rec's twin (its data aside).
Attributes AttributesOf(const subfile &rec);

// What decoding every subfile of an archive found (plovik-cli test, the
// window's Test Archive): it is sound when every subfile decodes, nothing
// is damaged and no bytes lie outside the subfiles.
struct TestOutcome {
    std::size_t subfiles = 0;        // the records
    std::size_t readable = 0;        // those that decode
    subfile *first_bad = nullptr;    // the first that does not, and why
    Failure first_failure;
    Damage damage;                   // where the readable part ends, if it does
    Unrecognised unrecognised;       // bytes outside every subfile
    bool Sound() const { return !first_failure && damage.code == VMA_OK && unrecognised.bytes == 0; }
};

class ArchiveSession {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    ArchiveSession() = default;
    ~ArchiveSession();
    ArchiveSession(const ArchiveSession &) = delete;
    ArchiveSession &operator=(const ArchiveSession &) = delete;

    // Opens the archive at path (closing the one open before), then gives it
    // the tables and the mode; with options.lock as its one writer, reading
    // it again when another writer replaced it meanwhile.  A path where no file exists starts a new,
    // empty archive, which Commit creates.  On failure nothing is open.
    Failure Open(const std::string &path, const OpenOptions &options = {});
    // Told of each subfile as the scan at open finds it (see OpenEach);
    // returns false to stop the open.
    using FoundFn = std::function<bool(subfile *rec)>;
    // Opens as Open does (never as the writer: options.lock is ignored) and
    // hands each subfile to found as soon as the scan has read its header,
    // in archive order: found may Extract it (ExtractTo too), which decodes
    // it once for both the scan and the host file, where extracting after
    // Open decodes it twice.  Its sizes are 0 until then.  A subfile that
    // turns out damaged is not kept (its Extract failed with VMA_EBADDATA or
    // VMA_ESHORT, and writes nothing).  found returning false fails the open
    // with VMA_ECANCEL.
    Failure OpenEach(const std::string &path, const OpenOptions &options, const FoundFn &found);
    // What OpenExtractEach tells of each subfile it wrote (or did not).
    struct Extracted {
        subfile rec{};             // its record once decoded (sizes filled in): the
                                   // subfile itself may be gone (found damaged)
        std::string path;          // the host file
        Failure failure;           // why it was not written (Step::Extract, path)
        bool skipped = false;      // a file was at path, and Existing::Skip kept it
        uint64_t substituted = 0;  // characters substituted (UTF-8 host text)
    };
    // Where a subfile the scan found is written: path (empty: it is not);
    // returns false to stop the open.
    using PlaceFn = std::function<bool(subfile *rec, std::string &path)>;
    // Told what became of a subfile; returns false to stop (nothing after it
    // is written).
    using ExtractedFn = std::function<bool(const Extracted &outcome)>;
    // Opens as OpenEach does and writes every subfile to the host file place
    // names, as Extract would (existing says what becomes of a file at the
    // path), decoding each once.  The calling thread decodes, another thread
    // makes the files (at most a few MiB of decoded bytes wait between them),
    // and extracted hears of each subfile on the calling thread, in archive
    // order, once its file is made: some subfiles later than place, perhaps
    // while the next one decodes, so it calls nothing on the session.  After
    // a failure nothing more is written until extracted has heard of it; a
    // failed subfile leaves no file.  Every file is made (or dropped) when it
    // returns.  A failure of place or extracted fails the open with
    // VMA_ECANCEL.
    Failure OpenExtractEach(const std::string &path, const OpenOptions &options, Existing existing,
                            const PlaceFn &place, const ExtractedFn &extracted);
    // Closes the archive; uncommitted changes are discarded.
    void Close();
    bool IsOpen() const { return m_archive != nullptr; }
    // The path the open archive was opened with ("" when none is open).
    const std::string &Path() const { return m_path; }

    // What the scan found besides subfiles.
    Damage Damaged() const;
    Unrecognised UnrecognisedBytes() const;

    // The UCM pair for text translation, or the built-in tables.  On failure
    // the tables stay as they were.  Without an archive: Tables or Mode with
    // VMA_EBADARG.
    Failure SetTables(const std::optional<UcmPair> &tables);
    // The conversion mode for extracting and adding (VMA_MODE_*).
    Failure SetMode(unsigned mode);
    unsigned Mode() const { return m_mode; }
    // The host code page byte text translation makes of each EBCDIC byte.
    Failure ConversionTable(unsigned char e2a[256]);
    // The host text encoding for extracting and adding (VMA_HOST_*).
    Failure SetEncoding(unsigned encoding);
    // The line ends of extracted text (VMA_LINES_*).
    Failure SetLineEnds(unsigned ends);
    // Characters the last Add or Extract substituted (UTF-8 host text).
    uint64_t Substitutions() const;
    // What the last successful Add did: how the file was stored, how
    // reading in Auto mode takes it, whether LZW gave way to ASIS (see
    // vma_addreport).
    vma_addreport LastAdd() const;
    // Whether the file of the last successful Add comes back in Auto mode,
    // the mode archives are read in by default: false when reading takes
    // the stored data for the other type than it was stored as, and only
    // the mode ModeBack names gives the file back.
    bool ReadsBackInAuto() const;
    // The mode (VMA_MODE_TEXT or VMA_MODE_BINARY) that gives the file of the
    // last Add back.
    unsigned ModeBack() const;
    // For every later Add: when the method is LZW and LZW would store more
    // bytes than ASIS, store ASIS (the method was not the user's choice).
    void SetSmallerMethod(bool on) { m_smaller = on; }

    // The records in archive order.  They stay valid until their subfile is
    // deleted or the session closed; a commit keeps them.
    Failure Records(std::vector<subfile *> &out);
    // The subfiles the names select, each named FN.FT (every file mode) or
    // FN.FT.FM, in any case, where * and ? are wildcards (see pattern.h): in
    // archive order and each once; every subfile when there are no names.
    // Returns the index of the first name that selects nothing, or npos.
    size_t Select(const std::vector<std::wstring> &names, std::vector<subfile *> &out);

    // Writes the subfile to the host file at path in the session's mode and
    // gives the file the subfile's date.  What is at path already is left
    // alone (VMA_EEXIST), replaced, or skipped (*skipped then true) as
    // existing says; the archive itself is never replaced (VMA_ESELF).
    Failure Extract(subfile *rec, const std::string &path, Existing existing = Existing::Refuse,
                    bool *skipped = nullptr);
    // The bytes extracting the subfile writes (at least, for UTF-8 text).
    uint64_t ExtractSize(subfile *rec);
    // Whether the file system of folder dir has room for the subfiles:
    // Step::Space with VMA_ENOSPACE and the folder when it has not; *need
    // and *room (if given) receive the bytes.
    Failure CheckSpace(const std::vector<subfile *> &records, const std::string &dir, uint64_t *need = nullptr,
                       uint64_t *room = nullptr);
    // Decodes the subfile as Extract would write it and hands the bytes to
    // write in pieces; write returns false to stop (Step::Extract with
    // VMA_ECANCEL).
    Failure ExtractTo(subfile *rec, const std::function<bool(const void *data, size_t len)> &write);
    // Decodes every subfile as Extract would write it, writing nothing;
    // before and after (when given) hear of each subfile, after with the
    // outcome of its decoding.  A cancel by the progress function ends it
    // (the rest untested, first_failure with VMA_ECANCEL).
    TestOutcome Test(const std::function<void(subfile *rec)> &before = {},
                     const std::function<void(subfile *rec, const Failure &f)> &after = {});
    // Whether the subfile's data is itself an archive (starts with the
    // archive marker, whatever its name says); decodes only its first bytes.
    Failure IsArchive(subfile *rec, bool &archive);
    // The archive the subfile holds, decoded in binary mode into a read-only
    // source known by address (see archive_source.h); a subfile added and
    // not yet committed too.  Null with why filled in when it fails.
    std::unique_ptr<ArchiveSource> OpenNested(subfile *rec, const std::string &address, SourceFailure &why);

    // Adds the host file at path as a new subfile with these attributes.  On
    // any failure the half-made subfile is removed again.  rec (if given)
    // receives the new record.
    Failure Add(const std::string &path, const Attributes &attributes, subfile **rec = nullptr);
    // The same with the attributes given by prepare, which receives the new
    // subfile (the active one) and returns false to give up (Step::Prepare).
    Failure Add(const std::string &path, const std::function<bool(subfile *)> &prepare, subfile **rec = nullptr);

    // One host file for AddAll: its path, the attributes of its subfile and
    // the conversion mode it is read in.
    struct NewSubfile {
        NewSubfile() = default;
        NewSubfile(std::string path_, Attributes attributes_, unsigned mode_ = VMA_MODE_AUTO,
                   std::optional<bool> smaller_ = std::nullopt)
            : path(std::move(path_)), attributes(std::move(attributes_)), mode(mode_), smaller(smaller_) {}
        std::string path;
        Attributes attributes;
        unsigned mode = VMA_MODE_AUTO;
        // Whether LZW that would grow gives way to ASIS (SetSmallerMethod)
        // for this file; empty: as the session says.
        std::optional<bool> smaller;
    };
    // Told of each subfile AddAll added, in order, with its index in files:
    // LastAdd tells of it meanwhile.  Returns false to stop (Step::Add with
    // VMA_ECANCEL, naming the next file).
    using AddedFn = std::function<bool(size_t index, subfile *rec)>;
    // Adds the host files in order, as Add one after another would: the
    // archive comes out byte for byte the same.  Up to jobs files are
    // encoded at once (0: one per processor; 1: all on the calling thread).
    // Without waiting, the calling thread is one of the jobs; with it, the
    // jobs are threads of their own while the calling thread waits.  The
    // subfiles join the archive in order on the calling thread, which alone
    // calls added.  The first failure in order stops it and comes back
    // naming its file: the subfiles before it stay added (as after Add),
    // none after.  The session's mode is the last file's afterwards.
    //
    // While the calling thread waits for the threads, it is told every
    // 50 ms or so by waiting (if given) how many bytes of the host files
    // have been read (done of total, the files' sizes when AddAll began);
    // waiting returning false cancels: the threads stop within a moment and
    // AddAll fails with Step::Add and VMA_ECANCEL naming the file it waited
    // for.  Without threads, the session's progress function tells of each
    // file instead, and can cancel it.
    using WaitingFn = std::function<bool(uint64_t done, uint64_t total)>;
    Failure AddAll(const std::vector<NewSubfile> &files, unsigned jobs, const AddedFn &added,
                   const WaitingFn &waiting = {});
    // A new subfile without data at the end of the records, to be given its
    // attributes (Change, Retain; NameTaken counts it) before the host
    // file's data is added: a caller that asks about each file first
    // reserves one per file, reads their attributes and withdraws them
    // before AddAll.
    Failure Reserve(subfile **rec);
    // Removes subfiles reserved or added in this session and not committed
    // since, say to take back an Add the user cancelled.  When the archive
    // had no changes before they came (dirty_before false), it has none
    // again (IsDirty).
    Failure Withdraw(const std::vector<subfile *> &recs, bool dirty_before);
    // The jobs AddAll runs for jobs 0: the processors of the machine.
    static unsigned DefaultJobs();

    // The subfile other than except named fn ft fm (in any case, as Select
    // finds them), or null: two subfiles sharing a name cannot be told apart
    // by name any more.  It leaves the active subfile and a retention alone.
    subfile *NameTaken(const std::string &fn, const std::string &ft, const std::string &fm,
                       const subfile *except = nullptr);

    // Whether rec was added in this session and not committed since: only
    // such a subfile can be made again from its host file (Readd).
    bool AddedHere(const subfile *rec) const { return m_added.count(rec) != 0; }
    // Makes a subfile added in this session again from its host file, in
    // the mode it was added in, with its name, date and time and the record
    // format, length and method attributes gives (those left out stay): its
    // data is encoded with them, so they cannot change otherwise.  The new
    // subfile comes at the end of the archive; rec stays as it was, for the
    // caller to Delete once it is done with it (after Release).  Step::Add
    // with VMA_EWRITTEN for a subfile not added here.
    Failure Readd(subfile *rec, const Attributes &attributes, subfile **out = nullptr);

    Failure Delete(subfile *rec);
    // Gives the subfile the attributes, stopping at the first one the
    // library refuses (those before it stay changed).  A retention of the
    // subfile stays in force.
    Failure Change(subfile *rec, const Attributes &attributes);
    // Saves the subfile's attributes and the dirty flag, so that
    // Release(true) can put them back; Release(false) keeps the changes.
    Failure Retain(subfile *rec);
    void Release(bool restore);

    // Whether the archive has changes that are not committed.
    bool IsDirty() const;
    // Writes the archive file with every change.  An archive holding
    // unrecognised bytes (UnrecognisedBytes) is only written when the caller
    // says they may go (drop_unrecognised): Step::Unrecognised otherwise.
    // A file at the path that is not the one opened any more fails with
    // VMA_ECHANGED, unless overwrite (what is there then is lost); another
    // writer holding the lock with VMA_ELOCKED (Failure::holder).
    Failure Commit(bool drop_unrecognised = false, bool overwrite = false);
    // Writes the archive, changed or not, to a file at path and goes on with
    // that file ("Save As"); the file it was read from stays as it was.
    Failure CommitAs(const std::string &path);

private:
    // Makes rec the active subfile, unless it is already.
    int Activate(subfile *rec);
    // Deletes rec and forgets it (Delete and Withdraw).
    Failure Drop(subfile *rec);
    Failure Apply(const Attributes &attributes);

    static int Progress(void *ctx, uint64_t done, uint64_t total);
    Failure OpenWith(const std::string &path, const OpenOptions &options, const FoundFn *found);
    // The tables, mode, encoding and line ends of options.
    Failure Configure(const OpenOptions &options);
    struct Scan;
    static int Found(void *ctx, vma_archive *archive, subfile *rec);

    vma_archive *m_archive = nullptr;
    std::string m_path;
    unsigned m_mode = VMA_MODE_AUTO;
    // Every record in archive order, kept as subfiles come and go, so that
    // looking at them needs no walk (which would move the library's cursor).
    std::vector<subfile *> m_records;
    ProgressFn m_progress;
    bool m_smaller = false;
    // Subfiles added in this session and not committed: their host file and
    // the mode they were added in.
    struct Added {
        std::string path;
        unsigned mode;
    };
    std::map<const subfile *, Added> m_added;
    subfile *m_retained = nullptr;  // the subfile Retain began a retention of
    // The library counts a change, but the only ones since the archive was
    // opened or committed were subfiles added and removed again (Withdraw,
    // an Add that failed): there is nothing to commit.
    bool m_unchanged = false;
    bool m_retainedUnchanged = false;  // m_unchanged when Retain began
};

}  // namespace plovik

#endif
