// plovik-cli mount ARCHIVE DIR: the archive's subfiles as read-only files in
// DIR through FUSE, named and written as extract names and writes them;
// plovik-cli unmount DIR.  Linux only (libfuse3).
//
// The file system runs in one thread (the session is one handle).  A file's
// size is known from its first stat: from the sizes the scan found where
// they are exact, else by decoding it once.  Decoded files are kept in
// memory up to g_cache_bytes in all, the least recently read going first; a
// file larger than a quarter of that is decoded again for each read, up to
// the end of the part read.
#ifdef PLOVIK_MOUNT
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include "commands.h"
#include "support.h"

#include "naming.h"
#include "rules.h"

#include <CLI/CLI.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <memory>

extern char **environ;

namespace cli {
namespace {

// PLOVIK_MOUNT_CACHE (bytes) sets it, so that the tests need no large files.
uint64_t g_cache_bytes = 256ull << 20;

struct MountOptions {
    std::string archive, dir;
    bool foreground = false;
    unsigned mode = VMA_MODE_AUTO;
    unsigned encoding = VMA_HOST_UTF8;  // the locale's (AddEncodingOption)
    unsigned line_ends = kDefaultLineEnds;
    std::string pattern = "%n.%t.%m";
    plovik::UcmPair ucm;  // both or neither
};

struct File {
    subfile *rec;
    std::string name;
    int64_t size = -1;  // -1: not known yet
};

struct Mounted {
    plovik::ArchiveSession session;
    std::unique_ptr<plovik::ArchiveSource> source;
    unsigned mode = VMA_MODE_AUTO, encoding = VMA_HOST_UTF8;
    std::vector<File> files;
    std::map<std::string, size_t> by_name;
    // Decoded files, the most recently read first.
    std::list<std::pair<size_t, std::string>> cache;
    uint64_t cached = 0;
    time_t mounted = 0;
};

Mounted &Self() { return *static_cast<Mounted *>(fuse_get_context()->private_data); }

// The file a path names, or null.
File *Find(Mounted &m, const char *path) {
    if (*path == '/')
        ++path;
    const auto it = m.by_name.find(path);
    return it == m.by_name.end() ? nullptr : &m.files[it->second];
}

// Whether extracting writes exactly the bytes the scan counted: binary data,
// and text of one byte per character (record ends then added per line).
bool SizeKnown(const Mounted &m, const subfile *r) {
    const bool text = m.mode == VMA_MODE_TEXT || (m.mode == VMA_MODE_AUTO && r->type == VMA_TYPE_TEXT);
    return r->type != VMA_TYPE_UNKNOWN && (!text || m.encoding == VMA_HOST_LATIN1);
}

// The decoded file from the cache, or decoded now and kept (null when it
// is too large to keep, or cannot be decoded).
const std::string *Decoded(Mounted &m, size_t index, int &err) {
    for (auto it = m.cache.begin(); it != m.cache.end(); ++it)
        if (it->first == index) {
            m.cache.splice(m.cache.begin(), m.cache, it);
            return &m.cache.front().second;
        }
    File &f = m.files[index];
    if (f.size >= 0 && static_cast<uint64_t>(f.size) > g_cache_bytes / 4)
        return nullptr;
    std::string data;
    bool fits = true;
    const plovik::Failure failure = m.session.ExtractTo(f.rec, [&](const void *p, size_t n) {
        data.append(static_cast<const char *>(p), n);
        return fits = data.size() <= g_cache_bytes / 4;
    });
    if (failure && fits) {
        err = EIO;
        return nullptr;
    }
    if (!fits)
        return nullptr;
    f.size = static_cast<int64_t>(data.size());
    while (!m.cache.empty() && m.cached + data.size() > g_cache_bytes) {
        m.cached -= m.cache.back().second.size();
        m.cache.pop_back();
    }
    m.cached += data.size();
    m.cache.emplace_front(index, std::move(data));
    return &m.cache.front().second;
}

// The size of a file: known from the scan, or by decoding it.
int64_t Size(Mounted &m, size_t index) {
    File &f = m.files[index];
    if (f.size >= 0)
        return f.size;
    if (SizeKnown(m, f.rec)) {
        f.size = static_cast<int64_t>(m.session.ExtractSize(f.rec));
        return f.size;
    }
    int err = 0;
    if (!Decoded(m, index, err) && f.size < 0 && !err) {
        // Too large to keep: counted.
        uint64_t bytes = 0;
        if (!m.session.ExtractTo(f.rec, [&bytes](const void *, size_t n) { return bytes += n, true; }))
            f.size = static_cast<int64_t>(bytes);
    }
    return f.size < 0 ? 0 : f.size;
}

time_t Mtime(const subfile *r) {
    struct tm t = {};
    t.tm_year = r->year - 1900;
    t.tm_mon = r->month - 1;
    t.tm_mday = r->day;
    t.tm_hour = r->hour;
    t.tm_min = r->minute;
    t.tm_sec = r->second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

int GetAttr(const char *path, struct stat *st, struct fuse_file_info *) {
    Mounted &m = Self();
    std::memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        st->st_mtime = st->st_ctime = st->st_atime = m.mounted;
        return 0;
    }
    File *f = Find(m, path);
    if (!f)
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = Size(m, static_cast<size_t>(f - m.files.data()));
    st->st_mtime = st->st_ctime = st->st_atime = Mtime(f->rec);
    return 0;
}

int ReadDir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
            enum fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const File &f : Self().files)
        fill(buf, f.name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char *path, struct fuse_file_info *fi) {
    if (!Find(Self(), path))
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC))
        return -EROFS;
    fi->keep_cache = 1;  // the data never changes while mounted
    return 0;
}

