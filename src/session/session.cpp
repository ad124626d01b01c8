#include "session.h"

#include "archive_source.h"

#include "naming.h"
#include "pattern.h"

#include <platform.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>

namespace plovik {

namespace {

// Codes that come with the system's reason in errno.
bool SystemCode(int code) {
    switch (code) {
    case VMA_EOPENIN:
    case VMA_EOPENOUT:
    case VMA_EOPENTMP:
    case VMA_EREAD:
    case VMA_EWRITE:
    case VMA_ESEEK:
    case VMA_ERENAME:
    case VMA_EUCMOPEN:
        return true;
    default:
        return false;
    }
}

// A failure, called right after the library call, while errno still holds
// the system's reason.
Failure Fail(Step step, int code, std::string path = std::string()) {
    const int reason = SystemCode(code) ? errno : 0;
    return Failure{step, code, std::move(path), reason};
}

// The keys a subfile is found under: FN.FT and FN.FT.FM in lower case.
std::string FnFt(const subfile *r) {
    std::string key = std::string(r->fn) + "." + r->ft;
    LowerLatin1(key);
    return key;
}

std::string FnFtFm(const subfile *r) {
    std::string fm = r->fm;
    LowerLatin1(fm);
    return FnFt(r) + "." + fm;
}

size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }

}  // namespace

ArchiveSession::~ArchiveSession() { Close(); }

std::string ProgramOf(int64_t pid) {
    if (pid <= 0)
        return std::string();
    char name[256];
    return vmi_program_name(pid, name, sizeof name) ? std::string(name) : std::string();
}

Failure ArchiveSession::Open(const std::string &path, const OpenOptions &options) {
    return OpenWith(path, options, nullptr);
}

Failure ArchiveSession::OpenEach(const std::string &path, const OpenOptions &options, const FoundFn &found) {
    OpenOptions reader = options;
    reader.lock = false;  // a writer may read twice, and would extract twice
    return OpenWith(path, reader, found ? &found : nullptr);
}

// What the scan's subfile callback needs: the session, set up for
// extracting on the first subfile, and the caller's function.
struct ArchiveSession::Scan {
    ArchiveSession *session;
    const OpenOptions *options;
    const FoundFn *found;
    bool ready;
    Failure failure;  // the setting up failed
};

int ArchiveSession::Found(void *ctx, vma_archive *archive, subfile *rec) {
    Scan &scan = *static_cast<Scan *>(ctx);
    ArchiveSession &s = *scan.session;
    s.m_archive = archive;
    if (!scan.ready) {
        scan.ready = true;
        if ((scan.failure = s.Configure(*scan.options)))
            return 1;
        // Each extraction reports its own progress, as after Open.
        if (s.m_progress)
            vma_setprogress(archive, Progress, &s);
    }
    return (*scan.found)(rec) ? 0 : 1;
}

Failure ArchiveSession::Configure(const OpenOptions &options) {
    Failure f = SetTables(options.tables);
    if (!f)
        f = SetMode(options.mode);
    if (!f)
        f = SetEncoding(options.encoding);
    if (!f)
        f = SetLineEnds(options.line_ends);
    return f;
}

Failure ArchiveSession::OpenWith(const std::string &path, const OpenOptions &options, const FoundFn *found) {
    Close();
    m_progress = options.progress;
    vma_archive *archive = nullptr;
    const auto start = std::chrono::steady_clock::now();
    Scan scan{this, &options, found, false, Failure()};
    m_path = path;
    for (int attempt = 0;; ++attempt) {
        int rc = vma_open_each(path.c_str(), options.damaged ? VMA_OPEN_DAMAGED : 0, m_progress ? Progress : nullptr,
                               this, found ? Found : nullptr, &scan, &archive);
        m_archive = nullptr;  // the callback's handle is closed when the open fails
        if (rc == VMA_OK && m_progress)
            rc = vma_setprogress(archive, Progress, this);
        if (rc != VMA_OK) {
            Failure f = scan.failure ? scan.failure : Fail(Step::Open, rc, path);
            vma_close(archive);
            m_path.clear();
            return f;
        }
        if (!options.lock)
            break;
        // The writer read what it changes only once it is the one writer:
        // when the one before it put a new file in place meanwhile, it reads
        // that one (waiting what is left of the time).
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                               .count();
        const unsigned left =
            spent >= options.lock_wait_ms ? 0u : options.lock_wait_ms - static_cast<unsigned>(spent);
        int64_t holder = 0;
        rc = vma_lock(archive, left, &holder);
        if (rc == VMA_OK)
            break;
        Failure f = Fail(rc == VMA_ECHANGED ? Step::Open : Step::Lock, rc, path);
        f.holder = holder;
        vma_close(archive);
        archive = nullptr;
        if (rc != VMA_ECHANGED || attempt >= 1000) {
            m_path.clear();
            return f;
        }
    }
    m_archive = archive;
    Failure f = Records(m_records);
    if (!f && !scan.ready)
        f = Configure(options);
    if (f)
        Close();
    return f;
}

int ArchiveSession::Progress(void *ctx, uint64_t done, uint64_t total) {
    return static_cast<ArchiveSession *>(ctx)->m_progress(done, total) ? 0 : 1;
}

void ArchiveSession::Close() {
    vma_close(m_archive);
    m_archive = nullptr;
    m_path.clear();
    m_records.clear();
    m_added.clear();
    m_retained = nullptr;
    m_unchanged = false;
}

