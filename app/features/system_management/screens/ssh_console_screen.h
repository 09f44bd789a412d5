#pragma once
// The SSH console on /ssh_console: the rail, a header with the session's status and Disconnect,
// and either the connection panel (target, user, the connect button, the failure, the form) or,
// while connected, the output pane with the macros (a strip above it on phones, a column at its
// end side otherwise) and the command line with its history keys. In a device preview only the
// PC-only notice shows. The page reads SshConsoleState; closing it closes the session at once.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace kiv {

class CredentialVault;
class GlassNavBar;
class LocaleProvider;
class MacroSidebar;
class MacroStrip;
class Navigator;
class PcOnlyNotice;
class RbacProvider;
class SshConsoleState;
class SshHostKeyStore;
class SshOutputPane;
class TermField;

class SSHConsoleScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<CredentialVault> vault;  // none: nothing is prefilled
        std::shared_ptr<SshHostKeyStore> hostKeys;
    };

    SSHConsoleScreen(RbacProvider& rbac, LocaleProvider& locale, Navigator& navigator, Services services,
                     QWidget* parent = nullptr);
    ~SSHConsoleScreen() override;

    SshConsoleState& state() const { return *m_state; }
    SshOutputPane* output() const { return m_output; }
    QLineEdit* commandLine() const { return m_command; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QPushButton* trustKeyButton() const { return m_trustKey; }
    QPushButton* formToggle() const { return m_toggleForm; }
    MacroStrip* macroStrip() const { return m_strip; }
    MacroSidebar* macroSidebar() const { return m_sidebar; }
    PcOnlyNotice* pcOnlyNotice() const { return m_notice; }
    QLabel* errorBox() const { return m_error; }
    QLabel* targetLabel() const { return m_target; }

    // What the buttons run.
    QCoro::Task<void> connectNow();
    QCoro::Task<void> runQuickCommand(QString command);
    QCoro::Task<void> trustNewKey();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildConnectionPanel();
    QWidget* buildForm();
    QWidget* buildSession();
    void refresh();
    void relayout();

    std::unique_ptr<SshConsoleState> m_state;
    Services m_services;
    GlassNavBar* m_rail = nullptr;
    QLabel* m_dot = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_disconnect = nullptr;
    QStackedWidget* m_body = nullptr;
    PcOnlyNotice* m_notice = nullptr;
    QScrollArea* m_panel = nullptr;
    QLabel* m_target = nullptr;
    QPushButton* m_toggleForm = nullptr;
    QLabel* m_user = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_trustKey = nullptr;
    QWidget* m_form = nullptr;
    TermField* m_host = nullptr;
    TermField* m_port = nullptr;
    TermField* m_username = nullptr;
    TermField* m_password = nullptr;
    TermField* m_key = nullptr;
    QPushButton* m_passwordChip = nullptr;
    QPushButton* m_keyChip = nullptr;
    QWidget* m_session = nullptr;
    MacroStrip* m_strip = nullptr;
    MacroSidebar* m_sidebar = nullptr;
    SshOutputPane* m_output = nullptr;
    QLineEdit* m_command = nullptr;
    QPushButton* m_send = nullptr;
    bool m_mobile = false;
};

}  // namespace kiv
