#pragma once
// Opens an address (a web page, a local folder) with the desktop's handler. Tests put a fake in
// place.

#include <QUrl>

#include <memory>

namespace kiv {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no handler took the address.
    virtual bool open(const QUrl& url) = 0;

    static UrlOpener& instance();
    static void setInstance(std::shared_ptr<UrlOpener> opener);  // nullptr restores the default
};

// QDesktopServices.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

}  // namespace kiv