Failure ArchiveSession::SetTables(const std::optional<UcmPair> &tables) {
    if (!tables) {
        // Restoring the built-in tables cannot fail on an open archive.
        const int rc = vma_setconv(m_archive, nullptr, nullptr);
        return rc == VMA_OK ? Failure() : Fail(Step::Tables, rc);
    }
    const int rc = vma_setconv(m_archive, tables->from.c_str(), tables->to.c_str());
    return rc == VMA_OK ? Failure() : Fail(Step::Tables, rc, tables->from);
}

Failure ArchiveSession::SetMode(unsigned mode) {
    const int rc = vma_setmode(m_archive, mode);
    if (rc != VMA_OK)
        return Fail(Step::Mode, rc);
    m_mode = mode;
    return Failure();
}

Failure ArchiveSession::ConversionTable(unsigned char e2a[256]) {
    const int rc = vma_getconv(m_archive, e2a);
    return rc == VMA_OK ? Failure() : Fail(Step::Tables, rc);
}

Failure ArchiveSession::SetEncoding(unsigned encoding) {
    const int rc = vma_setencoding(m_archive, encoding);
    return rc == VMA_OK ? Failure() : Fail(Step::Mode, rc);
}

Failure ArchiveSession::SetLineEnds(unsigned ends) {
    const int rc = vma_setlineends(m_archive, ends);
    return rc == VMA_OK ? Failure() : Fail(Step::Mode, rc);
}

uint64_t ArchiveSession::Substitutions() const {
    uint64_t n = 0;
    vma_substitutions(m_archive, &n);
    return n;
}

vma_addreport ArchiveSession::LastAdd() const {
    vma_addreport r{};
    vma_lastadd(m_archive, &r);
    return r;
}

bool ArchiveSession::ReadsBackInAuto() const {
    const vma_addreport r = LastAdd();
    return r.stored == r.read;
}

unsigned ArchiveSession::ModeBack() const {
    return LastAdd().stored == VMA_TYPE_TEXT ? VMA_MODE_TEXT : VMA_MODE_BINARY;
}

Damage ArchiveSession::Damaged() const {
    Damage d;
    vma_damage(m_archive, &d.code, &d.offset);
    return d;
}

Unrecognised ArchiveSession::UnrecognisedBytes() const {
    Unrecognised u;
    vma_stray(m_archive, &u.bytes, &u.first);
    return u;
}

Failure ArchiveSession::Records(std::vector<subfile *> &out) {
    out.clear();
    subfile *rec = nullptr;
    int rc = vma_first(m_archive, &rec);
    for (; rc == VMA_OK; rc = vma_next(m_archive, &rec))
        out.push_back(rec);
    return rc == VMA_ENOMORE ? Failure() : Fail(Step::List, rc);
}

size_t ArchiveSession::Select(const std::vector<std::wstring> &names, std::vector<subfile *> &out) {
    out.clear();
    std::vector<subfile *> all;
    Records(all);
    if (names.empty()) {
        out = all;
        return npos;
    }
    // Each subfile is found under the hashes of its two keys; a hash that
    // matches is checked against the key itself.  Only the hashes are kept,
    // so that the index stays small for large archives.
    std::vector<std::pair<size_t, size_t>> index;  // (hash, record)
    index.reserve(all.size() * 2);
    for (size_t i = 0; i < all.size(); ++i) {
        index.emplace_back(Hash(FnFt(all[i])), i);
        index.emplace_back(Hash(FnFtFm(all[i])), i);
    }
    std::sort(index.begin(), index.end());
    std::vector<bool> chosen(all.size());
    for (size_t n = 0; n < names.size(); ++n) {
        if (names[n].find_first_of(L"*?") != std::wstring::npos) {
            bool found = false;
            for (size_t i = 0; i < all.size(); ++i)
                if (NameMatches(all[i], names[n]))
                    chosen[i] = found = true;
            if (!found)
                return n;
            continue;
        }
        // A name with a character outside ISO 8859-1 names no subfile.
        const std::wstring lower = Lower(names[n]);
        if (std::any_of(lower.begin(), lower.end(), [](wchar_t c) { return static_cast<unsigned long>(c) > 0xFF; }))
            return n;
        const std::string key = WideToLatin1(lower);
        const size_t h = Hash(key);
        bool found = false;
        auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(h, size_t(0)));
        for (; it != index.end() && it->first == h; ++it) {
            const subfile *r = all[it->second];
            if (FnFt(r) == key || FnFtFm(r) == key)
                chosen[it->second] = found = true;
        }
        if (!found)
            return n;
    }
    for (size_t i = 0; i < all.size(); ++i)
        if (chosen[i])
            out.push_back(all[i]);
    return npos;
}

int ArchiveSession::Activate(subfile *rec) {
    subfile *active = nullptr;
    if (vma_getactive(m_archive, &active) == VMA_OK && active == rec)
        return VMA_OK;
    return vma_setactive(m_archive, rec);
}

Failure ArchiveSession::Extract(subfile *rec, const std::string &path, Existing existing, bool *skipped) {
    if (skipped)
        *skipped = false;
    int rc = Activate(rec);
    if (rc != VMA_OK)
        return Fail(Step::Select, rc, path);
    rc = vma_extract_file(m_archive, path.c_str(), existing == Existing::Replace ? VMA_EXTRACT_REPLACE : 0);
    if (rc == VMA_EEXIST && existing == Existing::Skip) {
        if (skipped)
            *skipped = true;
        return Failure();
    }
    return rc == VMA_OK ? Failure() : Fail(Step::Extract, rc, path);
}

