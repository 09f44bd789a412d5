/*
 * Builds the strip with only its loading line visible, then fills it from one detached coroutine.
 * load() reads the period summaries and the MAC registry, lets ApDrillDownHistory turn them into
 * rows and passes these to finish(), which replaces the loading line with the grid or the
 * no-history text. The panel can be destroyed while load() is suspended, so load() checks a
 * guarded pointer to itself before it touches members again. finish() is meant to run once per
 * panel, because showRows() appends lines without clearing earlier ones.
 */
#include "ap_drill_down_panel.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/fleet/modem_fleet_history.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/network_analytics/widgets/report_badges.h"
#include "widgets/busy_spinner.h"
#include "widgets/ui_font.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <exception>
#include <stdexcept>

namespace kiv {

namespace {

// The pale track and its fill from the start edge.
class PeriodBar : public QWidget {
public:
    PeriodBar(double fraction, bool hasData, QWidget* parent) : QWidget(parent), m_fraction(fraction), m_hasData(hasData)
    {
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::reportTrack);
        p.drawRoundedRect(rect(), 4, 4);
        // The width is cut to whole pixels, so a fraction that gives less than one pixel leaves
        // just the track.
        const int w = int(width() * m_fraction);
        if (w <= 0)
            return;
        p.setBrush(m_hasData ? AppColors::primary : AppColors::onSurfaceSubtle);
        // QPainter does not mirror coordinates for right-to-left layouts, so the fill is moved to
        // the right edge by hand.
        const QRect fill = layoutDirection() == Qt::RightToLeft ? QRect(width() - w, 0, w, height()) : QRect(0, 0, w, height());
        p.drawRoundedRect(fill, 4, 4);
    }

private:
    double m_fraction;
    bool m_hasData;
};

QLabel* label(const QString& text, double px, QFont::Weight weight, const QColor& ink, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(uiFont(px, weight));
    setInk(l, ink);
    return l;
}

}  // namespace

ApDrillDownPanel::ApDrillDownPanel(ModemFleetStat stat, AppDatabase* database, ModemFleetService& fleet,
                                   LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_stat(std::move(stat)), m_fleet(fleet), m_locale(locale)
{
    setObjectName(QStringLiteral("ApDrillDownPanel"));
    // A plain QWidget does not fill its own background; this flag makes it use the Window colour
    // set below.
    setAutoFillBackground(true);
    QPalette band = palette();
    band.setColor(QPalette::Window, AppColors::reportBand);
    setPalette(band);

    const AppStrings s = AppStrings::of(m_locale);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 10, 24, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("history"), AppColors::primary).pixmap(16, 16));
    header->addWidget(icon);
    m_title = label(s.rptHistoricalPerf(m_stat.displayName), 12.5, QFont::Bold, AppColors::onSurface, this);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(label(s.rptDoubleClickCollapse(), 11, QFont::Normal, AppColors::onSurfaceMuted, this));
    column->addLayout(header);

    // The spinner and its text share one widget, so finish() can hide both with a single call.
    m_loadingLine = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(m_loadingLine);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new BusySpinner(AppColors::primary, 2, m_loadingLine);
    spinner->setFixedSize(16, 16);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(label(s.rptLoadingHistory(), 12, QFont::Normal, AppColors::onSurfaceMuted, m_loadingLine));
    loadingRow->addStretch(1);
    column->addWidget(m_loadingLine);

    m_noHistory = label(s.rptNoHistory(), 12, QFont::Normal, AppColors::onSurfaceMuted, this);
    QFont italic = m_noHistory->font();
    italic.setItalic(true);
    m_noHistory->setFont(italic);
    m_noHistory->setObjectName(QStringLiteral("drillDownNoHistory"));
    m_noHistory->hide();
    column->addWidget(m_noHistory);

    m_grid = new QWidget(this);
    m_gridLayout = new QVBoxLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(6);
    m_grid->hide();
    column->addWidget(m_grid);

    if (!database) {
        // This runs inside the constructor, so loaded() is emitted before a caller can connect to
        // it; such a caller has to ask isLoading() instead.
        finish(std::nullopt);
        return;
    }
    detach(load(database));
}

ApDrillDownPanel::~ApDrillDownPanel() = default;

