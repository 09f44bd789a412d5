/*
 * Shows one delegated account's name, e-mail and, unless the mail went out, its password, each
 * beside a copy button. The mail result passed in steers the dialog: its success or failure
 * decides whether there is a password row and which banner appears, and an empty result means the
 * caller has no send to report. The constructor builds everything once from the account it is
 * given, so an open dialog keeps those values. The coroutine at the end wraps the dialog for
 * callers and yields no value.
 */
#include "uad_credentials_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/form_parts.h"
#include "widgets/floating_message.h"
#include "widgets/notice_banner.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

UadCredentialsDialog::UadCredentialsDialog(LocaleProvider& locale, const DelegatedAccount& account,
                                           std::optional<MailDispatchResult> mail, QWidget* parent)
    : QDialog(parent)
{
    setUpFormDialog(this, QStringLiteral("credentials_dialog"));
    // 440 of content where the window has room.
    setMaximumWidth(488);
    // 488 is the 440 of content plus the 24 margin on each side. A parent window 1200 wide gives a
    // minimum of 488, equal to the maximum, so the width is fixed; one 400 wide gives 384, which
    // leaves 8 free on each side.
    setMinimumWidth(std::min(488, parent ? parent->window()->width() - 16 : 488));
    const AppStrings s = AppStrings::of(locale);
    setWindowTitle(s.uadCredTitle());

    // An empty result and a failed send both count as not emailed, so both lead to a password row
    // below.
    const bool emailed = mail && mail->ok;
    const bool showTemporary = !emailed && account.isPasswordVisible();

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("key"), QColor::fromRgba(pillarColor(account.pillar())))
                        .pixmap(24, 24));
    auto* title = new QLabel(s.uadCredTitle());
    title->setProperty("role", QStringLiteral("titleLarge"));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(8);
    int row = 0;
    // Adds one grid row; the key only forms the object names, so "email" gives cred_value_email
    // and cred_copy_email. Capturing by reference is fine because the helper runs only inside this
    // constructor.
    auto addRow = [&](const QString& key, const QString& label, const QString& value) {
        auto* name = new QLabel(label + QLatin1Char(':'));
        name->setProperty("role", QStringLiteral("titleSmall"));
        auto* text = new QLabel(value);
        text->setObjectName(QStringLiteral("cred_value_") + key);
        // A label left to detect its own format could take a password containing markup for rich
        // text and hide some of its characters.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setBold(true);
        text->setFont(mono);
        text->setWordWrap(true);
        auto* copy = new QToolButton;
        copy->setObjectName(QStringLiteral("cred_copy_") + key);
        copy->setIcon(MaterialIcons::icon(QStringLiteral("content_copy"), AppColors::onSurfaceMuted));
        copy->setToolTip(s.uadTipCopy());
        copy->setAccessibleName(s.uadTipCopy());
        copy->setAutoRaise(true);
        // The click comes after the constructor has returned, so the label, value and strings are
        // captured by copy.
        connect(copy, &QToolButton::clicked, this, [label, value, s] {
            QGuiApplication::clipboard()->setText(value);
            FloatingMessages::show({s.uadCopied(label), Toast::successColor(), std::chrono::milliseconds(1000),
                                    QStringLiteral("content_copy")});
        });
        rows->addWidget(name, row, 0);
        rows->addWidget(text, row, 1);
        rows->addWidget(copy, row, 2);
        ++row;
    };
    addRow(QStringLiteral("name"), s.uadCredName(), account.username);
    addRow(QStringLiteral("email"), s.uadCredEmail(), account.email.isEmpty() ? s.uadCredNotSet() : account.email);
    // Both branches show the same field; only the label differs, naming it temporary when the
    // account says its password is visible.
    if (showTemporary)
        addRow(QStringLiteral("password"), s.uadCredTempPass(), account.displayPassword);
    else if (!emailed)
        addRow(QStringLiteral("password"), s.password(), account.displayPassword);
    rows->setColumnStretch(1, 1);

    m_banner = new NoticeBanner;
    m_banner->setObjectName(QStringLiteral("cred_banner"));
    // The order matters: a send that was tried is reported first, good or bad, and the account's
    // own e-mail picks the text only when there is no result.
    if (emailed)
        m_banner->setNotice(AppColors::success, QStringLiteral("mark_email_read"), s.uadBannerEmailed(account.email));
    else if (mail)
        m_banner->setNotice(AppColors::warning, QStringLiteral("warning"), s.uadBannerNotDelivered(mail->message));
    else if (!account.email.isEmpty())
        m_banner->setNotice(AppColors::warning, QStringLiteral("warning"), s.uadBannerHashed());
    else
        m_banner->setNotice(AppColors::warning, QStringLiteral("warning"), s.uadBannerLegacy());

    auto* close = new QPushButton(s.close());
    close->setObjectName(QStringLiteral("cred_close"));
    close->setProperty("variant", QStringLiteral("dialog"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addLayout(titleRow);
    column->addLayout(rows);
    column->addWidget(m_banner);
    column->addWidget(close, 0, Qt::AlignTrailing);
}

QCoro::Task<void> showCredentialsDialog(QWidget* parent, LocaleProvider& locale, DelegatedAccount account,
                                        std::optional<MailDispatchResult> mail)
{
    auto* dialog = new UadCredentialsDialog(locale, account, std::move(mail), parent);
    // The converter returns nullopt for every exit code, since closing this dialog carries no
    // decision.
    co_await showDialog<bool, UadCredentialsDialog>(
        dialog, [](UadCredentialsDialog&, int) -> std::optional<bool> { return std::nullopt; });
}

}  // namespace kiv