uint64_t ArchiveSession::ExtractSize(subfile *rec) {
    uint64_t size = 0;
    if (Activate(rec) == VMA_OK)
        vma_extractsize(m_archive, &size);
    return size;
}

Failure ArchiveSession::CheckSpace(const std::vector<subfile *> &records, const std::string &dir, uint64_t *need,
                                   uint64_t *room) {
    uint64_t total = 0;
    for (subfile *r : records)
        total += ExtractSize(r);
    uint64_t free;
    if (vmi_free_space(dir.empty() ? "." : dir.c_str(), &free) != 0)
        return Failure();  // nothing known: each file is checked as it is written
    if (need)
        *need = total;
    if (room)
        *room = free;
    return total <= free ? Failure() : Failure{Step::Space, VMA_ENOSPACE, dir, 0};
}

TestOutcome ArchiveSession::Test(const std::function<void(subfile *)> &before,
                                 const std::function<void(subfile *, const Failure &)> &after) {
    TestOutcome t;
    t.damage = Damaged();
    t.unrecognised = UnrecognisedBytes();
    std::vector<subfile *> records;
    if (const Failure f = Records(records)) {
        t.first_failure = f;
        return t;
    }
    t.subfiles = records.size();
    for (subfile *rec : records) {
        if (before)
            before(rec);
        const Failure f = ExtractTo(rec, [](const void *, size_t) { return true; });
        if (after)
            after(rec, f);
        if (!f) {
            ++t.readable;
            continue;
        }
        if (!t.first_bad) {
            t.first_bad = rec;
            t.first_failure = f;
        }
        if (f.code == VMA_ECANCEL)
            break;
    }
    return t;
}

Failure ArchiveSession::ExtractTo(subfile *rec, const std::function<bool(const void *, size_t)> &write) {
    int rc = Activate(rec);
    if (rc != VMA_OK)
        return Fail(Step::Select, rc);
    auto thunk = [](void *ctx, const void *data, size_t len) -> int {
        return (*static_cast<const std::function<bool(const void *, size_t)> *>(ctx))(data, len) ? 0 : 1;
    };
    rc = vma_extract_to(m_archive, thunk, const_cast<std::function<bool(const void *, size_t)> *>(&write));
    return rc == VMA_OK ? Failure() : Fail(Step::Extract, rc);
}

Failure ArchiveSession::IsArchive(subfile *rec, bool &archive) {
    archive = false;
    const int rc = IsNestedArchive(m_archive, rec, m_mode, &archive);
    return rc == VMA_OK ? Failure() : Fail(Step::Extract, rc);
}

std::unique_ptr<ArchiveSource> ArchiveSession::OpenNested(subfile *rec, const std::string &address,
                                                          SourceFailure &why) {
    return TemporarySource(
        address,
        [&](TemporaryCopy &copy, SourceFailure &fail) {
            // The size the scan decoded tells the room needed.
            if (!copy.Room(rec->uncompressed > 0 ? static_cast<uint64_t>(rec->uncompressed) : 0, fail))
                return false;
            bool written = true;
            const unsigned mode = m_mode;
            Failure f = SetMode(VMA_MODE_BINARY);
            if (!f)
                f = ExtractTo(rec, [&](const void *data, size_t len) { return written = copy.Write(data, len, fail); });
            SetMode(mode);
            if (!written)
                return false;
            if (f) {
                fail.step = SourceFailure::kExtract;
                fail.where = address;
                fail.rc = f.code;
                return false;
            }
            return true;
        },
        why);
}

namespace {

// Gives the active subfile of archive the attributes, in their order.
Failure ApplyTo(vma_archive *archive, const Attributes &a) {
    auto name = [](const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; };
    int rc;
    if (a.fn && (rc = vma_setname(archive, name(a.fn), nullptr, nullptr)) != VMA_OK)
        return Fail(Step::Name, rc);
    if (a.ft && (rc = vma_setname(archive, nullptr, name(a.ft), nullptr)) != VMA_OK)
        return Fail(Step::Type, rc);
    if (a.fm && (rc = vma_setname(archive, nullptr, nullptr, name(a.fm))) != VMA_OK)
        return Fail(Step::FileMode, rc);
    if (a.date && (rc = vma_setdate(archive, a.date->year, a.date->month, a.date->day)) != VMA_OK)
        return Fail(Step::Date, rc);
    if (a.time && (rc = vma_settime(archive, a.time->hour, a.time->minute, a.time->second)) != VMA_OK)
        return Fail(Step::Time, rc);
    if (a.recfm && (rc = vma_setrecfm(archive, *a.recfm)) != VMA_OK)
        return Fail(Step::Recfm, rc);
    if (a.lrecl && (rc = vma_setlrecl(archive, *a.lrecl)) != VMA_OK)
        return Fail(Step::Lrecl, rc);
    if (a.method && (rc = vma_setmethod(archive, a.method->c_str())) != VMA_OK)
        return Fail(Step::Method, rc);
    return Failure();
}

}  // namespace

Failure ArchiveSession::Apply(const Attributes &a) { return ApplyTo(m_archive, a); }

unsigned ArchiveSession::DefaultJobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

