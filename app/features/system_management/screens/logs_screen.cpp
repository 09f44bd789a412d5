/*
 * Shows the audit trail held by RbacProvider as a filtered list with counts by severity, and gives
 * the export button the same filtered rows. The filter controls write into m_filter, and refresh()
 * then reads the trail again, fills the model and redraws the chips, the total and the date
 * button. setFilter() works the other way round and copies a whole filter into the controls. A
 * language change goes through applyTexts(), a resize through relayout(), which acts only when the
 * kind of screen changes.
 */
#include "logs_screen.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "features/system_management/models/audit_log_list_model.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/widgets/virtualized_logs_list.h"
#include "widgets/admin_filter_dropdown.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/show_dialog.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

namespace kiv {

namespace {

// The order is that of the dropdown: applyTexts() lists the items by it, the dropdown's index is
// looked up in it, and updateControls() searches it for the way back. The chips use a different
// order, see chipColour().
constexpr std::array<LogSeverity, 4> kSeverities{LogSeverity::info, LogSeverity::success, LogSeverity::warning,
                                                 LogSeverity::critical};
// Ties the module dropdown's indices to the modules in the same way.
constexpr std::array<SystemModule, 6> kModules{SystemModule::system, SystemModule::clients, SystemModule::financial,
                                               SystemModule::auth, SystemModule::inventory, SystemModule::network};

// The two calendars of the date range: from 1 January 2024 to tomorrow.
class DateRangeDialog : public QDialog {
public:
    DateRangeDialog(const std::optional<AuditDateRange>& current, const QString& title, const QLocale& locale,
                    bool narrow, QWidget* parent)
        : QDialog(parent)
    {
        setLocale(locale);
        setObjectName(QStringLiteral("logs_date_dialog"));
        setWindowTitle(title);
        setModal(true);
        auto* column = new QVBoxLayout(this);
        // One above the other where two do not fit side by side.
        auto* row = new QBoxLayout(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        const QDate first(2024, 1, 1);
        const QDate last = QDate::currentDate().addDays(1);
        // Loops over the addresses of the two members, so that both calendars are created with the
        // same limits and language, the start before the end.
        for (QCalendarWidget** calendar : {&m_start, &m_end}) {
            *calendar = new QCalendarWidget;
            (*calendar)->setMinimumDate(first);
            (*calendar)->setMaximumDate(last);
            (*calendar)->setGridVisible(false);
            (*calendar)->setLocale(locale);
            row->addWidget(*calendar);
        }
        m_start->setObjectName(QStringLiteral("logs_date_start"));
        m_end->setObjectName(QStringLiteral("logs_date_end"));
        const QDate today = QDate::currentDate();
        // Without a range both calendars stand on today, so an immediate OK picks today alone.
        m_start->setSelectedDate(current ? current->start : today);
        m_end->setSelectedDate(current ? current->end : today);
        column->addLayout(row);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->setObjectName(QStringLiteral("logs_date_buttons"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        column->addWidget(buttons);
    }
    // Puts the two days in order, so `start` is never after `end`: 20 March on the first calendar
    // and 5 March on the second give 5 to 20 March. The same day twice is a range of one day.
    AuditDateRange range() const
    {
        const QDate a = m_start->selectedDate(), b = m_end->selectedDate();
        return a <= b ? AuditDateRange{a, b} : AuditDateRange{b, a};
    }
    QCalendarWidget* startCalendar() const { return m_start; }
    QCalendarWidget* endCalendar() const { return m_end; }

private:
    QCalendarWidget* m_start = nullptr;
    QCalendarWidget* m_end = nullptr;
};

QString severityText(const AppStrings& s, LogSeverity severity)
{
    // There is no default case, which lets the compiler warn when a severity is added without a
    // text. The empty string below is only for a value outside the enum.
    switch (severity) {
    case LogSeverity::info: return s.rptSevInfo();
    case LogSeverity::success: return s.rptSevSuccess();
    case LogSeverity::warning: return s.rptSevWarning();
    case LogSeverity::critical: return s.rptSevCritical();
    }
    return {};
}

QString moduleText(const AppStrings& s, SystemModule module)
{
    switch (module) {
    case SystemModule::system: return s.rptModSystem();
    case SystemModule::clients: return s.rptModClients();
    case SystemModule::financial: return s.rptModFinancial();
    case SystemModule::auth: return s.rptModAuth();
    case SystemModule::inventory: return s.rptModInventory();
    case SystemModule::network: return s.rptModNetwork();
    }
    return {};
}

// Fixes the chip order: critical, warning, success, info. The object names in buildSummaryStrip()
// and the counts and labels in refresh() follow the same order and have to change with it.
QColor chipColour(int chip)
{
    switch (chip) {
    case 0: return AppColors::severityCritical;
    case 1: return AppColors::severityWarning;
    case 2: return AppColors::severitySuccess;
    default: return AppColors::severityInfo;
    }
}

// Writes the colour as #AARRGGBB, the form in which a style sheet takes the opacity; the plain
// name() would drop it. Pure red at opacity 1 gives "#ffff0000". The parameter is a copy, so the
// caller's colour stays as it was.
QString faded(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour.name(QColor::HexArgb);
}

}  // namespace

LogsScreen::LogsScreen(LocaleProvider& locale, RbacProvider& rbac, Navigator& navigator, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_rbac(rbac), m_model(new AuditLogListModel(this))
{
    setObjectName(QStringLiteral("logs_screen"));
    setProperty("role", QStringLiteral("page"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(navigator, locale, NavPillar::system);
    m_rail->setObjectName(QStringLiteral("logs_nav_rail"));
    row->addWidget(m_rail);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    // The three builders create the widgets that applyTexts(), relayout() and refresh() use
    // without null checks, so they must come before those calls.
    column->addWidget(buildHeader());
    column->addWidget(buildCommandBar());
    column->addWidget(buildSummaryStrip());

    m_body = new QStackedWidget;
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("logs_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::onSurfaceMuted.name()));
    m_list = new VirtualizedLogsList(*m_model, locale, 16);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // A change in the provider reads the trail again, so new events appear without a reload by the
    // user.
    connect(&m_rbac, &RbacProvider::changed, this, &LogsScreen::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &LogsScreen::applyTexts);
    applyTexts();
    // Forced, because no layout has been recorded yet that the current size could be compared
    // with.
    relayout(true);
    refresh();
}

LogsScreen::~LogsScreen() = default;

QWidget* LogsScreen::buildHeader()
{
    // Kept as a member because relayout() changes its margins; the ones set here are the starting
    // values.
    m_headerWidget = new QWidget;
    QWidget* header = m_headerWidget;
    header->setObjectName(QStringLiteral("logs_header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 20, 24, 12);
    row->setSpacing(12);
    m_headerIcon = new QLabel;
    row->addWidget(m_headerIcon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("logs_title"));
    m_title->setProperty("role", QStringLiteral("headlineSmall"));
    m_title->setWordWrap(true);
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("logs_subtitle"));
    m_subtitle->setProperty("role", QStringLiteral("bodyMedium"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    // Taken once when the header is built. Their order must match the cells that
    // auditExportCells() returns for an entry.
    QStringList headers = auditExportHeaders();
    m_export = new ExportDropdownButton(m_locale, QStringLiteral("Kiv_Audit_Log"), headers, [this] {
        // Taken at the pick: the trail as it stands, through the filters in force.
        ExportRows rows;
        for (const QStringList& cells : exportCells()) {
            ExportRow out;
            for (const QString& cell : cells)
                out.emplace_back(cell);
            rows.push_back(std::move(out));
        }
        return rows;
    });
    m_export->setObjectName(QStringLiteral("logs_export"));
    row->addWidget(m_export, 0, Qt::AlignTop);
    return header;
}

QWidget* LogsScreen::buildCommandBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("logs_command_bar"));
    // Only the starting direction; relayout() turns the bar into a column on a narrow screen.
    m_bar = new QBoxLayout(QBoxLayout::LeftToRight, bar);
    m_bar->setContentsMargins(24, 4, 24, 8);
    m_bar->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("logs_search"));
    m_search->setClearButtonEnabled(false);
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text that the filter already holds needs no new pass over the trail.
        if (m_filter.search == text)
            return;
        m_filter.search = text;
        refresh();
    });
    // The search has to stay the first item of the bar, since relayout() changes the stretch of
    // index 0.
    m_bar->addWidget(m_search, 3);

    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("logs_controls"));
    // The controls flow onto further lines when the width runs out.
    auto* wrap = new WrapLayout(10, 8, false, controls);
    wrap->setContentsMargins(0, 0, 0, 0);
    m_severity = new AdminFilterDropdown(QString(), QStringLiteral("flag"));
    m_severity->setObjectName(QStringLiteral("logs_severity"));
    m_severity->onChanged = [this](std::optional<int> index) {
        // No index means all severities. Otherwise it must lie within kSeverities, which holds
        // because applyTexts() fills the dropdown from that array: index 2 gives warning.
        m_filter.severity = index ? std::optional<LogSeverity>(kSeverities[std::size_t(*index)]) : std::nullopt;
        refresh();
    };
    m_module = new AdminFilterDropdown(QString(), QStringLiteral("apps"));
    m_module->setObjectName(QStringLiteral("logs_module"));
    m_module->onChanged = [this](std::optional<int> index) {
        // The same mapping through kModules: index 3 gives auth.
        m_filter.module = index ? std::optional<SystemModule>(kModules[std::size_t(*index)]) : std::nullopt;
        refresh();
    };
    m_date = new QPushButton;
    m_date->setObjectName(QStringLiteral("logs_date"));
    m_date->setProperty("variant", QStringLiteral("text"));
    m_date->setMaximumHeight(32);
    // The click returns at once while the coroutine waits for the dialog.
    connect(m_date, &QPushButton::clicked, this, [this] { detach(pickDateRange()); });
    m_clear = new QPushButton;
    m_clear->setObjectName(QStringLiteral("logs_clear"));
    m_clear->setProperty("variant", QStringLiteral("text"));
    m_clear->setFixedSize(32, 32);
    m_clear->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::danger));
    // An empty filter resets the search, the severity, the module and the date range in one step.
    connect(m_clear, &QPushButton::clicked, this, [this] { setFilter({}); });
    wrap->addWidget(m_severity);
    wrap->addWidget(m_module);
    wrap->addWidget(m_date);
    wrap->addWidget(m_clear);
    m_bar->addWidget(controls, 0);
    return bar;
}

QWidget* LogsScreen::buildSummaryStrip()
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("logs_summary"));
    m_summary = new WrapLayout(8, 6, false, strip);
    WrapLayout* wrap = m_summary;
    wrap->setContentsMargins(24, 0, 24, 8);
    const std::array<QString, 4> keys{QStringLiteral("logs_chip_critical"), QStringLiteral("logs_chip_warning"),
                                      QStringLiteral("logs_chip_success"), QStringLiteral("logs_chip_info")};
    for (int i = 0; i < 4; ++i) {
        auto* chip = new QLabel;
        chip->setObjectName(keys[std::size_t(i)]);
        const QColor colour = chipColour(i);
        // One colour in three strengths: full for the text, 10 % for the background and 30 % for
        // the border.
        chip->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; background: %2; border: 1px solid %3;"
                                           " border-radius: 12px; padding: 3px 10px; }")
                                .arg(colour.name(), faded(colour, 0.1), faded(colour, 0.3)));
        wrap->addWidget(chip);
        // Stored in creation order, which refresh() relies on when it writes counts[i] and
        // labels[i] into chip i.
        m_chips.push_back(chip);
    }
    m_total = new QLabel;
    m_total->setObjectName(QStringLiteral("logs_total"));
    m_total->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::onSurfaceMuted.name()));
    wrap->addWidget(m_total);
    return strip;
}

