/*
 * Builds the modal question shown before an access point is restarted and turns the way it closes
 * into a plain bool. The constructor lays out the header, the server line and the buttons from the
 * given stat and wires the buttons to QDialog's two results. The coroutine creates that dialog,
 * waits on showDialog and reads the result code, with a missing answer counted as no. Nothing here
 * restarts anything: the caller acts on the returned bool.
 */
#include "ap_restart_confirm_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/network_analytics/widgets/report_badges.h"
#include "widgets/show_dialog.h"
#include "widgets/ui_font.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kiv {

namespace {
// Keeps a MAC or a name left to right inside an Arabic sentence.
QString isolated(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }
}  // namespace

ApRestartConfirmDialog::ApRestartConfirmDialog(const ModemFleetStat& stat, LocaleProvider& locale, QWidget* parent)
    : QDialog(parent)
{
    // The texts are fetched once here and no language change is followed, so an open dialog keeps
    // the language it was built in.
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("ap_restart_confirm_dialog"));
    setProperty("role", QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(s.rptRestartApTitle());
    // Qt does not pass a layout direction down to a child that is a window, so it is copied by
    // hand.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    setMaximumWidth(440);
    setMinimumWidth(320);

    auto* column = new QVBoxLayout(this);
    // No side margins, so the coloured header reaches both edges; the rows below bring their own
    // 20 px.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    auto* header = new QWidget(this);
    // A plain child widget paints no background by itself; with auto fill it paints the Window
    // colour of its palette, set just below.
    header->setAutoFillBackground(true);
    QPalette band = header->palette();
    band.setColor(QPalette::Window, AppColors::reportRestartContainer);
    header->setPalette(band);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(20, 16, 12, 16);
    auto* icon = new QLabel(header);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("warning"), AppColors::reportRestart).pixmap(32, 32));
    h->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(s.rptRestartApTitle(), header);
    title->setFont(uiFont(16, QFont::Bold));
    auto* name = new QLabel(stat.displayName, header);
    name->setFont(uiFont(12, QFont::Normal));
    setInk(name, AppColors::onSurfaceMuted);
    titles->addWidget(title);
    titles->addWidget(name);
    h->addLayout(titles, 1);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("ap_restart_close"));
    m_close->setProperty("role", QStringLiteral("dialogClose"));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::onSurfaceMuted));
    m_close->setAccessibleName(s.close());
    h->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(header);

    auto* serverLine = new QHBoxLayout;
    serverLine->setContentsMargins(20, 0, 20, 0);
    auto* router = new QLabel(this);
    router->setPixmap(MaterialIcons::icon(QStringLiteral("router"), AppColors::onSurfaceMuted).pixmap(16, 16));
    serverLine->addWidget(router);
    auto* server = new QLabel(s.rptServerZone(isolated(stat.macAddress), stat.zone), this);
    server->setObjectName(QStringLiteral("ap_restart_server"));
    server->setWordWrap(true);
    serverLine->addWidget(server, 1);
    column->addLayout(serverLine);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 4, 20, 0);
    buttons->addStretch(1);
    m_cancel = new QPushButton(locale.isRTL() ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("ap_restart_cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_confirm = new QPushButton(MaterialIcons::icon(QStringLiteral("restart_alt"), AppColors::onAccent),
                                s.rptConfirmRestartAp(), this);
    m_confirm->setObjectName(QStringLiteral("ap_restart_confirm"));
    m_confirm->setProperty("variant", QStringLiteral("amber"));
    // Enter confirms, unless the focus is on another button that takes Enter itself.
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // The cross and Cancel end in reject, as Escape does in QDialog, so each of them gives the
    // same result code.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

// stat is taken by value so that the coroutine frame holds its own copy; locale stays a reference
// and is used only before the wait.
QCoro::Task<bool> showApRestartConfirmDialog(QWidget* parent, ModemFleetStat stat, LocaleProvider& locale)
{
    auto* dialog = new ApRestartConfirmDialog(stat, locale, parent);
    // Accepted becomes true and any other result false; the empty optional is left for a dialog
    // that ended without an answer, which value_or also turns into false.
    const std::optional<bool> answer = co_await showDialog<bool, ApRestartConfirmDialog>(
        dialog, [](ApRestartConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

}  // namespace kiv