Failure ArchiveSession::AddAll(const std::vector<NewSubfile> &files, unsigned jobs, const AddedFn &added,
                               const WaitingFn &waiting) {
    if (jobs == 0)
        jobs = DefaultJobs();
    if (jobs > files.size())
        jobs = static_cast<unsigned>(files.size());
    if (jobs <= 1) {
        const bool smaller = m_smaller;
        for (size_t i = 0; i < files.size(); ++i) {
            if (const Failure f = SetMode(files[i].mode))
                return f;
            subfile *rec = nullptr;
            m_smaller = files[i].smaller.value_or(smaller);
            const Failure f = Add(files[i].path, files[i].attributes, &rec);
            m_smaller = smaller;
            if (f)
                return f;
            if (!added(i, rec))
                return Failure{Step::Add, VMA_ECANCEL, i + 1 < files.size() ? files[i + 1].path : files[i].path, 0};
        }
        return Failure();
    }

    // Each file is encoded into a helper handle of its own while it is
    // being made, so that no handle is used by two threads at once; the
    // calling thread moves it into the archive in order and hands the
    // helper back.  Helpers are few (four per thread), so the memory held
    // stays small however many files there are; with fewer, a thread that
    // has made a few small files waits for the one that moves them in,
    // which may be busy with a large file of its own.  Each thread encodes
    // with one set of LZW tables, whichever helper it fills: megabytes,
    // which stay in its processor's cache, where helpers' own tables taken
    // in turn would push each other out.
    struct Done {
        bool ready = false;
        size_t helper = 0;
        subfile *rec = nullptr;
        vma_addreport report{};
        Failure failure;
    };
    // What a helper's progress tells the calling thread: the bytes of its
    // file read so far; and the cancel it answers with.
    struct Meter {
        std::atomic<uint64_t> done{0};
        const std::atomic<bool> *cancel = nullptr;
        static int Report(void *ctx, uint64_t done, uint64_t) {
            Meter &m = *static_cast<Meter *>(ctx);
            m.done.store(done, std::memory_order_relaxed);
            return m.cancel->load(std::memory_order_relaxed) ? 1 : 0;
        }
    };
    std::atomic<bool> cancel{false};
    std::vector<Done> done(files.size());
    using Handle = std::unique_ptr<vma_archive, void (*)(vma_archive *)>;
    std::vector<Handle> tables;  // the LZW tables of thread t
    std::vector<vma_archive *> helpers;
    std::vector<Handle> owned;   // helpers, closed on every return
    std::vector<std::unique_ptr<Meter>> meters;
    std::vector<size_t> idle;
    for (unsigned k = 0; k < 5 * jobs; ++k) {  // a set of tables per thread, then the helpers
        vma_archive *h = nullptr;
        if (const int rc = vma_helper(m_archive, &h); rc != VMA_OK)
            return Fail(Step::Create, rc, files[0].path);
        if (k < jobs) {
            tables.emplace_back(h, vma_close);
            continue;
        }
        owned.emplace_back(h, vma_close);
        helpers.push_back(h);
        meters.push_back(std::make_unique<Meter>());
        meters.back()->cancel = &cancel;
        vma_setprogress(h, Meter::Report, meters.back().get());
        idle.push_back(helpers.size() - 1);
    }
    // The sizes the calling thread counts the bytes read against.
    std::vector<uint64_t> sizes(waiting ? files.size() : 0);
    uint64_t total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        vmi_fileinfo st;
        if (vmi_stat(files[i].path.c_str(), &st, true) == 0)
            total += sizes[i] = st.size;
    }
    // Each side wakes the other only when it waits: the workers for a free
    // helper, the calling thread for the file it moves in next.  A wake-up
    // is a system call and a switch, and there would be several per file.
    std::mutex mutex;
    std::condition_variable freed, ready;
    size_t next = 0;      // the next file a thread takes
    size_t awaited = 0;   // the file the calling thread moves in next
    unsigned starved = 0; // workers waiting for a helper
    bool stop = false;

    // Encodes file i into helper k, which the caller has taken, with the
    // lock held on entry and on return.
    auto encode = [&](size_t i, size_t k, unsigned t, std::unique_lock<std::mutex> &lock) {
        lock.unlock();
        vma_archive *h = helpers[k];
        vma_sharetables(h, tables[t].get());
        Done d;
        d.helper = k;
        const NewSubfile &file = files[i];
        const unsigned flags = file.smaller.value_or(m_smaller) ? VMA_ADD_SMALLER : 0;
        int rc = vma_setmode(h, file.mode);
        if (rc != VMA_OK)
            d.failure = Fail(Step::Mode, rc);
        else if ((rc = vma_new(h, &d.rec)) != VMA_OK)
            d.failure = Fail(Step::Create, rc, file.path);
        else if (!(d.failure = ApplyTo(h, file.attributes)) &&
                 (rc = vma_add_flags(h, file.path.c_str(), flags)) != VMA_OK)
            d.failure = Fail(Step::Add, rc, file.path);
        if (d.failure && d.rec) {
            vma_setactive(h, d.rec);
            vma_delete(h);
            d.rec = nullptr;
        }
        if (!d.failure)
            vma_lastadd(h, &d.report);
        lock.lock();
        d.ready = true;
        done[i] = d;
    };
    // A file may be taken when a helper is free.  Helpers are returned in
    // order, so a file is never far ahead of the ones moved in.
    auto can_take = [&] { return !stop && next < files.size() && !idle.empty(); };
    // A thread takes the free helper it used last when there is one: the
    // helper's buffers are then still in its processor's cache rather than
    // another's.
    std::vector<unsigned> user(helpers.size(), ~0u);  // the thread that used each last
    auto take = [&](unsigned t, size_t &i, size_t &k) {
        i = next++;
        auto own = std::find_if(idle.rbegin(), idle.rend(), [&](size_t h) { return user[h] == t; });
        const auto at = own != idle.rend() ? std::prev(own.base()) : std::prev(idle.end());
        k = *at;
        idle.erase(at);
        user[k] = t;
    };
    auto work = [&](unsigned t) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++starved;
            freed.wait(lock, [&] { return stop || next >= files.size() || !idle.empty(); });
            --starved;
            if (!can_take())
                return;
            size_t i, k;
            take(t, i, k);
            encode(i, k, t, lock);
            if (i == awaited) {
                // Woken after the lock is let go, the calling thread does
                // not wait for it again.
                lock.unlock();
                ready.notify_one();
                lock.lock();
            }
        }
    };
    // Without a caller to tell while it waits, the calling thread encodes
    // files too, whenever the next one to move in is not ready: one thread
    // fewer is started, and the threads are as many as the jobs.  Every
    // wait and wake-up between threads costs a system call and a switch.
    const bool caller_encodes = !waiting;
    std::vector<std::thread> threads;
    for (unsigned k = caller_encodes ? 1 : 0; k < jobs; ++k) {
        try {
            threads.emplace_back(work, k);
        } catch (const std::system_error &) {
            break;  // the threads that started do the work
        }
    }
    if (threads.empty())
        return AddAll(files, 1, added);

    Failure result;
    uint64_t moved = 0;  // bytes of the files moved in
    for (size_t i = 0; i < files.size() && !result; ++i) {
        Done d;
        {
            std::unique_lock<std::mutex> lock(mutex);
            awaited = i;
            const auto is_ready = [&] { return done[i].ready; };
            if (caller_encodes) {
                while (!done[i].ready) {
                    if (can_take()) {
                        size_t j, k;
                        take(0, j, k);
                        encode(j, k, 0, lock);
                    } else {
                        ready.wait(lock);
                    }
                }
            } else {
                while (!ready.wait_for(lock, std::chrono::milliseconds(50), is_ready)) {
                    // The files being read (or read and not moved in yet)
                    // count with what their helpers have read: an idle
                    // helper's meter is back at 0.
                    uint64_t read = 0;
                    for (const auto &m : meters)
                        read += m->done.load(std::memory_order_relaxed);
                    lock.unlock();
                    const bool go_on = waiting(std::min(moved + read, total), total);
                    lock.lock();
                    if (!go_on) {
                        cancel = true;
                        break;
                    }
                }
            }
            if (cancel) {
                result = Failure{Step::Add, VMA_ECANCEL, files[i].path, 0};
                stop = true;
                freed.notify_all();
                break;
            }
            d = done[i];
        }
        if (d.failure) {
            result = d.failure;
        } else {
            const int rc = vma_adopt(m_archive, helpers[d.helper], d.rec, &d.report);
            subfile *rec = nullptr;
            if (rc != VMA_OK || vma_getactive(m_archive, &rec) != VMA_OK) {
                result = Fail(Step::Add, rc, files[i].path);
            } else {
                m_mode = files[i].mode;
                m_records.push_back(rec);
                m_added[rec] = Added{files[i].path, files[i].mode};
                m_unchanged = false;
                if (!added(i, rec))
                    result = Failure{Step::Add, VMA_ECANCEL, i + 1 < files.size() ? files[i + 1].path : files[i].path, 0};
            }
        }
        if (i < sizes.size())
            moved += sizes[i];
        std::unique_lock<std::mutex> lock(mutex);
        meters[d.helper]->done = 0;
        idle.push_back(d.helper);
        if (result)
            stop = true;
        const bool wake = starved > 0;
        lock.unlock();
        if (result)
            freed.notify_all();
        else if (wake)
            freed.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    freed.notify_all();
    for (std::thread &t : threads)
        t.join();
    vma_setmode(m_archive, m_mode);
    return result;
}