// Stores the filter before updating the controls, because updateControls() reads m_filter. The
// list is redrawn last.
void LogsScreen::setFilter(AuditLogFilter filter)
{
    m_filter = std::move(filter);
    updateControls();
    refresh();
}

void LogsScreen::updateControls()
{
    // Written only when it differs, since setText() moves the cursor to the end. The signals are
    // blocked because setFilter() does the refresh itself.
    if (m_search->text() != m_filter.search) {
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_filter.search);
    }
    // Turns the filter's values back into dropdown indices. An unset value equals no array
    // element, so its index stays empty and the dropdown shows no choice.
    std::optional<int> severity, module;
    for (std::size_t i = 0; i < kSeverities.size(); ++i)
        if (m_filter.severity == kSeverities[i])
            severity = int(i);
    for (std::size_t i = 0; i < kModules.size(); ++i)
        if (m_filter.module == kModules[i])
            module = int(i);
    m_severity->setValue(severity);
    m_module->setValue(module);
}

std::vector<QStringList> LogsScreen::exportCells() const
{
    std::vector<QStringList> rows;
    // Reads the trail and applies m_filter just as refresh() does, so the export holds the entries
    // the list would show now, including those scrolled out of view.
    for (const AuditLogEntry& entry : filterAuditTrail(m_rbac.auditTrail(), m_filter))
        rows.push_back(auditExportCells(entry));
    return rows;
}

