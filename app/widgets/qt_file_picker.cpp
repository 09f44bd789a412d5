/*
 * Opens a file dialog limited to the given extensions and suspends the caller's coroutine until
 * showDialog delivers the chosen path or nothing.
 */
#include "qt_file_picker.h"

#include "widgets/show_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace kiv {

QCoro::Task<std::optional<QString>> QtFilePicker::pickFile(QStringList extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // All patterns form one filter: "png" and "jpg" become "*.png *.jpg".
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    co_return co_await showDialog<QString, QFileDialog>(
        dialog, [](QFileDialog& d, int result) -> std::optional<QString> {
            // Cancelling and an empty selection both give no value, so callers have one case to
            // handle.
            if (result != QDialog::Accepted || d.selectedFiles().isEmpty())
                return std::nullopt;
            return d.selectedFiles().constFirst();
        });
}

}  // namespace kiv