// The database comes as a QPointer by value: the copy lives in the coroutine's frame and turns
// null if the database object is destroyed.
QCoro::Task<void> ApDrillDownPanel::load(QPointer<AppDatabase> database)
{
    QPointer<ApDrillDownPanel> self = this;
    // The key is copied so that the error log below needs no member of a panel that may be gone.
    const QString key = m_stat.apKey;
    ++m_loads;
    // One timestamp serves all the periods, so they end at the same moment.
    const QDateTime now = clock().now();
    const auto periods = ApDrillDownHistory::periods(now);
    std::optional<std::vector<ApDrillDownHistory::PeriodRow>> rows;
    try {
        // Throwing sends a vanished database down the same path as a failed read: it is logged and
        // rows stays empty.
        if (!database)
            throw std::runtime_error("the database closed");
        AnalyticsDatabase analytics(*database);
        std::vector<QCoro::Task<ApPeriodSummary>> reads;
        // QCoro tasks start when they are called, so these reads and the registry read are all
        // under way before the first one is awaited.
        for (const auto& period : periods)
            reads.push_back(analytics.getApPeriodSummary(period.start, now));
        auto registryRead = analytics.loadApMacRegistry();
        std::array<ApPeriodSummary, 4> summaries;
        // Awaiting in the order of the periods keeps summaries[i] matched to periods[i]. The array
        // has four places, so periods() must not give more.
        for (std::size_t i = 0; i < reads.size(); ++i)
            summaries[i] = co_await std::move(reads[i]);
        const OrderedMap<QString, QString> registry = co_await std::move(registryRead);
        // The reads may have outlived the panel, and the next lines use m_fleet and m_stat.
        if (!self)
            co_return;
        const QSet<QString> aliasKeys = ModemFleetHistory(m_fleet).apHistoryAliasKeys(m_stat);
        rows = ApDrillDownHistory::rows(summaries, ApDrillDownHistory::names(m_stat, registry, aliasKeys));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("ApDrillDownPanel"), QStringLiteral("History of ") + key +
                                                        QStringLiteral(" could not be read: ") + QString::fromUtf8(e.what()));
    }
    // The check is repeated because a read that throws skips the one inside the try block.
    if (!self)
        co_return;
    finish(std::move(rows));
}

void ApDrillDownPanel::finish(std::optional<std::vector<ApDrillDownHistory::PeriodRow>> rows)
{
    m_loading = false;
    // An empty optional marks a failed or impossible read. Rows that were read but hold no history
    // also end in the no-history text, yet stay available through rows().
    m_rows = std::move(rows);
    m_loadingLine->hide();
    if (m_rows && ApDrillDownHistory::hasHistory(*m_rows))
        showRows();
    else
        m_noHistory->show();
    // Emitted last, so a receiver finds the rows and the visible widgets in their final state.
    emit loaded();
}

void ApDrillDownPanel::showRows()
{
    const AppStrings s = AppStrings::of(m_locale);
    // Dereferencing m_rows relies on finish() having checked that it holds a value.
    for (const auto& row : *m_rows) {
        auto* line = new QWidget(m_grid);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        QLabel* title = label(ApDrillDownHistory::periodLabel(row.label, s), 12, QFont::DemiBold, AppColors::onSurface, line);
        title->setFixedWidth(100);
        h->addWidget(title);
        // The bar alone stretches. The other cells have fixed widths of 100, 72 and 66 px, so the
        // columns line up although each line has its own layout.
        h->addWidget(new PeriodBar(ApDrillDownHistory::barFraction(row.gb, *m_rows), row.gb > 0, line), 1);
        const QString volume = ApDrillDownHistory::volumeText(row.gb);
        QLabel* vol = label(volume, 12, QFont::Bold, row.gb > 0 ? AppColors::primary : AppColors::onSurfaceSubtle, line);
        vol->setFixedWidth(72);
        // AlignTrailing follows the reading direction, so the volume sits against the badge in
        // right-to-left layouts too.
        vol->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        h->addWidget(vol);
        auto* badge = new ReportPill(line);
        const QString users = row.peakUsers > 0 ? s.rptUsrShort(row.peakUsers) : QStringLiteral("—");
        if (row.peakUsers > 0)
            badge->set(users, AppColors::reportOnline, AppColors::reportOnlineContainer);
        else
            badge->set(users, AppColors::onSurfaceSubtle, AppColors::surfaceVariant);
        badge->setFixedWidth(66);
        h->addWidget(badge);
        m_gridLayout->addWidget(line);
        // Uses the very strings shown in the line, so lineTexts() follows the grid's order and
        // wording.
        m_lineTexts << title->text() + QLatin1Char(' ') + volume + QLatin1Char(' ') + users;
    }
    m_grid->show();
}

QStringList ApDrillDownPanel::lineTexts() const { return m_lineTexts; }

}  // namespace kiv
