#pragma once
// Where the update dialog shows: the root view's window. The root view registers one with the
// update prompt while its window exists.

#include <QCoro/QCoroTask>

#include <memory>

namespace kiv {

class UpdateDialogState;

class UpdateDialogPresenter {
public:
    virtual ~UpdateDialogPresenter() = default;
    // The root navigator exists and its window is shown.
    virtual bool isMounted() const = 0;
    // Shows the dialog of `state` modally over the root window; completes once it has closed.
    virtual QCoro::Task<void> showUpdateDialog(std::shared_ptr<UpdateDialogState> state) = 0;
};

}  // namespace kiv