Failure ArchiveSession::Reserve(subfile **rec) {
    *rec = nullptr;
    const int rc = vma_new(m_archive, rec);
    if (rc != VMA_OK)
        return Fail(Step::Create, rc);
    m_records.push_back(*rec);
    return Failure();
}

Failure ArchiveSession::Withdraw(const std::vector<subfile *> &recs, bool dirty_before) {
    for (subfile *rec : recs)
        if (const Failure f = Drop(rec))
            return f;
    if (!dirty_before)
        m_unchanged = true;
    return Failure();
}

Failure ArchiveSession::Add(const std::string &path, const Attributes &attributes, subfile **rec) {
    Failure applied;
    Failure f = Add(
        path,
        [&](subfile *) {
            applied = Apply(attributes);
            return !applied;
        },
        rec);
    return f.step == Step::Prepare ? applied : f;
}

Failure ArchiveSession::Add(const std::string &path, const std::function<bool(subfile *)> &prepare, subfile **rec) {
    if (rec)
        *rec = nullptr;
    subfile *added = nullptr;
    int rc = vma_new(m_archive, &added);
    if (rc != VMA_OK)
        return Fail(Step::Create, rc, path);
    // A subfile without its data never stays behind, and an archive
    // without changes has none after it.
    const bool dirty = IsDirty();
    auto discard = [&](Failure f) {
        if (Activate(added) == VMA_OK && vma_delete(m_archive) == VMA_OK && !dirty)
            m_unchanged = true;
        return f;
    };
    if (!prepare(added))
        return discard(Fail(Step::Prepare, VMA_OK, path));
    if ((rc = Activate(added)) != VMA_OK)
        return discard(Fail(Step::Select, rc, path));
    if ((rc = vma_add_flags(m_archive, path.c_str(), m_smaller ? VMA_ADD_SMALLER : 0)) != VMA_OK)
        return discard(Fail(Step::Add, rc, path));
    m_records.push_back(added);
    m_added[added] = Added{path, m_mode};
    m_unchanged = false;
    if (rec)
        *rec = added;
    return Failure();
}

