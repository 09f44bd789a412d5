#include "inventory_sync_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/system_management/data/voucher_provider.h"
#include "widgets/busy_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

InventorySyncTab::InventorySyncTab(VoucherProvider& vouchers, LocaleProvider& locale, QWidget* parent, Refresh refresh)
    : QWidget(parent), m_vouchers(vouchers), m_locale(locale), m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("inventory_sync_tab"));
    if (!m_refresh)
        m_refresh = [this] { return m_vouchers.refreshInventoryFromDb(); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    auto* waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("ci_starting"));
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new BusySpinner(AppColors::primary, 4), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ci_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ci_inventory_title"));
    m_title->setProperty("role", QStringLiteral("titleMedium"));
    m_refreshButton = new QToolButton;
    m_refreshButton->setObjectName(QStringLiteral("ci_refresh"));
    m_refreshButton->setProperty("role", QStringLiteral("dialogClose"));
    m_refreshButton->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), AppColors::iconDark));
    m_refreshButton->setIconSize({20, 20});
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { detach(refreshInventory()); });
    m_refreshSpinner = new BusySpinner(AppColors::primary, 2);
    m_refreshSpinner->setObjectName(QStringLiteral("ci_refreshing"));
    m_refreshSpinner->setFixedSize(20, 20);
    m_refreshSpinner->hide();
    header->addWidget(m_title, 1);
    header->addWidget(m_refreshButton);
    header->addWidget(m_refreshSpinner);
    column->addLayout(header);
    m_sections = new QWidget;
    m_sections->setObjectName(QStringLiteral("ci_sections"));
    new QVBoxLayout(m_sections);
    m_sections->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sections, 1);
    m_stack->addWidget(content);

    connect(&m_locale, &LocaleProvider::changed, this, &InventorySyncTab::applyTexts);
    applyTexts();

    // After the first frame; the context ends the call when the tab is gone first.
    QTimer::singleShot(0, this, &InventorySyncTab::becomeReady);
}

void InventorySyncTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.ciInvTitle());
    m_refreshButton->setToolTip(s.ciRefreshTip());
    m_refreshButton->setAccessibleName(s.ciRefreshTip());
}

void InventorySyncTab::becomeReady()
{
    m_ready = true;
    m_stack->setCurrentIndex(1);
    // Not awaited: the figures follow the card holder, which logs its own failures.
    detach(m_refresh());
}

QCoro::Task<void> InventorySyncTab::refreshInventory()
{
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    m_refreshButton->hide();
    m_refreshSpinner->show();
    QPointer<InventorySyncTab> self = this;
    Refresh refresh = m_refresh;
    co_await refresh();
    if (!self)
        co_return;
    m_refreshing = false;
    m_refreshSpinner->hide();
    m_refreshButton->show();
}

}  // namespace kiv
