/*
 * Puts up one shop's page over several turns of the event loop, then fills it with figures worked
 * out on a worker. The constructor builds the header and matrix at once and queues the charts and
 * ledger as steps; refreshes are held until the steps are done, since refresh() needs the charts.
 * After that a change in the registry or the language marks m_refresh stale, and refresh() gives
 * m_figuresJob a job whose result m_showing sets part by part. The header keeps to the shop as it
 * was passed in.
 */
#include "individual_shop_dashboard.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/utils/report_dashboard.h"
#include "features/clients_registry/widgets/reports/chart_card_container.h"
#include "features/clients_registry/widgets/reports/dashboard_charts.h"
#include "features/clients_registry/widgets/reports/monthly_performance_matrix_widget.h"
#include "features/clients_registry/widgets/reports/report_filter_dialog.h"
#include "features/clients_registry/widgets/shops_performance/unified_transaction_ledger.h"
#include "widgets/reveal_in_turns.h"
#include "widgets/shown_refresh.h"
#include "widgets/steps_in_turns.h"
#include "widgets/elided_label.h"
#include "widgets/scroll_page_in_one_pass.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kiv {

namespace {
const QString kShopDashboardDot = QStringLiteral(" \u2022 ");
}

QString IndividualShopDashboard::initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

// Empty fields keep their separators: serial 7 in zone North without an address gives "ID: 7 •
// North • ". The constructor makes one label per line returned, so the header has one in phone
// landscape and two otherwise.
QStringList IndividualShopDashboard::detailLines(const Shop& shop, bool oneLine)
{
    const QString where = QStringLiteral("ID: ") + shop.serialNo + kShopDashboardDot + shop.location + kShopDashboardDot + shop.address;
    const QString owner = shop.ownerName + kShopDashboardDot + shop.ownerPhone;
    if (oneLine)
        return {where + kShopDashboardDot + owner};
    return {where, owner};
}

IndividualShopDashboard::IndividualShopDashboard(ClientsProvider& clients, LocaleProvider& locale, Shop shop, bool phone,
                                                 bool phoneLandscape, std::function<void()> back, QWidget* parent)
    : QWidget(parent),
      m_clients(clients),
      m_locale(locale),
      m_shop(std::move(shop)),
      m_phone(phone),
      m_cardTypes(clients.availableCardTypes())
{
    m_refresh = new ShownRefresh(this, [this] { refresh(); });
    m_showing = new StepsInTurns(this);
    setObjectName(QStringLiteral("individual_shop_dashboard"));
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shop_dashboard_content"));
    content->setProperty("role", QStringLiteral("reportsPage"));
    content->setAttribute(Qt::WA_StaticContents);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(phone ? 8 : 16, phone ? 8 : 16, phone ? 8 : 16, 24);
    column->setSpacing(16);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("shop_dashboard_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    paintScrollPageInOnePass(*scroll);
    outer->addWidget(scroll);

    // Header: back, avatar, name and details.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("shop_header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(phone ? 8 : 14);
    m_back = new QToolButton;
    m_back->setObjectName(QStringLiteral("shop_back"));
    m_back->setProperty("variant", QStringLiteral("chartFilter"));
    m_back->setIcon(MaterialIcons::icon(m_locale.isRTL() ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back"),
                                        AppColors::iconInk));
    m_back->setIconSize({22, 22});
    m_back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    // `back` may be empty, and the button then does nothing. The timer gets its own copy of the
    // callback with no context object, so the call still comes if this page goes first.
    connect(m_back, &QToolButton::clicked, this, [callback = std::move(back)] {
        // Posted: the callback drops this dashboard.
        if (callback)
            QTimer::singleShot(0, callback);
    });
    headerRow->addWidget(m_back, 0, Qt::AlignVCenter);
    m_avatar = new QLabel(initialOf(m_shop.name));
    m_avatar->setObjectName(QStringLiteral("shop_avatar"));
    const int size = phone ? 36 : 48;
    m_avatar->setFixedSize(size, size);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setFont(uiFont(phone ? 16 : 20, QFont::Bold));
    m_avatar->setProperty("role", phone ? QStringLiteral("shopAvatarSmall") : QStringLiteral("shopAvatar"));
    headerRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    m_name = new ElidedLabel(m_shop.name);
    m_name->setObjectName(QStringLiteral("shop_name"));
    m_name->setFont(uiFont(phone ? 16 : 20, QFont::Bold));
    text->addWidget(m_name);
    for (const QString& line : detailLines(m_shop, phoneLandscape)) {
        auto* label = new ElidedLabel(line);
        label->setObjectName(QStringLiteral("shop_detail"));
        label->setProperty("role", QStringLiteral("labelMedium"));
        text->addWidget(label);
        m_details.push_back(label);
    }
    headerRow->addLayout(text, 1);
    column->addWidget(header);

    // The cards are made inside the page: placed afterwards, each was styled anew under the style sheet.
    m_matrix = new MonthlyPerformanceMatrixWidget(m_clients, m_locale, phone, content);
    m_matrix->setShop(m_shop.id);
    column->addWidget(m_matrix);

    column->addStretch(1);
    // The matrix shows in a turn of its own. The charts are made in the next, inside the page
    // (made with it, they held the turn of the press that opened it), and each shows in a turn of
    // its own. The ledger (not on a phone) is made in a turn of its own after them and shown in
    // the next. The figures follow.
    m_refresh->setHeld(true);
    std::vector<std::function<void()>> steps = RevealInTurns::showingEach({m_matrix});
    // Filled by the step that makes the charts and read by the two after it: the steps are listed
    // now, while the charts they show don't exist yet, so their order in the list must stay.
    auto showCharts = std::make_shared<std::vector<std::function<void()>>>();
    steps.emplace_back([this, phone, content, column, showCharts] {
        m_charts = new DashboardCharts(m_locale, phone, phone ? 380 : 340, false, content);
        m_charts->setSelectedTypes(QSet<std::int64_t>(m_cardTypes.begin(), m_cardTypes.end()));
        // Show and resize events before this turn found no charts to arrange, so the first
        // arrangement is made here.
        m_charts->setStacked(screenTypeOf(this) == ScreenType::mobile);
        connect(m_charts, &DashboardCharts::filterRequested, this, [this] { detach(chooseCardTypes()); });
        *showCharts = RevealInTurns::showingEach({m_charts->trendCard(), m_charts->typeCard()});
        column->insertWidget(column->indexOf(m_matrix) + 1, m_charts);
    });
    for (std::size_t i = 0; i < 2; ++i)
        steps.emplace_back([showCharts, i] { (*showCharts)[i](); });
    if (!phone) {
        steps.emplace_back([this, content, column] {
            m_ledger = new UnifiedTransactionLedger(m_locale, m_shop, content);
            // The stretch stays last, and count() - 1 is its place: with header, matrix, charts
            // and stretch that is 3, so the ledger lands between the charts and the stretch.
            column->insertWidget(column->count() - 1, m_ledger);
            m_ledger->hide();
        });
        steps.emplace_back([this] { m_ledger->show(); });
    }
    // The hold ends after the last step. refresh() uses m_charts without a check and takes a null
    // m_ledger to mean that no entries are wanted, so it mustn't run before the steps have made
    // them.
    new RevealInTurns(this, std::move(steps), [this] { m_refresh->setHeld(false); });

    connect(&m_clients, &ClientsProvider::changed, m_refresh, &ShownRefresh::markStale);
    connect(&m_locale, &LocaleProvider::changed, this, [this] {
        setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
        if (m_charts)
            m_charts->applyTexts();
        m_refresh->markStale();
    });
}

QString IndividualShopDashboard::initialText() const { return m_avatar->text(); }

// The static_cast relies on the constructor putting nothing but ElidedLabels into m_details,
// although the list is typed as plain QLabels; a label of another kind added there would break it.
QStringList IndividualShopDashboard::detailTexts() const
{
    QStringList lines;
    for (const QLabel* label : m_details)
        lines << static_cast<const ElidedLabel*>(label)->fullText();
    return lines;
}

void IndividualShopDashboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_charts)
        m_charts->setStacked(screenTypeOf(this) == ScreenType::mobile);
}

void IndividualShopDashboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_charts)
        m_charts->setStacked(screenTypeOf(this) == ScreenType::mobile);
}

// The year is read anew each time, so a page left open over New Year moves on at its next refresh,
// and it is set on the matrix before matrixJob() is taken from it. The job captures its inputs and
// not `this`, so its own code reads no member of the dashboard while on the worker.
void IndividualShopDashboard::refresh()
{
    const int year = clock().now().date().year();
    m_matrix->setYear(year);
    auto job = [matrix = m_matrix->matrixJob(), index = m_clients.transactionIndex(), all = m_clients.transactions(),
                shopId = m_shop.id, year, cardTypes = m_cardTypes, withLedger = m_ledger != nullptr] {
        Figures f{matrix(), ReportDashboard::compute(*index, year, ReportDashboard::shopSlots(*index, shopId), cardTypes), {}};
        // The shop's entries by the index's shop slot, in the holder's order.
        const int slot = index->shopIndex(shopId);
        // Entry i of the index stands for transaction i of the list, so entries of shops 3, 5, 3
        // with slot 3 pick transactions 0 and 2. A negative slot means the index has no such shop,
        // and nothing is picked; without a ledger the copying is skipped.
        if (withLedger && slot >= 0) {
            const auto& entries = index->entries();
            for (std::size_t i = 0; i < entries.size() && i < all->size(); ++i)
                if (entries[i].shop == slot)
                    f.own.push_back((*all)[i]);
        }
        return f;
    };
    // The matrix, the charts, then the ledger, each with its layout and paint in a turn of its own.
    m_figuresJob.run(std::move(job), [this](Figures figures) {
        // Shared because the steps run after this callback has returned, and the first and the
        // last both need it. Moving the dashboard part out leaves the matrix and the entries
        // whole.
        auto shown = std::make_shared<Figures>(std::move(figures));
        std::vector<std::function<void()>> charts = m_charts->settingFigures(std::move(shown->dashboard));
        m_showing->run({[this, shown] { m_matrix->showMatrix(shown->matrix); }, std::move(charts[0]), std::move(charts[1]),
                        [this, shown] {
                            if (m_ledger)
                                m_ledger->setTransactions(std::move(shown->own));
                            // Counted in the last step, ledger or not, so refreshCount() moves
                            // only once the earlier parts of this refresh have been set.
                            ++m_shown;
                        }});
    });
}

// The dialog is awaited and the dashboard may be gone when it ends, so `self` is checked before a
// member is touched again. Without a choice the selection stays; a choice goes straight to the
// charts, with no refresh() from here. The charts must exist when this is called. `kiv::` is
// needed because this method's name hides the free function.
QCoro::Task<void> IndividualShopDashboard::chooseCardTypes()
{
    QPointer<IndividualShopDashboard> self = this;
    const std::optional<QSet<std::int64_t>> chosen = co_await kiv::chooseCardTypes(
        this, m_locale, AppStrings::of(m_locale).filterCards(), m_cardTypes, m_charts->selectedTypes());
    if (self && chosen)
        m_charts->setSelectedTypes(*chosen);
}

}  // namespace kiv
