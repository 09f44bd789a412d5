/*
 * Runs a caller's build function and, when it throws, returns a widget that shows the error in
 * place of the view. buildOrErrorView catches the exception, passes it to the optional handler and
 * the crash log, then gives its text to KivErrorView. The constructor does all the layout once,
 * inside a scroll area, so a long message stays readable in a small space.
 */
#include "kiv_error_view.h"

#include "core/observability/crash_log.h"
#include "core/observability/error_handler.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/utils/state_error.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiv {

namespace {
constexpr QColor kRed = AppColors::danger;

// A small bug drawn in the error colour.
class BugIcon : public QWidget {
public:
    // The size is fixed because paintEvent draws at absolute coordinates within this 48 by 48
    // square.
    explicit BugIcon(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
        // Each pass draws one leg on either side, mirrored about x = 24: for y = 18 the left one
        // runs from (10, 16) to (16, 18), the right one from (38, 16) to (32, 18).
        for (int y : {18, 26, 34}) {
            p.drawLine(QPointF(10, y - 2), QPointF(16, y));
            p.drawLine(QPointF(38, y - 2), QPointF(32, y));
        }
        p.drawLine(QPointF(19, 6), QPointF(21, 11));
        p.drawLine(QPointF(29, 6), QPointF(27, 11));
        // The ovals are filled without a pen; the 3 pixel stroke used for the legs would widen
        // them.
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QRectF(18, 9, 12, 10));
        p.drawEllipse(QRectF(15, 16, 18, 26));
    }
};
}  // namespace

KivErrorView::KivErrorView(const QString& error, const QString& library, QWidget* parent) : QWidget(parent)
{
    // Locale and direction are set here so that the view doesn't inherit them from a parent laid
    // out right to left.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setLayoutDirection(Qt::LeftToRight);
    // A plain child widget doesn't paint its palette's window colour unless this is on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::dangerContainer);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The column follows the viewport's width, which lets the details wrap, and grows past its
    // height when the text is long.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);

    auto* column = new QWidget;
    // The view keeps its own look: it stands in for a page that failed, wherever that page was.
    column->setStyleSheet(AppTheme::renderStyleSheet(u"background: $dangerContainer;"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    // This stretch and the one at the end share the spare height, which centres the content
    // vertically.
    layout->addStretch();

    auto* icon = new BugIcon(column);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    auto* title = new QLabel(QStringLiteral("Kiv Widget Error"), column);
    title->setStyleSheet(AppTheme::renderStyleSheet(u"color: $danger; font-size: 18px; font-weight: 800;"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    auto* details = new QLabel(error + QStringLiteral("\n\n") + library, column);
    details->setObjectName(QStringLiteral("errorDetails"));
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->setWordWrap(true);
    details->setStyleSheet(AppTheme::renderStyleSheet(
        u"background: $surface; border: 1px solid $dangerOutlineStrong; border-radius: 8px; padding: 12px;"
        u"font-family: monospace; font-size: 12px; color: $dangerDeep;"));
    layout->addWidget(details);
    layout->addSpacing(8);

    auto* note = new QLabel(QStringLiteral("Log saved to Desktop\\kiv_crash.log"), column);
    note->setStyleSheet(AppTheme::renderStyleSheet(u"color: $usedInk; font-size: 10px;"));
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch();

    // The scroll area takes ownership of the column here, after its layout is filled, so that its
    // size is known.
    scroll->setWidget(column);
}

// Only a throw leads to the error view: whatever `build` returns, null included, goes to the
// caller as it is.
QWidget* buildOrErrorView(const std::function<QWidget*()>& build, ErrorHandler* errors, const QString& library)
{
    try {
        return build();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // An empty name is passed on as no value, while the view prints the word "null" for it.
        const std::optional<QString> lib = library.isEmpty() ? std::nullopt : std::optional<QString>(library);
        if (errors)
            errors->handleUiError(error, lib);
        CrashLog::append(exceptionText(error), lib, std::nullopt);
        // The view has no parent yet, so the caller must place it in a layout or delete it.
        return new KivErrorView(exceptionText(error), library.isEmpty() ? QStringLiteral("null") : library);
    }
}

}  // namespace kiv
