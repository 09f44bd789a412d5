#pragma once
// A multi-line field for a secret (a service account's key): it shows one bullet per character
// and keeps line breaks, while text() gives what was typed or pasted. Undo is off: its steps
// would hold the masked text.

#include <QPlainTextEdit>

namespace kiv {

class MaskedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MaskedTextEdit(QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    // Whether the user changed the text since the last setText.
    bool isEdited() const { return m_edited; }

Q_SIGNALS:
    void textEdited();

private:
    void onContentsChange(int position, int removed, int added);
    static QString masked(const QString& text);

    QString m_text;
    bool m_masking = false;
    bool m_edited = false;
};

}  // namespace kiv
