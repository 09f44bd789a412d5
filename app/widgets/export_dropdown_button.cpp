/*
 * Runs one table export from a push button's drop-down menu and shows its progress on the button
 * itself. A menu action calls choose(), which marks the button busy and starts run() as a detached
 * coroutine. run() gathers the rows, awaits the export service, shows a success or failure message
 * and clears the busy state. m_busy ties the steps together: it blocks a second choice, selects
 * the label in applyTexts() and goes hand in hand with the spinner timer.
 */
#include "export_dropdown_button.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "services/export_engine_service.h"
#include "widgets/floating_message.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace kiv {

namespace {

constexpr int kSpinnerPixels = 14;

QIcon spinnerIcon(const QColor& colour, int angle)
{
    QPixmap pixmap(kSpinnerPixels, kSpinnerPixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
    // negated start makes a growing angle turn clockwise: 30 starts at -480 and spans 4320, three
    // quarters of the circle. The 2 px inset leaves room for the pen's width.
    painter.drawArc(QRectF(2, 2, kSpinnerPixels - 4, kSpinnerPixels - 4), -angle * 16, 270 * 16);
    return QIcon(pixmap);
}

}  // namespace

ExportDropdownButton::ExportDropdownButton(LocaleProvider& locale, QString title, QStringList headers,
                                           RowsCallback rows, std::optional<QColor> accentColor, bool compact,
                                           QWidget* parent)
    : QPushButton(parent),
      m_locale(locale),
      m_title(std::move(title)),
      m_headers(std::move(headers)),
      m_rows(std::move(rows)),
      m_accent(accentColor.value_or(kDefaultAccent)),
      m_compact(compact),
      m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("exportDropdownButton"));
    m_csv = m_menu->addAction(QString());
    m_csv->setObjectName(QStringLiteral("exportCsv"));
    m_csv->setProperty("kivIcon", QStringLiteral("table_rows"));
    m_excel = m_menu->addAction(QString());
    m_excel->setObjectName(QStringLiteral("exportExcel"));
    m_excel->setProperty("kivIcon", QStringLiteral("grid_on"));
    connect(m_csv, &QAction::triggered, this, [this] { choose(ExportFormat::csv); });
    connect(m_excel, &QAction::triggered, this, [this] { choose(ExportFormat::excel); });
    setMenu(m_menu);

    // Outlined, in the accent colour; the theme's sheet draws the outline from the role.
    setProperty("kivRole", QStringLiteral("outlinedAccent"));
    setProperty("kivIcon", QStringLiteral("download"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, m_accent);
    setPalette(palette);
    QFont font = this->font();
    font.setPointSize(m_compact ? 12 : 13);
    setFont(font);
    if (m_compact)
        setMinimumHeight(30);

    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a turn, about 960 ms at the 80 ms interval; 330 wraps to
        // 0.
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        setIcon(spinnerIcon(m_accent, m_spinnerAngle));
    });
    connect(&m_locale, &LocaleProvider::changed, this, &ExportDropdownButton::applyTexts);
    // The actions were created without text, so this first call gives them and the button their
    // labels.
    applyTexts();
}

void ExportDropdownButton::applyTexts()
{
    const AppStrings strings = AppStrings::of(m_locale);
    // Reads m_busy, so a language change during an export keeps the "exporting" label.
    setText(m_busy ? strings.exportingLabel() : strings.exportLabel());
    m_csv->setText(strings.exportToCSV());
    m_excel->setText(strings.exportToExcel());
}

void ExportDropdownButton::setBusy(bool busy)
{
    // Set before applyTexts() below, which picks the label from it.
    m_busy = busy;
    m_menu->setEnabled(!busy);
    m_csv->setEnabled(!busy);
    m_excel->setEnabled(!busy);
    if (busy) {
        m_spinner.start();
        // Draws the first frame at once instead of waiting 80 ms for the timer's first tick.
        setIcon(spinnerIcon(m_accent, m_spinnerAngle));
    } else {
        m_spinner.stop();
        setIcon(QIcon());
    }
    applyTexts();
}

void ExportDropdownButton::choose(ExportFormat format)
{
    if (m_busy)
        return;
    setBusy(true);
    detach(run(format));
}

QCoro::Task<void> ExportDropdownButton::run(ExportFormat format)
{
    // The button can be destroyed while the export is awaited. The guarded pointer tells that
    // afterwards, and the title is copied so that the message does not depend on the member.
    QPointer<ExportDropdownButton> self = this;
    std::optional<QString> failure;
    const QString title = m_title;
    try {
        // Called inside the try, so an exception from the callback is reported like one from the
        // export. A button without a callback exports an empty set of rows.
        ExportRows rows = m_rows ? m_rows() : ExportRows{};
        co_await ExportEngineService::exportTable(format, m_headers, title, std::move(rows));
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // Once the button is gone no member may be touched, and no message is shown either.
    if (!self)
        co_return;
    if (failure) {
        FloatingMessages::show({QStringLiteral("Export failed: ") + *failure, kFailureColor,
                                std::chrono::milliseconds(5000), QStringLiteral("error")});
    } else {
        const QString kind = format == ExportFormat::csv ? QStringLiteral("CSV") : QStringLiteral("Excel");
        FloatingMessages::show({title + QStringLiteral(" \u2014 ") + kind + QStringLiteral(" export complete"),
                                kSuccessColor, std::chrono::milliseconds(3000), QStringLiteral("check_circle")});
    }
    // Reached after success and failure alike, so a failed export can be tried again.
    setBusy(false);
}

}  // namespace kiv
