/*
 * Builds a modal yes-or-no question from a BackupConfirmContent and turns its outcome into a bool.
 * The constructor lays out title, warning, rows, note, question and buttons from top to bottom,
 * and an empty warning, note or question gets no widget at all, so it leaves no gap. The two
 * buttons only call reject() and accept(); showBackupConfirmDialog() awaits the dialog and maps
 * its result code to the answer.
 */
#include "backup_confirm_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/show_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

BackupConfirmDialog::BackupConfirmDialog(const BackupConfirmContent& c, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("backup_confirm_dialog"));
    setProperty("role", QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(c.title);
    // Qt does not pass a layout direction on to a child that is a window, so a right-to-left
    // parent has to be copied by hand.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("warning"), AppColors::danger).pixmap(24, 24));
    titleRow->addWidget(icon);
    auto* title = new QLabel(c.title);
    title->setObjectName(QStringLiteral("backup_confirm_title"));
    title->setProperty("role", QStringLiteral("titleMedium"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    if (!c.warning.isEmpty()) {
        auto* warning = new QLabel(c.warning);
        warning->setObjectName(QStringLiteral("backup_confirm_warning"));
        warning->setProperty("role", QStringLiteral("warningNote"));
        warning->setWordWrap(true);
        // Plain text keeps a name or message with angle brackets from being read as rich text by
        // the label's automatic detection.
        warning->setTextFormat(Qt::PlainText);
        column->addWidget(warning);
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setColumnMinimumWidth(0, 90);
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const auto& [label, value] : c.rows) {
        auto* name = new QLabel(label);
        name->setProperty("role", QStringLiteral("captionMuted"));
        auto* text = new QLabel(value);
        text->setObjectName(QStringLiteral("backup_confirm_value_%1").arg(r));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setMinimumWidth(60);
        // The caption is aligned to the top so that it stays beside the first line when its value
        // wraps over several.
        grid->addWidget(name, r, 0, Qt::AlignTop);
        grid->addWidget(text, r, 1);
        ++r;
    }
    column->addLayout(grid);
    if (!c.note.isEmpty()) {
        auto* note = new QLabel(c.note);
        note->setObjectName(QStringLiteral("backup_confirm_note"));
        note->setProperty("role", QStringLiteral("warningNote"));
        note->setWordWrap(true);
        note->setTextFormat(Qt::PlainText);
        column->addWidget(note);
    }
    if (!c.question.isEmpty()) {
        auto* question = new QLabel(c.question);
        question->setObjectName(QStringLiteral("backup_confirm_question"));
        question->setWordWrap(true);
        column->addWidget(question);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(c.cancel);
    m_cancel->setObjectName(QStringLiteral("backup_confirm_cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_confirm = new QPushButton(c.confirm);
    m_confirm->setObjectName(QStringLiteral("backup_confirm_confirm"));
    m_confirm->setProperty("variant", QStringLiteral("danger"));
    // Enter must not overwrite anything by accident: the safe answer is the default.
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // The 48 is the column's side margins, 24 on each side. The default width of 400 gives a
    // maximum of 448 and a minimum of 340; a width of 200 gives 248 for both, since the minimum
    // must not exceed the maximum.
    setMaximumWidth(c.width + 48);
    setMinimumWidth(std::min(c.width + 48, 340));
}

QCoro::Task<bool> showBackupConfirmDialog(QWidget* parent, BackupConfirmContent content)
{
    auto* dialog = new BackupConfirmDialog(content, parent);
    const std::optional<bool> answer = co_await showDialog<bool, BackupConfirmDialog>(
        dialog, [](BackupConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    // A dialog that ends without an answer counts as no.
    co_return answer.value_or(false);
}

}  // namespace kiv