int Read(const char *path, char *buf, size_t size, off_t off, struct fuse_file_info *) {
    Mounted &m = Self();
    File *f = Find(m, path);
    if (!f)
        return -ENOENT;
    const size_t index = static_cast<size_t>(f - m.files.data());
    int err = 0;
    if (const std::string *data = Decoded(m, index, err)) {
        if (static_cast<uint64_t>(off) >= data->size())
            return 0;
        const size_t n = std::min(size, data->size() - static_cast<size_t>(off));
        std::memcpy(buf, data->data() + off, n);
        return static_cast<int>(n);
    }
    if (err)
        return -err;
    // Too large to keep: decoded up to the end of the part read.
    uint64_t at = 0, end = static_cast<uint64_t>(off) + size;
    size_t copied = 0;
    const plovik::Failure failure = m.session.ExtractTo(f->rec, [&](const void *p, size_t n) {
        const uint64_t from = std::max<uint64_t>(at, static_cast<uint64_t>(off)), to = std::min<uint64_t>(at + n, end);
        if (from < to) {
            std::memcpy(buf + (from - static_cast<uint64_t>(off)), static_cast<const char *>(p) + (from - at),
                        to - from);
            copied = static_cast<size_t>(to - static_cast<uint64_t>(off));
        }
        at += n;
        return at < end;
    });
    if (failure && failure.code != VMA_ECANCEL)
        return -EIO;
    return static_cast<int>(copied);
}

// Everything that would change the archive: refused.
int ReadOnly() { return -EROFS; }

fuse_operations Operations() {
    fuse_operations ops = {};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.write = [](const char *, const char *, size_t, off_t, struct fuse_file_info *) { return ReadOnly(); };
    ops.create = [](const char *, mode_t, struct fuse_file_info *) { return ReadOnly(); };
    ops.mknod = [](const char *, mode_t, dev_t) { return ReadOnly(); };
    ops.mkdir = [](const char *, mode_t) { return ReadOnly(); };
    ops.unlink = [](const char *) { return ReadOnly(); };
    ops.rmdir = [](const char *) { return ReadOnly(); };
    ops.symlink = [](const char *, const char *) { return ReadOnly(); };
    ops.link = [](const char *, const char *) { return ReadOnly(); };
    ops.rename = [](const char *, const char *, unsigned) { return ReadOnly(); };
    ops.chmod = [](const char *, mode_t, struct fuse_file_info *) { return ReadOnly(); };
    ops.chown = [](const char *, uid_t, gid_t, struct fuse_file_info *) { return ReadOnly(); };
    ops.truncate = [](const char *, off_t, struct fuse_file_info *) { return ReadOnly(); };
    ops.utimens = [](const char *, const struct timespec[2], struct fuse_file_info *) { return ReadOnly(); };
    ops.setxattr = [](const char *, const char *, const char *, size_t, int) { return ReadOnly(); };
    ops.removexattr = [](const char *, const char *) { return ReadOnly(); };
    return ops;
}

