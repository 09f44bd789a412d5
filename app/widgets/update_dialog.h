#pragma once
// The update dialog: draws its state's phase (title with the update icon, the text, the progress
// bar, the buttons) and forwards the buttons. A click outside does not close it; Escape and the
// window's close do, except while the package downloads.

#include "core/update/update_dialog_state.h"

#include <QDialog>
#include <QList>

#include <memory>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kiv {

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(std::shared_ptr<UpdateDialogState> state, QWidget* parent = nullptr);
    ~UpdateDialog() override;

    UpdateDialogState& state() const { return *m_state; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void redraw();

    std::shared_ptr<UpdateDialogState> m_state;
    QLabel* m_title;
    QLabel* m_text;
    QProgressBar* m_bar;
    QHBoxLayout* m_buttons;
    QList<QPushButton*> m_shownButtons;
    QList<UpdateDialogState::Button> m_shownKinds;
};

}  // namespace kiv
