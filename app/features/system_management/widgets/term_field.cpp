/*
 * Builds a labelled input as a single-line or a multi-line editor, decided once by the line count
 * in the options. One of the two editor pointers stays null for the field's whole life, and the
 * accessors branch on that. Typed edits leave through the changed signal, while values set by code
 * stay silent.
 */
#include "term_field.h"

#include "core/theme/app_colors.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kiv {

TermField::TermField(const Options& options, QWidget* parent) : QWidget(parent)
{
    setObjectName(options.key + QStringLiteral("_field"));
    setAttribute(Qt::WA_StyledBackground);
    // The object name must be set before this point, since it is written into the selector that
    // keeps the frame and the focus outline on this widget.
    setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"
                                 "#%1:focus-within { border-color: %4; }"
                                 "QLabel { color: %5; font-size: 11px; background: transparent; border: none; }"
                                 "QLineEdit, QPlainTextEdit { background: transparent; border: none; color: %6;"
                                 " font-family: monospace; selection-background-color: %4; }")
                      .arg(objectName(), AppColors::terminalField.name(), AppColors::terminalOutline.name(),
                           AppColors::primary.name(), AppColors::onDarkMuted.name(), AppColors::terminalText.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    m_label = new QLabel(options.label);
    m_label->setObjectName(options.key + QStringLiteral("_label"));
    column->addWidget(m_label);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    if (options.lines > 1) {
        m_block = new QPlainTextEdit;
        m_block->setObjectName(options.key);
        m_block->setFont(mono);
        m_block->setPlaceholderText(options.hint);
        m_block->setPlainText(options.initialValue);
        m_block->setTabChangesFocus(true);
        m_block->setLayoutDirection(Qt::LeftToRight);
        // Room for the asked lines plus 12 px: with a line spacing of 16, three lines give 16 * 3
        // + 12 = 60.
        m_block->setFixedHeight(m_block->fontMetrics().lineSpacing() * options.lines + 12);
        // Connected after the initial text is set, so that first value is not reported. Unlike
        // textEdited below, textChanged also fires for text set by code.
        connect(m_block, &QPlainTextEdit::textChanged, this, [this] { emit changed(m_block->toPlainText()); });
        column->addWidget(m_block);
        m_label->setBuddy(m_block);
    } else {
        m_line = new QLineEdit;
        m_line->setObjectName(options.key);
        m_line->setFont(mono);
        m_line->setPlaceholderText(options.hint);
        m_line->setText(options.initialValue);
        m_line->setLayoutDirection(Qt::LeftToRight);
        if (options.obscured)
            m_line->setEchoMode(QLineEdit::Password);
        if (options.numeric)
            m_line->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(m_line, &QLineEdit::textEdited, this, &TermField::changed);
        column->addWidget(m_line);
        m_label->setBuddy(m_line);
    }
    setFocusProxy(input());
}

QString TermField::text() const { return m_line ? m_line->text() : m_block->toPlainText(); }

void TermField::setText(const QString& text)
{
    // Without the blocker the multi-line editor would report this value as a change.
    const QSignalBlocker quiet(input());
    if (m_line)
        m_line->setText(text);
    else
        m_block->setPlainText(text);
}

QWidget* TermField::input() const { return m_line ? static_cast<QWidget*>(m_line) : m_block; }

}  // namespace kiv
