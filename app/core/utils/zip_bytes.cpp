/*
 * Builds the archive in a growable libzip memory source, then reopens that source and copies its
 * content into a QByteArray. The source is reference-counted: one reference belongs to the
 * function, the other passes to the archive, whose close writes the ZIP data. Each libzip failure
 * that is checked becomes a std::runtime_error naming the step that failed.
 */
#include "zip_bytes.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace kiv {

namespace {

// The error is only read: the caller's own one is released by its owner.
[[noreturn]] void fail(const char* step, zip_error_t* error)
{
    throw std::runtime_error(std::string(step) + ": " + zip_error_strerror(error));
}

[[noreturn]] void failArchive(const char* step, zip_t* archive)
{
    // The reason is copied first because the text belongs to the archive, which zip_discard frees
    // without writing anything.
    const std::string reason = std::string(step) + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error(reason);
}

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

}  // namespace

QByteArray zipBytes(const std::vector<ZipEntry>& entries, std::time_t modified)
{
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target) {
        const std::string reason = std::string("ZIP buffer: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(reason);
    }
    zip_source_keep(target.get());  // the archive's close must leave the bytes to read back
    zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(target.get());  // the reference handed to the archive
        const std::string reason = std::string("ZIP open: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(reason);
    }
    for (const ZipEntry& entry : entries) {
        // The final 0 leaves the bytes with the caller: libzip reads them only at zip_close, so
        // `entries` must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        const QByteArray name = entry.name.toUtf8();
        // A repeated name replaces the earlier entry instead of failing. Only a successful add
        // takes over `data`, so the failure path frees it.
        const zip_int64_t index =
            data ? zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            failArchive("ZIP entry", archive);
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
        zip_file_set_mtime(archive, zip_uint64_t(index), modified, 0);
    }
    if (zip_close(archive) != 0)
        failArchive("ZIP close", archive);
    if (zip_source_open(target.get()) != 0)
        fail("ZIP read", zip_source_error(target.get()));
    zip_source_seek(target.get(), 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target.get());
    zip_source_seek(target.get(), 0, SEEK_SET);
    // A failed tell gives size -1 and read 0, which differ and so end in the error below.
    QByteArray bytes(qsizetype(size > 0 ? size : 0), Qt::Uninitialized);
    const zip_int64_t read = size > 0 ? zip_source_read(target.get(), bytes.data(), zip_uint64_t(size)) : 0;
    zip_source_close(target.get());
    if (read != size)
        fail("ZIP read", zip_source_error(target.get()));
    zip_error_fini(&error);
    return bytes;
}

}  // namespace kiv
