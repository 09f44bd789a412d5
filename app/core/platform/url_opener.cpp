/*
 * Gives out the process's one opener, made on first use as the desktop one and again after
 * setInstance(nullptr). Callers get a reference without ownership, so they should not keep it
 * across a replacement.
 */
#include "url_opener.h"

#include <QDesktopServices>

namespace kiv {

namespace {
std::shared_ptr<UrlOpener>& current()
{
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}
}  // namespace

UrlOpener& UrlOpener::instance()
{
    auto& opener = current();
    if (!opener)
        opener = std::make_shared<DesktopUrlOpener>();
    return *opener;
}

void UrlOpener::setInstance(std::shared_ptr<UrlOpener> opener) { current() = std::move(opener); }

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace kiv