Attributes AttributesOf(const subfile &rec) {
    Attributes a;
    a.fn = std::string(rec.fn);
    a.ft = std::string(rec.ft);
    a.fm = std::string(rec.fm);
    a.date = Date{rec.year, rec.month, rec.day};
    a.time = TimeOfDay{rec.hour, rec.minute, rec.second};
    a.recfm = rec.recfm;
    a.lrecl = rec.lrecl;
    a.method = std::string(rec.method);
    return a;
}

Failure ArchiveSession::Readd(subfile *rec, const Attributes &changes, subfile **out) {
    const auto it = m_added.find(rec);
    if (it == m_added.end())
        return Fail(Step::Add, VMA_EWRITTEN);
    const Added from = it->second;
    Attributes a = AttributesOf(*rec);
    a.recfm = changes.recfm.value_or(*a.recfm);
    a.lrecl = changes.lrecl.value_or(*a.lrecl);
    a.method = changes.method.value_or(*a.method);
    const unsigned mode = m_mode;
    if (const Failure f = SetMode(from.mode))
        return f;
    const Failure f = Add(from.path, a, out);
    SetMode(mode);
    return f;
}

subfile *ArchiveSession::NameTaken(const std::string &fn, const std::string &ft, const std::string &fm,
                                   const subfile *except) {
    // Each part on its own, in strings short enough to need no allocation:
    // asked for each of thousands of files being added, over thousands of
    // records.
    std::string want[3] = {fn, ft, fm};
    for (std::string &w : want)
        LowerLatin1(w);
    std::string part;
    const auto same = [&part](const char *field, const std::string &lower) {
        part = field;
        LowerLatin1(part);
        return part == lower;
    };
    for (subfile *r : m_records)
        if (r != except && same(r->fn, want[0]) && same(r->ft, want[1]) && same(r->fm, want[2]))
            return r;
    return nullptr;
}

Failure ArchiveSession::Drop(subfile *rec) {
    int rc = Activate(rec);
    if (rc != VMA_OK)
        return Fail(Step::Select, rc);
    rc = vma_delete(m_archive);
    if (rc != VMA_OK)
        return Fail(Step::Delete, rc);
    m_records.erase(std::remove(m_records.begin(), m_records.end(), rec), m_records.end());
    m_added.erase(rec);
    if (m_retained == rec)
        m_retained = nullptr;
    return Failure();
}

Failure ArchiveSession::Delete(subfile *rec) {
    if (const Failure f = Drop(rec))
        return f;
    m_unchanged = false;
    return Failure();
}

Failure ArchiveSession::Change(subfile *rec, const Attributes &attributes) {
    const int rc = Activate(rec);
    if (rc != VMA_OK)
        return Fail(Step::Select, rc);
    m_unchanged = false;
    return Apply(attributes);
}

Failure ArchiveSession::Retain(subfile *rec) {
    int rc = Activate(rec);
    if (rc != VMA_OK)
        return Fail(Step::Select, rc);
    rc = vma_retain(m_archive);
    if (rc != VMA_OK)
        return Fail(Step::Retain, rc);
    m_retained = rec;
    m_retainedUnchanged = m_unchanged;
    return Failure();
}

void ArchiveSession::Release(bool restore) {
    // Ends the retention begun by Retain, on its subfile even when another
    // one became active meanwhile (Readd).
    if (m_retained)
        Activate(m_retained);
    m_retained = nullptr;
    if (vma_release(m_archive, restore ? 1 : 0) == VMA_OK && restore)
        m_unchanged = m_retainedUnchanged;
}

bool ArchiveSession::IsDirty() const {
    int dirty = 0;
    vma_isdirty(m_archive, &dirty);
    return dirty != 0 && !m_unchanged;
}

Failure ArchiveSession::Commit(bool drop_unrecognised, bool overwrite) {
    if (IsDirty() && UnrecognisedBytes().bytes && !drop_unrecognised)
        return Failure{Step::Unrecognised, VMA_OK, m_path, 0};
    const int rc = vma_commit_flags(m_archive, overwrite ? VMA_COMMIT_CHANGED : 0);
    if (rc != VMA_OK)
        return Fail(Step::Commit, rc, m_path);
    m_added.clear();  // their data is in the archive now
    m_unchanged = false;
    return Failure();
}

Failure ArchiveSession::CommitAs(const std::string &path) {
    const int rc = vma_commit_as(m_archive, path.c_str());
    if (rc != VMA_OK)
        return Fail(Step::Commit, rc, path);
    m_path = path;
    m_added.clear();
    m_unchanged = false;
    return Failure();
}

