/*
 * Shares a file by having the current FileRevealer show it. The process's one sheet is made on
 * first use, and again after the slot was set to nullptr.
 */
#include "share_sheet.h"

#include "core/observability/debug_log.h"
#include "core/platform/file_revealer.h"
#include "core/utils/state_error.h"

namespace kiv {

namespace {

std::shared_ptr<ShareSheet>& shareSheetCurrent()
{
    static std::shared_ptr<ShareSheet> sheet;
    return sheet;
}

}  // namespace

ShareSheet& ShareSheet::instance()
{
    if (!shareSheetCurrent())
        shareSheetCurrent() = std::make_shared<DesktopShareSheet>();
    return *shareSheetCurrent();
}

void ShareSheet::setInstance(std::shared_ptr<ShareSheet> sheet) { shareSheetCurrent() = std::move(sheet); }

QCoro::Task<void> DesktopShareSheet::share(QString path)
{
    try {
        co_await FileRevealer::instance().reveal(path);
    } catch (...) {
        // The exception ends here, so share completes normally even when the file is missing;
        // callers cannot tell from it whether anything was shown.
        logLine(QStringLiteral("ShareSheet"), QStringLiteral("Could not show the file: ") + exceptionText(std::current_exception()));
    }
}

}  // namespace kiv
