#pragma once
// A line edit for a password: hidden as bullets until its eye button at the end shows the text.

#include <QLineEdit>

namespace kiv {

class PasswordField : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);
    bool isShown() const { return echoMode() == QLineEdit::Normal; }
    void setShown(bool shown);
    QAction* eyeAction() const { return m_eye; }

Q_SIGNALS:
    void shownToggled(bool shown);

private:
    QAction* m_eye;
};

}  // namespace kiv
