/*
 * Turns a dialog's finish or destruction into one signal; whichever comes second is ignored, so
 * the first result stays.
 */
#include "show_dialog.h"

namespace kiv {

DialogWatcher::DialogWatcher(QDialog* dialog)
{
    connect(dialog, &QDialog::finished, this, [this](int result) { end(result); });
    connect(dialog, &QObject::destroyed, this, [this] { end(QDialog::Rejected); });
}

void DialogWatcher::end(int result)
{
    if (m_ended)
        return;
    m_ended = true;
    m_result = result;
    emit finished();
}

}  // namespace kiv
