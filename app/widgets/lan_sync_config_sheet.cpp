/*
 * Builds the dialog that links to the desktop PC and runs its connect sequence. The client holds
 * the link state: redraw reads it again after its changed signal and around a connect attempt,
 * while the fields are filled once, in the constructor. Connecting is a coroutine that stores the
 * key, then tries the address, and closes the sheet only on success. The sheet keeps a reference
 * to the client, so the client must outlive it.
 */
#include "lan_sync_config_sheet.h"

#include "core/lan_sync/lan_sync_banner_view.h"
#include "core/lan_sync/lan_sync_client.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "button_text.h"
#include "root_window_presenter.h"
#include "show_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Letters become capitals as they are typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input in place and accepts whatever it holds, so the key's format is not
    // checked here.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

QLabel* fieldLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("labelMedium"));
    label->setBuddy(buddy);
    return label;
}

}  // namespace

LanSyncConfigSheet::LanSyncConfigSheet(LanSyncClient& client, QWidget* parent) : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("lan_sync_config_sheet"));
    setModal(true);
    setWindowTitle(QStringLiteral("Desktop Kiv Wi-Fi Link"));
    // Qt does not pass a layout direction on to a child that is a window, so the dialog copies it
    // from its parent.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    setMinimumWidth(340);
    setMaximumWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("lan_sheet_icon"));
    auto* title = new QLabel(QStringLiteral("Desktop Kiv Wi-Fi Link"));
    title->setObjectName(QStringLiteral("lan_sheet_title"));
    title->setProperty("role", QStringLiteral("titleMedium"));
    head->addWidget(m_icon);
    head->addWidget(title);
    head->addStretch(1);
    column->addLayout(head);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lan_sheet_status"));
    m_status->setTextFormat(Qt::PlainText);  // the PC's host name comes from the network
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("lan_sheet_address"));
    m_address->setPlaceholderText(QStringLiteral("e.g. ") + client.fallbackHost());
    m_address->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    // Without a stored address the fallback becomes real text, not just a placeholder, so pressing
    // Connect at once sends it.
    m_address->setText(client.hostAddress().value_or(client.fallbackHost()));
    column->addWidget(fieldLabel(QStringLiteral("Desktop PC Wi-Fi IP Address"), m_address));
    column->addWidget(m_address);

    m_key = new QLineEdit;
    m_key->setObjectName(QStringLiteral("lan_sheet_key"));
    m_key->setPlaceholderText(QStringLiteral("XXXX-XXXX-XXXX"));
    m_key->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_key->setValidator(new UpperCaseValidator(m_key));
    m_key->setText(client.syncKey());
    column->addWidget(fieldLabel(QStringLiteral("Sync key (PC: Documents\\Kiv\\lan_sync_key.txt)"), m_key));
    column->addWidget(m_key);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("lan_sheet_close"));
    close->setProperty("variant", QStringLiteral("text"));
    // Push buttons in a dialog are auto-default, and a focused one would take over Enter. Turning
    // that off here and on Sync Now leaves Connect & Sync as the default button.
    close->setAutoDefault(false);
    m_syncNow = new QPushButton(QStringLiteral("Sync Now"));
    m_syncNow->setObjectName(QStringLiteral("lan_sheet_sync_now"));
    m_syncNow->setProperty("variant", QStringLiteral("text"));
    m_syncNow->setAutoDefault(false);
    // Qt reads a single ampersand in button text as a shortcut marker, so this label goes through
    // buttonText first.
    m_connect = new QPushButton(buttonText(QStringLiteral("Connect & Sync")));
    m_connect->setObjectName(QStringLiteral("lan_sheet_connect"));
    m_connect->setDefault(true);
    buttons->addWidget(close);
    buttons->addWidget(m_syncNow);
    buttons->addWidget(m_connect);
    column->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_syncNow, &QPushButton::clicked, this, [this] { detach(m_client.syncNow()); });
    connect(m_connect, &QPushButton::clicked, this, [this] { detach(connectAndSync()); });
    connect(&m_client, &LanSyncClient::changed, this, &LanSyncConfigSheet::redraw);
    setTabOrder(m_address, m_key);
    setTabOrder(m_key, m_connect);
    m_address->setFocus();
    // Needs the labels and buttons made above; it gives the icon, status and button states their
    // first values.
    redraw();
}

QString LanSyncConfigSheet::statusText() const { return m_status->text(); }

void LanSyncConfigSheet::redraw()
{
    const bool linked = lanSyncIsLinked(m_client);
    m_icon->setPixmap(MaterialIcons::icon(linked ? QStringLiteral("check_circle") : QStringLiteral("wifi_tethering"),
                                          linked ? AppColors::lanLinked : AppColors::lanNotReached)
                          .pixmap(24, 24));
    const LanSyncBannerView status = lanSyncSheetStatus(m_client);
    m_status->setText(status.text);
    QPalette ink = m_status->palette();
    ink.setColor(QPalette::WindowText, status.colour);
    m_status->setPalette(ink);
    m_syncNow->setVisible(linked);
    // Disabled while an attempt runs, so it must be redrawn whenever m_connecting changes.
    m_connect->setEnabled(!m_connecting);
}

// Runs one attempt: key first, then address, so that the connection is tried with the key just
// typed. The sheet can be destroyed during either wait, so members are touched again only after
// the QPointer check.
QCoro::Task<void> LanSyncConfigSheet::connectAndSync()
{
    // A second call during a running attempt ends here, without connectFinished.
    if (m_connecting)
        co_return;
    m_connecting = true;
    redraw();
    QPointer<LanSyncConfigSheet> self(this);
    LanSyncClient& client = m_client;
    // A blank field leaves the client's present key as it is instead of replacing it with nothing.
    if (!m_key->text().trimmed().isEmpty())
        co_await client.setSyncKey(m_key->text());
    if (!self)
        co_return;
    const bool answered = co_await client.setManualHostIp(m_address->text());
    if (!self)
        co_return;
    // Cleared before redraw, which enables the Connect button from this flag.
    m_connecting = false;
    redraw();
    // An answer alone is not enough: with a key problem or no key the sheet stays open, so the
    // status can be read and the fields corrected.
    if (answered && !client.hasKeyProblem() && !client.syncKey().isEmpty())
        accept();
    // Sent after success and failure alike, but not when the sheet went away during a wait.
    emit connectFinished();
}

QCoro::Task<void> showLanSyncConfigSheet(LanSyncClient& client, const RootWindowPresenter* root, QWidget* context)
{
    QWidget* parent = root ? root->window() : nullptr;
    if (!parent && context)
        parent = context->window();
    if (!parent)
        co_return;
    auto* sheet = new LanSyncConfigSheet(client, parent);
    // Any dialog result maps to true and the value is dropped: callers learn only that the sheet
    // has closed.
    co_await showDialog<bool, LanSyncConfigSheet>(sheet, [](LanSyncConfigSheet&, int) -> std::optional<bool> { return true; });
}

}  // namespace kiv
