/*
 * Writes a zip, tar, tar.gz, gz or cpio file through libarchive, choosing the format and any gzip
 * filter from the Container kind. Each member then becomes a regular 0644 entry with its name and
 * size.
 */
#include "containers.h"

#include <archive.h>
#include <archive_entry.h>

namespace testsupport {

bool WriteContainer(const std::string &path, Container kind, const Members &members) {
    archive *a = archive_write_new();
    switch (kind) {
    case Container::kZip: archive_write_set_format_zip(a); break;
    case Container::kTar: archive_write_set_format_pax_restricted(a); break;
    case Container::kTarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        break;
    case Container::kGz:
        archive_write_set_format_raw(a);
        archive_write_add_filter_gzip(a);
        break;
    case Container::kCpio: archive_write_set_format_cpio_newc(a); break;
    }
    // Once a step fails, no further members are written, but the archive is still closed and
    // freed.
    bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    for (const auto &m : members) {
        if (!ok)
            break;
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, m.first.c_str());
        archive_entry_set_size(e, static_cast<la_int64_t>(m.second.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        ok = archive_write_header(a, e) == ARCHIVE_OK &&
             archive_write_data(a, m.second.data(), m.second.size()) == static_cast<la_ssize_t>(m.second.size());
        archive_entry_free(e);
        // A raw gz stream has room for only one entry, so every member after the first is left
        // out.
        if (kind == Container::kGz)
            break;
    }
    // Close runs even after a failure, and its result is combined with the earlier ones.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

}  // namespace testsupport
