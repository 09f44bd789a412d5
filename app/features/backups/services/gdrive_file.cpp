/*
 * Turns one JSON entry of a Drive file list into a GDriveFile, falling back to defaults for
 * whatever is absent or of another type instead of throwing.
 */
#include "gdrive_file.h"

namespace kiv {

namespace {
QString text(const nlohmann::ordered_json& file, const char* key)
{
    const auto it = file.find(key);
    return it != file.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
}  // namespace

GDriveFile GDriveFile::fromJson(const nlohmann::ordered_json& file)
{
    GDriveFile out;
    if (!file.is_object())
        return out;
    out.id = text(file, "id");
    out.name = text(file, "name");
    out.createdTime = text(file, "createdTime");
    const auto size = file.find("size");
    // A size of "2048" and one of 2048 both give 2048; a text such as "12 kB" fails the conversion
    // and gives 0.
    if (size != file.end()) {
        if (size->is_number_integer())
            out.size = size->get<std::int64_t>();
        else if (size->is_string()) {
            bool ok = false;
            const qlonglong value = QString::fromStdString(size->get<std::string>()).toLongLong(&ok);
            out.size = ok ? value : 0;
        }
    }
    return out;
}

}  // namespace kiv