namespace {

// The files of OpenExtractEach.  The calling thread decodes each subfile
// into pieces, which a thread of the writer's own writes into host files in
// order, at most kQueued bytes of pieces waiting at a time; what became of
// each file goes back to the calling thread, which alone tells the caller.
// After a failure the writer waits until the caller has heard of it and
// said whether to go on.
class FileWriter {
public:
    // Small pieces, so that many small files fit in the queue and the
    // decoding runs on while the writer waits for the system; the writer
    // gathers a large file's pieces into writes of kWrite bytes.
    static constexpr size_t kPiece = 32 * 1024;
    static constexpr size_t kQueued = 4 * 1024 * 1024;
    static constexpr size_t kBatch = 16;  // pieces
    static constexpr size_t kWrite = 256 * 1024;

    struct Item {
        bool begin = false, end = false;
        std::string path;                   // begin: the host file
        std::vector<unsigned char> data;    // bytes to append
        ArchiveSession::Extracted outcome;  // end: failure is the decoding's
    };

    FileWriter(vma_hostfile *maker, Existing existing, const ArchiveSession::ExtractedFn &told)
        : m_maker(maker), m_existing(existing), m_told(told) {
        m_thread = std::thread([this] { Run(); });
    }
    // Whatever happens to the caller, the thread is done with before the
    // writer goes; what was not written by then is dropped.
    ~FileWriter() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = m_stopped = true;
        }
        m_work.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        vma_hostfile_free(m_maker);
    }

    // Hands item on, waiting while too much is queued (meanwhile the caller
    // hears of the files made), and gives next a buffer with room for
    // kPiece bytes.  false when the caller said stop.
    bool Push(Item &&item, std::vector<unsigned char> &next) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!Tell(lock))
                return false;
            if (m_queue.empty() || m_queued + item.data.capacity() <= kQueued)
                break;
            WaitForNews(lock);
        }
        m_queued += item.data.capacity();
        m_queue.push_back(std::move(item));
        if (!m_spare.empty()) {
            next = std::move(m_spare.back());
            m_spare.pop_back();
        }
        // An idle writer is woken for a batch, not for every piece: most
        // files then cost no system call to hand over.
        const bool wake = m_writer_waiting && (m_queue.size() >= kBatch || m_queued >= kQueued / 4);
        lock.unlock();
        if (wake)
            m_work.notify_one();
        next.clear();
        next.reserve(kPiece);
        return true;
    }

    // The caller hears of the files made so far.  false when it said stop.
    bool Tell() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return Tell(lock);
    }

    // Every file queued is made, and the caller has heard of each.  false
    // when it said stop.
    bool Finish() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closing = true;
        m_work.notify_one();
        for (;;) {
            if (!Tell(lock))
                return false;
            if (m_finished && m_told_queue.empty())
                return true;
            WaitForNews(lock);
        }
    }

