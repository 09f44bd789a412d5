/*
 * Keeps the real text in m_text while the document shows bullets. Each user change is replayed on
 * m_text from the position and counts Qt reports, then the new characters are masked. Masking
 * keeps the length, so a document position is also an index into m_text. m_masking marks the
 * class's own edits, which must not be read back as input.
 */
#include "masked_text_edit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kiv {

MaskedTextEdit::MaskedTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
    setLayoutDirection(Qt::LeftToRight);
    connect(document(), &QTextDocument::contentsChange, this, &MaskedTextEdit::onContentsChange);
}

QString MaskedTextEdit::masked(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c != QLatin1Char('\n'))
            c = QChar(0x2022);
    return out;
}

void MaskedTextEdit::setText(const QString& text)
{
    m_masking = true;
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text = normal;
    setPlainText(masked(normal));
    m_masking = false;
    m_edited = false;
}

// Typing "x" over two selected characters at 4 arrives as (4, 2, 1): two characters leave m_text
// at 4, "x" goes in, and a bullet replaces it on screen.
void MaskedTextEdit::onContentsChange(int position, int removed, int added)
{
    if (m_masking)
        return;
    // The document counts a line break as one character, as the kept text does.
    const int limit = int(m_text.size());
    const int from = std::clamp(position, 0, limit);
    m_text.remove(from, std::min(removed, limit - from));
    QTextCursor cursor(document());
    cursor.setPosition(position);
    // A change of the whole document counts its closing paragraph too.
    cursor.setPosition(std::min(position + added, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    inserted.replace(QChar::LineSeparator, QLatin1Char('\n'));
    m_text.insert(from, inserted);
    m_masking = true;
    cursor.insertText(masked(inserted));
    m_masking = false;
    m_edited = true;
    emit textEdited();
}

}  // namespace kiv
