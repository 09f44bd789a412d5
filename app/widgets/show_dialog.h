#pragma once
// The one way to show a dialog: open() (never a nested exec()), then wait until it finishes or is
// destroyed. Every show…Dialog function builds on showDialog.
//
//   QCoro::Task<std::optional<QString>> showNameDialog(QWidget* parent)
//   {
//       auto* dialog = new NameDialog(parent);
//       co_return co_await showDialog<QString>(dialog, [](NameDialog& d, int result) -> std::optional<QString> {
//           if (result != QDialog::Accepted) return std::nullopt;
//           return d.name();
//       });
//   }
//
// The caller, a widget, checks itself with a QPointer after the co_await.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace kiv {

// Ends once: when the dialog finishes, or when it is destroyed first (then Rejected).
class DialogWatcher : public QObject {
    Q_OBJECT
public:
    explicit DialogWatcher(QDialog* dialog);
    int result() const { return m_result; }
    bool ended() const { return m_ended; }

Q_SIGNALS:
    void finished();

private:
    void end(int result);
    bool m_ended = false;
    int m_result = QDialog::Rejected;
};

// Opens the dialog and answers read(dialog, result code) while the dialog still lives, or none
// when it was destroyed before finishing. The dialog is deleted later.
template <typename R, typename D>
QCoro::Task<std::optional<R>> showDialog(D* dialog, std::function<std::optional<R>(D&, int result)> read)
{
    QPointer<D> guard = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto watcher = std::make_unique<DialogWatcher>(dialog);
    dialog->open();
    if (!watcher->ended())
        co_await qCoro(watcher.get(), &DialogWatcher::finished);
    std::optional<R> answer;
    if (guard) {
        answer = read(*guard, watcher->result());
        guard->deleteLater();
    }
    co_return answer;
}

}  // namespace kiv