private:
    // Each side is woken only while it waits: most hand-overs then take no
    // system call.
    void WaitForNews(std::unique_lock<std::mutex> &lock) {
        m_caller_waiting = true;
        m_news.wait(lock);
        m_caller_waiting = false;
    }

    void News() {
        if (m_caller_waiting)
            m_news.notify_one();
    }

    bool Tell(std::unique_lock<std::mutex> &lock) {
        while (!m_stop && !m_told_queue.empty()) {
            ArchiveSession::Extracted out = std::move(m_told_queue.front());
            m_told_queue.pop_front();
            lock.unlock();
            const bool go_on = m_told(out);
            lock.lock();
            if (!go_on)
                m_stop = m_stopped = true;
            if (out.failure)
                m_paused = false;
            // The writer waits for this only after a failure, or to stop.
            if (m_writer_waiting && (out.failure || m_stop))
                m_work.notify_one();
        }
        return !m_stop;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            while (!m_stop && (m_paused || (m_queue.empty() && !m_closing))) {
                m_writer_waiting = true;
                m_work.wait(lock);
                m_writer_waiting = false;
            }
            if (m_stop || m_queue.empty())
                break;
            // Half the queue at most at a time, so that the caller can fill
            // the other half meanwhile.
            std::deque<Item> batch;
            size_t taken = 0;
            while (!m_queue.empty() && (batch.empty() || taken + m_queue.front().data.capacity() <= kQueued / 2)) {
                taken += m_queue.front().data.capacity();
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
            lock.unlock();
            std::vector<std::vector<unsigned char>> spare;
            std::vector<ArchiveSession::Extracted> told;
            size_t written = 0;
            bool failed = false;
            while (!batch.empty() && !failed && !m_stopped) {
                Item &item = batch.front();
                if (Write(item)) {
                    failed = static_cast<bool>(item.outcome.failure);
                    told.push_back(std::move(item.outcome));
                }
                written += item.data.capacity();
                spare.push_back(std::move(item.data));
                batch.pop_front();
            }
            lock.lock();
            // After a failure the rest waits until the caller has heard of it.
            while (!batch.empty()) {
                m_queue.push_front(std::move(batch.back()));
                batch.pop_back();
            }
            m_queued -= written;
            for (auto &b : spare)
                m_spare.push_back(std::move(b));
            for (auto &t : told)
                m_told_queue.push_back(std::move(t));
            m_paused = failed;
            News();
        }
        if (m_begun)
            vma_hostfile_end(m_maker, nullptr);
        m_begun = false;
        m_finished = true;
        m_news.notify_one();
    }

    // The writer thread's part of item, outside the lock; true when it
    // ends a file and its outcome is to be told.
    bool Write(Item &item) {
        const bool skip = m_existing == Existing::Skip;
        if (item.begin) {
            m_path = item.path;
            m_failure = Failure();
            m_skipped = false;
            const int rc = vma_hostfile_begin(m_maker, m_path.c_str(),
                                              m_existing == Existing::Replace ? VMA_EXTRACT_REPLACE : 0);
            m_begun = rc == VMA_OK;
            if (rc == VMA_EEXIST && skip)
                m_skipped = true;
            else if (rc != VMA_OK)
                m_failure = Fail(Step::Extract, rc, m_path);
        }
        if (m_begun && !m_failure && !item.data.empty()) {
            if (item.end && m_stage.empty()) {
                WriteBytes(item.data.data(), item.data.size());  // a whole small file, or the end of a large one
            } else {
                if (m_stage.size() + item.data.size() > kWrite)
                    Flush();
                m_stage.insert(m_stage.end(), item.data.begin(), item.data.end());
            }
        }
        if (!item.end)
            return false;
        Flush();
        ArchiveSession::Extracted &out = item.outcome;
        // What failed first in the file's bytes is told: the file's own
        // failure came before the decoding's.
        if (!m_skipped && !m_failure && out.failure)
            m_failure = out.failure;
        if (m_begun) {
            m_begun = false;
            const int rc = vma_hostfile_end(m_maker, m_failure ? nullptr : &out.rec);
            if (rc == VMA_EEXIST && skip && !m_failure)
                m_skipped = true;
            else if (rc != VMA_OK && !m_failure)
                m_failure = Fail(Step::Extract, rc, m_path);
        }
        out.failure = m_skipped ? Failure() : m_failure;
        out.skipped = m_skipped;
        return true;
    }

    void WriteBytes(const unsigned char *p, size_t n) {
        const int rc = vma_hostfile_write(m_maker, p, n);
        if (rc != VMA_OK)
            m_failure = Fail(Step::Extract, rc, m_path);
    }

    void Flush() {
        if (m_begun && !m_failure && !m_stage.empty())
            WriteBytes(m_stage.data(), m_stage.size());
        m_stage.clear();
    }

    vma_hostfile *m_maker;
    const Existing m_existing;
    const ArchiveSession::ExtractedFn &m_told;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_work, m_news;  // the writer waits on one, the caller on the other
    bool m_writer_waiting = false, m_caller_waiting = false;
    std::deque<Item> m_queue;  // pieces waiting to be written
    size_t m_queued = 0;       // their buffers' bytes
    std::vector<std::vector<unsigned char>> m_spare;  // buffers written out, for reuse
    std::deque<ArchiveSession::Extracted> m_told_queue;  // files made (or not), to tell
    bool m_paused = false;    // a failure is waiting to be told
    bool m_stop = false;      // the caller said stop: the rest is dropped
    std::atomic<bool> m_stopped{false};  // the same, looked at by the writer between pieces
    bool m_closing = false;   // nothing more is coming
    bool m_finished = false;  // the thread is through

    // The writer thread's own: the file it is making, and its bytes not
    // written yet.
    std::vector<unsigned char> m_stage;
    std::string m_path;
    bool m_begun = false, m_skipped = false;
    Failure m_failure;
};

}  // namespace

Failure ArchiveSession::OpenExtractEach(const std::string &path, const OpenOptions &options, Existing existing,
                                        const PlaceFn &place, const ExtractedFn &extracted) {
    std::unique_ptr<FileWriter> writer;
    std::vector<unsigned char> buffer;  // for the next piece
    bool serial = false;  // no thread to be had: each file is made as Extract makes it
    const FoundFn found = [&](subfile *rec) {
        if (writer && !writer->Tell())
            return false;
        std::string where;
        if (!place(rec, where))
            return false;
        if (where.empty())
            return true;
        if (!writer && !serial) {
            vma_hostfile *maker = nullptr;
            if (vma_hostfile_new(m_archive, &maker) == VMA_OK) {
                try {
                    writer = std::make_unique<FileWriter>(maker, existing, extracted);
                } catch (const std::system_error &) {
                    vma_hostfile_free(maker);
                    serial = true;
                }
            } else {
                serial = true;
            }
        }
        Extracted out;
        out.path = where;
        if (serial) {
            out.failure = Extract(rec, where, existing, &out.skipped);
            out.rec = *rec;
            out.substituted = Substitutions();
            return extracted(out);
        }
        FileWriter::Item item;
        item.begin = true;
        item.path = where;
        item.data = std::move(buffer);
        item.data.reserve(FileWriter::kPiece);
        const Failure f = ExtractTo(rec, [&](const void *data, size_t len) {
            const unsigned char *p = static_cast<const unsigned char *>(data);
            while (len > 0) {
                const size_t n = std::min(len, FileWriter::kPiece - item.data.size());
                item.data.insert(item.data.end(), p, p + n);
                p += n;
                len -= n;
                if (item.data.size() == FileWriter::kPiece) {
                    std::vector<unsigned char> next;
                    if (!writer->Push(std::move(item), next))
                        return false;
                    item = FileWriter::Item();
                    item.data = std::move(next);
                }
            }
            return true;
        });
        out.rec = *rec;
        out.substituted = Substitutions();
        if (f) {
            out.failure = f;
            out.failure.path = where;
        }
        item.end = true;
        item.outcome = std::move(out);
        return writer->Push(std::move(item), buffer);
    };
    Failure f = OpenEach(path, options, found);
    if (writer && !writer->Finish() && !f)
        f = Failure{Step::Open, VMA_ECANCEL, path, 0};
    return f;
}

}  // namespace plovik