int Mount(const MountOptions &o) {
    if (const char *bytes = std::getenv("PLOVIK_MOUNT_CACHE"))
        g_cache_bytes = std::strtoull(bytes, nullptr, 10);
    auto m = std::make_unique<Mounted>();
    plovik::OpenOptions options;
    options.tables = Tables(o.ucm);
    options.mode = o.mode;
    options.encoding = o.encoding;
    options.line_ends = o.line_ends;
    std::string error;
    if (!OpenTarget(m->session, o.archive, options, m->source, error))
        return Error(o.archive, "", error);
    m->mode = o.mode;
    m->encoding = o.encoding;
    m->mounted = std::time(nullptr);
    std::vector<subfile *> records;
    m->session.Records(records);
    // Named as extract names them, repeated names numbered the same way.
    const std::wstring pattern = FromHost(o.pattern);
    std::vector<std::wstring> names;
    for (subfile *r : records)
        names.push_back(plovik::OutputName(pattern, r));
    plovik::RepeatedNames repeated;
    names = repeated.Number(names);
    for (size_t i = 0; i < records.size(); ++i) {
        m->files.push_back({records[i], ToHost(names[i])});
        m->by_name.emplace(m->files.back().name, i);
    }

    // Read-only for the kernel too; one thread.
    std::vector<std::string> args = {"plovik-cli", o.dir, "-s", "-o", "ro,fsname=plovik,subtype=plovik"};
    if (o.foreground)
        args.push_back("-f");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const fuse_operations ops = Operations();
    const int rc = fuse_main(static_cast<int>(args.size()), argv.data(), &ops, m.get());
    return rc == 0 ? 0 : 1;
}

int Unmount(const std::string &dir) {
    // fusermount3 unmounts for a user who is not root, as FUSE tools do.
    std::vector<std::string> args = {"fusermount3", "-u", dir};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "fusermount3", nullptr, nullptr, argv.data(), environ) != 0)
        return Error(dir, "", std::string(_("cannot run fusermount3: ")) + std::strerror(errno));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;  // fusermount3 has said why
}

}  // namespace

void set_mount_command(CLI::App *sub) {
    auto o = std::make_shared<MountOptions>();
    sub->add_option("ARCHIVE", o->archive, _("Archive, or ARCHIVE:MEMBER, ARCHIVE:SUBFILE inside another file"))
        ->required();
    sub->add_option("DIR", o->dir, _("Folder to show the subfiles in"))->required()->check(CLI::ExistingDirectory);
    sub->add_flag("-f,--foreground", o->foreground, _("Stay in the foreground until unmounted"));
    sub->add_option("--mode", o->mode, _("Conversion mode: auto, text or binary (default auto)"))
        ->transform(CLI::CheckedTransformer(kModes));
    AddEncodingOption(sub, o->encoding);
    AddLineEndsOption(sub, o->line_ends, N_("the files' text"));
    sub->add_option("--pattern", o->pattern, _("File name pattern: %n %t %m, %N %T %M upper case (default %n.%t.%m)"));
    AddUcmOptions(sub, o->ucm);
    AddMemberLimitOption(sub);
    sub->callback([o] { Finish(Mount(*o)); });
}

void set_unmount_command(CLI::App *sub) {
    auto dir = std::make_shared<std::string>();
    sub->add_option("DIR", *dir, _("Folder an archive is mounted on"))->required();
    sub->callback([dir] { Finish(Unmount(*dir)); });
}

}  // namespace cli

#endif  // PLOVIK_MOUNT
