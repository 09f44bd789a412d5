/*
 * Keeps the process's one picker behind a mutex. Callers get their own shared_ptr, so a picker
 * replaced while pickFile is pending lives on as long as its caller holds it.
 */
#include "file_picker.h"

#include <mutex>

namespace kiv {

namespace {
std::mutex& pickerMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<FilePicker>& pickerSlot()
{
    static std::shared_ptr<FilePicker> picker;
    return picker;
}
}  // namespace

std::shared_ptr<FilePicker> FilePicker::instance()
{
    std::lock_guard lock(pickerMutex());
    return pickerSlot();
}

void FilePicker::setInstance(std::shared_ptr<FilePicker> picker)
{
    std::lock_guard lock(pickerMutex());
    pickerSlot() = std::move(picker);
}

}  // namespace kiv