// The one place that brings the screen in line with the trail and the filter; code that changes
// m_filter has to call it afterwards.
void LogsScreen::refresh()
{
    // Read once, so that the counts, the list and the total describe the same moment.
    const std::vector<AuditLogEntry> trail = m_rbac.auditTrail();
    // Counted before filtering: with 100 events of which the filter leaves 5, the chips and the
    // total still speak of all 100.
    m_counts = countAuditSeverities(trail);
    m_model->setEntries(filterAuditTrail(trail, m_filter));
    const AppStrings s = AppStrings::of(m_locale);
    const std::array<int, 4> counts{m_counts.critical, m_counts.warning, m_counts.success, m_counts.info};
    const std::array<QString, 4> labels{s.rptSevCritical(), s.rptSevWarning(), s.rptSevSuccess(), s.rptSevInfo()};
    // A filled dot, the number and the label; three critical events read "● 3" followed by the
    // word for critical.
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(QStringLiteral("\u25CF ") + QString::number(counts[i]) + QLatin1Char(' ') + labels[i]);
    m_total->setText(s.rptTotalEvents(int(trail.size())));
    // The empty page also appears when the trail has events but the filter lets none through.
    m_body->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
    // The date button reads the range while one is chosen; Clear shows while anything filters.
    if (m_filter.range) {
        // Day and month without padding or year: 5 March to 12 April reads "5/3 – 12/4".
        const auto dm = [](const QDate& d) { return QStringLiteral("%1/%2").arg(d.day()).arg(d.month()); };
        m_date->setText(dm(m_filter.range->start) + QStringLiteral(" \u2013 ") + dm(m_filter.range->end));
        m_date->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::primary.name()));
    } else {
        m_date->setText(s.rptDateRange());
        m_date->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::onSurfaceMuted.name()));
    }
    m_date->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month"), m_filter.range ? AppColors::primary : AppColors::onSurfaceMuted));
    m_clear->setVisible(m_filter.isActive());
}

