/*
 * Finds the visible window around a navigator widget and opens the update dialog over it. If the
 * navigator is gone or its window is hidden, showUpdateDialog finishes without a dialog.
 */
#include "root_window_presenter.h"

#include "core/update/update_dialog_state.h"
#include "show_dialog.h"
#include "update_dialog.h"

namespace kiv {

RootWindowPresenter::RootWindowPresenter(QWidget* navigator, QObject* parent) : QObject(parent), m_navigator(navigator) {}

QWidget* RootWindowPresenter::window() const
{
    if (!m_navigator)
        return nullptr;
    QWidget* top = m_navigator->window();
    return top && top->isVisible() ? top : nullptr;
}

QCoro::Task<void> RootWindowPresenter::showUpdateDialog(std::shared_ptr<UpdateDialogState> state)
{
    QWidget* parent = window();
    if (!parent)
        co_return;
    auto* dialog = new UpdateDialog(std::move(state), parent);
    // Every result maps to true: the wait is for the dialog to close, not for an answer.
    co_await showDialog<bool, UpdateDialog>(dialog, [](UpdateDialog&, int) -> std::optional<bool> { return true; });
}

}  // namespace kiv
