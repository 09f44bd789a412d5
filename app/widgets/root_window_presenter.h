#pragma once
// The root view's window as the place where app-wide dialogs open (the update dialog, the LAN
// link sheet) without a screen of their own: the navigator's window while it is shown.

#include "core/contracts/update_dialog_presenter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kiv {

class RootWindowPresenter : public QObject, public UpdateDialogPresenter {
    Q_OBJECT
public:
    explicit RootWindowPresenter(QWidget* navigator, QObject* parent = nullptr);

    // The navigator's window when it is shown, else none.
    QWidget* window() const;
    bool isMounted() const override { return window() != nullptr; }
    QCoro::Task<void> showUpdateDialog(std::shared_ptr<UpdateDialogState> state) override;

private:
    QPointer<QWidget> m_navigator;
};

}  // namespace kiv