// Sets the texts that depend on the language alone. The chips, the total and the date button mix
// text with data, so they get theirs from the refresh() at the end.
void LogsScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.rptForensicTitle());
    m_subtitle->setText(s.rptImmutableTrail());
    m_search->setPlaceholderText(s.rptAuditSearchHint());
    m_severity->setLabel(s.rptSeverity());
    QStringList severities;
    // Built from the array, so an item's position is also its index in kSeverities.
    for (LogSeverity severity : kSeverities)
        severities << severityText(s, severity).toUpper();
    m_severity->setItems(severities);
    m_module->setLabel(s.rptModule());
    QStringList modules;
    for (SystemModule module : kModules)
        modules << moduleText(s, module);
    m_module->setItems(modules);
    m_clear->setToolTip(s.rptClearFilters());
    m_empty->setText(s.rptNoAuditRecords());
    refresh();
}

void LogsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Adapts the margins, the header and the command bar to the kind of screen. `force` skips the
// comparison with the last layout.
void LogsScreen::relayout(bool force)
{
    const bool mobile = screenTypeOf(this) == ScreenType::mobile;
    const bool phoneLandscape = AndroidUi::isPhoneLandscape(viewSize(this));
    // Resize events come in quick succession while a window is dragged; as long as both kinds stay
    // the same there is nothing to set again. m_layoutSet marks whether the two stored values
    // describe a layout at all.
    if (!force && m_layoutSet && mobile == m_mobile && phoneLandscape == m_phoneLandscape)
        return;
    m_layoutSet = true;
    m_mobile = mobile;
    m_phoneLandscape = phoneLandscape;
    // Below 600 the search takes a line of its own and the other controls wrap under it.
    m_bar->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // In a column the stretch would act on the height, so the search gets none there; side by side
    // it takes the spare width.
    m_bar->setStretch(0, mobile ? 0 : 3);
    const int side = mobile ? 12 : 24;
    m_headerWidget->layout()->setContentsMargins(side, mobile ? 12 : 20, side, 12);
    m_bar->setContentsMargins(side, 4, side, 8);
    m_summary->setContentsMargins(side, 0, side, 8);
    // A phone held sideways has little height, so the subtitle goes and the icon and the title
    // shrink to leave room for the list.
    m_subtitle->setVisible(!phoneLandscape);
    const int icon = phoneLandscape ? 22 : 32;
    // A label does not redraw an icon at a new size by itself, so the pixmap is made again at 22
    // or 32 pixels.
    m_headerIcon->setPixmap(MaterialIcons::icon(QStringLiteral("manage_search"), AppColors::systemPillar).pixmap(icon, icon));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(phoneLandscape ? 16 : 22);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // Room for two lines of the wrapped title and 2 pixels more: with a line spacing of 27 that is
    // 56. It is worked out from the font just set, so it has to follow the size change.
    m_title->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 2 + 2);
}

QCoro::Task<void> LogsScreen::pickDateRange()
{
    // The screen can be destroyed while the dialog is open, so it is tested through this pointer
    // before m_filter is touched.
    QPointer<LogsScreen> self(this);
    // The arrangement of the calendars is chosen at the opening and does not follow a later
    // resize.
    auto* dialog = new DateRangeDialog(m_filter.range, AppStrings::of(m_locale).rptDateRange(), m_locale.locale(),
                                       screenTypeOf(this) == ScreenType::mobile, this);
    const std::optional<AuditDateRange> picked = co_await showDialog<AuditDateRange, DateRangeDialog>(
        dialog, [](DateRangeDialog& d, int result) -> std::optional<AuditDateRange> {
            // Anything but OK gives nullopt, and the range already in force stays.
            if (result != QDialog::Accepted)
                return std::nullopt;
            return d.range();
        });
    if (!self || !picked)
        co_return;
    // Only the range changes, so the other controls need no update; refresh() rewrites the date
    // button along with the list.
    m_filter.range = picked;
    refresh();
}

}  // namespace kiv
