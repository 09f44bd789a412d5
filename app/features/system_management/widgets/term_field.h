#pragma once
// A labelled input of the SSH console's connection form: monospaced white text on a near-black
// field, the label and hint inside it, a blue outline while focused. It takes its first value
// once, obscures its text when asked, has one or several lines, and reports every change.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kiv {

class TermField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString key;  // object name of the input
        QString label;
        QString initialValue;
        QString hint;
        bool obscured = false;
        int lines = 1;
        bool numeric = false;
    };

    explicit TermField(const Options& options, QWidget* parent = nullptr);

    QString text() const;
    // A value put in by the console (the stored connection), not a change of the user's.
    void setText(const QString& text);
    // The input that takes the focus.
    QWidget* input() const;

Q_SIGNALS:
    void changed(const QString& text);

private:
    QLabel* m_label;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_block = nullptr;
};

}  // namespace kiv
