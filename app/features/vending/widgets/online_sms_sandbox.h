#pragma once
// The SMS telephony sandbox: a pasted payment message, the button that runs it through the
// fulfilment engine (a ring in place of its icon while it runs), and the engine's diagnostic
// stream, newest first, in a dark 180 px box.

#include <QWidget>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStringListModel;

namespace kiv {

class AppStrings;
class BusySpinner;

class OnlineSmsSandbox : public QWidget {
    Q_OBJECT
public:
    explicit OnlineSmsSandbox(QWidget* parent = nullptr);

    void applyTexts(const AppStrings& s);
    void setLog(const QStringList& lines);
    void setRunning(bool running);

    QString text() const;
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* executeButton() const { return m_execute; }
    QStringList logLines() const;
    bool showsReady() const;

    static constexpr int kStreamHeight = 180;

signals:
    void executeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_description;
    QPlainTextEdit* m_field;
    QPushButton* m_execute;
    BusySpinner* m_spinner;
    QLabel* m_streamTitle;
    QStackedWidget* m_stream;
    QLabel* m_ready;
    QListView* m_log;
    QStringListModel* m_lines;
};

}  // namespace kiv
