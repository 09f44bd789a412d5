#include "qt_file_picker.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace kiv {

namespace {

// Resumes when the dialog finishes, and also when it is destroyed first.
class DialogWatcher : public QObject {
    Q_OBJECT
public:
    explicit DialogWatcher(QDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int result) { end(result); });
        connect(dialog, &QObject::destroyed, this, [this] { end(QDialog::Rejected); });
    }
    int result() const { return m_result; }

Q_SIGNALS:
    void ended();

private:
    void end(int result)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_result = result;
        Q_EMIT ended();
    }
    bool m_ended = false;
    int m_result = QDialog::Rejected;
};

}  // namespace

QCoro::Task<std::optional<QString>> QtFilePicker::pickFile(QStringList extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    auto watcher = std::make_unique<DialogWatcher>(dialog.data());
    dialog->open();
    co_await qCoro(watcher.get(), &DialogWatcher::ended);
    std::optional<QString> chosen;
    if (dialog) {
        if (watcher->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
        dialog->deleteLater();
    }
    co_return chosen;
}

}  // namespace kiv

#include "qt_file_picker.moc"
