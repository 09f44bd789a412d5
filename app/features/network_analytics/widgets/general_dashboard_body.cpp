/*
 * Builds the dashboard tab once and then keeps refilling it from a state object it owns. Control
 * runs in a loop: a pill click or the banner's close button calls into the state, the state's
 * changed signal leads to refresh(), and refresh() pushes the new values into the pills, the
 * banner and both cards. Layout takes its own path, from show and resize events to relayout(),
 * which picks one of three forms, places the header and cards for it and ends in refresh(),
 * because what is visible depends on both form and state. A language change goes through
 * applyTexts() to the same end.
 */
#include "general_dashboard_body.h"

#include "core/fleet/modem_fleet_history.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/dart_format.h"
#include "features/network_analytics/data/general_dashboard_state.h"
#include "features/network_analytics/utils/general_dashboard_figures.h"
#include "features/network_analytics/utils/trend_chart_layout.h"
#include "features/network_analytics/widgets/gd_metric_card.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "features/network_analytics/widgets/trend_bar_chart.h"
#include "widgets/busy_spinner.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QTimer>

namespace kiv {

namespace {
// One switch for the whole process, read by the pills' toggle handler and by fadeLoopBanner() at
// the moment a change begins.
bool gAnimations = true;
}

// Static, so it reaches every dashboard at once. A transition that is already running is not cut
// short; the next change is the first to obey the new value.
void GeneralDashboardBody::setAnimationsEnabled(bool on)
{
    gAnimations = on;
}

// One period pill: filled blue with white text when chosen, light grey otherwise.
class GdSlicerPill : public QAbstractButton {
public:
    explicit GdSlicerPill(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setCheckable(true);
        // The checks are set from the state in refresh(), one pill after another. With
        // auto-exclusion Qt would refuse to uncheck the chosen pill directly, and the result would
        // depend on the order of the calls.
        setAutoExclusive(false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        m_change.setDuration(150);
        connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_selected = v.toDouble();
            update();
        });
        // Runs for user clicks and for setChecked() alike, but only when the check really changes,
        // so repeated refreshes do not restart the colour change. A hidden pill takes its final
        // look at once.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_change.stop();
            if (!gAnimations || !isVisible()) {
                m_selected = on ? 1.0 : 0.0;
                update();
                return;
            }
            // Starts from the look on screen, not from the far end: a pill unchecked when it is
            // 0.6 blue runs from 0.6 to 0 without a jump. Start and end are both doubles, as
            // QVariantAnimation needs matching types to interpolate.
            m_change.setStartValue(m_selected);
            m_change.setEndValue(on ? 1.0 : 0.0);
            m_change.start();
        });
    }
    void setDense(bool dense)
    {
        m_dense = dense;
        // Dense pills expand to share the full width of the phone's row; the others keep the width
        // of their text.
        setSizePolicy(dense ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        // sizeHint() depends on m_dense, so the layout has to be told to ask again; update() alone
        // would only repaint in the old size.
        updateGeometry();
        update();
    }
    // Text width plus padding: 14 px a side normally, 6 px when dense. A 40 px text gives 68 x 32,
    // or 52 x 30 when dense. The font here must stay the same as in paintEvent(), or the text no
    // longer fits the measured width.
    QSize sizeHint() const override
    {
        const QFont f = uiFont(m_dense ? 11.5 : 12.5, QFont::DemiBold);
        const int w = QFontMetrics(f).horizontalAdvance(text()) + (m_dense ? 12 : 28);
        return {w, m_dense ? 30 : 32};
    }
    // Dense pills may shrink below their text so that the row fits a slim screen: four at 40 px
    // with three gaps of 6 px need 178 px. Otherwise the text width is the floor.
    QSize minimumSizeHint() const override { return {m_dense ? 40 : sizeHint().width(), sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inside the widget on each side, so the antialiased edge is not clipped. A
        // radius of half the height then makes the ends full half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(mix(AppColors::analyticsPill, AppColors::analyticsPillSelected, m_selected));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The focus ring is drawn inside the pill, with its radius reduced by the same 1 px as its
        // rectangle, so both curves stay parallel.
        if (hasFocus()) {
            p.setPen(QPen(AppColors::info, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
        }
        p.setPen(mix(AppColors::analyticsPillText, AppColors::onAccent, m_selected));
        p.setFont(uiFont(m_dense ? 11.5 : 12.5, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Straight-line blend of red, green and blue: 0.2 towards 0.8 at t = 0.5 gives 0.5. Alpha is
    // not carried over, so the result is opaque. The animation keeps t between 0 and 1.
    static QColor mix(const QColor& from, const QColor& to, double t)
    {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t), float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                float(from.blueF() + (to.blueF() - from.blueF()) * t));
    }
    bool m_dense = false;
    double m_selected = 0;  // 0 the grey look, 1 the chosen blue
    QVariantAnimation m_change;
};

namespace {

// The loop alarm's frame in the palette of its status.
class LoopBannerFrame : public QWidget {
public:
    void setLook(QColor background, QColor border)
    {
        m_background = std::move(background);
        m_border = std::move(border);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_background);
        // The half-pixel inset puts the centre of the 1 px border on the pixel grid's middle,
        // which keeps the line crisp and within the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor m_background;
    QColor m_border;
};

// The second argument is the number of digits after the point: refresh() asks for one for the
// average, which can be fractional, and none for the maximum and minimum.
QString usersText(double v, int decimals)
{
    return DartFormat::toStringAsFixed(v, decimals);
}

}  // namespace

GeneralDashboardBody::GeneralDashboardBody(ModemFleetService& fleet, LoopDetector& loops, LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_fleet(fleet), m_locale(locale), m_state(new GeneralDashboardState(fleet, loops, this))
{
    setObjectName(QStringLiteral("general_dashboard_body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    buildHeader();
    column->addWidget(m_header);
    buildLoopBanner();
    column->addWidget(m_loopBanner);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("gd_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 12);
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cards->setSpacing(14);
    m_usersCard = new GdMetricCard({QStringLiteral("users"), QStringLiteral("group"), AppColors::analyticsUsers,
                                    AppColors::analyticsUsersContainer, true});
    m_dataCard = new GdMetricCard({QStringLiteral("data"), QStringLiteral("cloud"), AppColors::analyticsData,
                                   AppColors::analyticsDataContainer, false});
    m_cards->addWidget(m_usersCard, 1);
    m_cards->addWidget(m_dataCard, 1);
    bodyColumn->addLayout(m_cards);
    // Takes up the spare height when the viewport is taller than the cards, so they stay at the
    // top.
    bodyColumn->addStretch(1);
    m_scroll->setWidget(body);
    column->addWidget(m_scroll, 1);

    connect(m_state, &GeneralDashboardState::changed, this, &GeneralDashboardBody::refresh);
    // applyTexts() ends in refresh(), so a language change also renews the texts that are built
    // from figures.
    connect(&m_locale, &LocaleProvider::changed, this, &GeneralDashboardBody::applyTexts);
    // Must come after all the building above, since it touches the header, the banner and both
    // cards through refresh(). It also gives m_placedForm its first value.
    relayout(true);
    applyTexts();
}

GeneralDashboardBody::~GeneralDashboardBody() = default;

// Only creates the header's widgets and wires the pills. Apart from the pills inside their own box
// nothing is placed here; placeHeader() does that for each form, which is why the widgets get
// m_header as parent straight away.
void GeneralDashboardBody::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("gd_header"));
    m_headerGrid = new QGridLayout(m_header);
    m_headerGrid->setContentsMargins(0, 0, 0, 0);
    m_headerGrid->setHorizontalSpacing(10);
    m_headerGrid->setVerticalSpacing(6);
    m_headerIcon = new QLabel(m_header);
    m_headerIcon->setObjectName(QStringLiteral("gd_header_icon"));
    m_headerIcon->setPixmap(MaterialIcons::icon(QStringLiteral("dashboard"), AppColors::analyticsUsers).pixmap(22, 22));
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("gd_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(uiFont(16, QFont::ExtraBold));
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("gd_subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setProperty("role", QStringLiteral("captionMuted"));
    m_subtitle->setWordWrap(true);
    m_spinner = new BusySpinner(AppColors::primary, 2, m_header);
    m_spinner->setObjectName(QStringLiteral("gd_spinner"));
    m_spinner->setFixedSize(16, 16);
    m_spinner->hide();
    m_progress = new QProgressBar(m_header);
    m_progress->setObjectName(QStringLiteral("gd_progress"));
    // An equal minimum and maximum of 0 turns the bar into Qt's busy indicator, with no percentage
    // to feed.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    m_pillsBox = new QWidget(m_header);
    m_pillsBox->setObjectName(QStringLiteral("gd_pills"));
    auto* pills = new QHBoxLayout(m_pillsBox);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(6);
    // Indexed by the integer value of the period, so the order must match the enum's and a new
    // period needs a new entry here. These are object names, not shown texts, and stay
    // untranslated.
    static const char* const keys[] = {"day", "week", "month", "year"};
    for (GdSlicer slicer : kGdSlicers) {
        auto* pill = new GdSlicerPill;
        pill->setObjectName(QStringLiteral("gd_pill_%1").arg(QLatin1String(keys[int(slicer)])));
        // Listens to clicked, not toggled, so the setChecked() calls in refresh() do not come back
        // here as a selection. The direct refresh() matters when the chosen pill is clicked again:
        // Qt has already unchecked it by then, and the refresh checks it from the state even if
        // the state reports no change.
        connect(pill, &QAbstractButton::clicked, this, [this, slicer] {
            m_state->selectSlicer(slicer);
            refresh();
        });
        pills->addWidget(pill);
        m_pills[slicer] = pill;
    }
}

// Builds the banner hidden, in step with m_loopShown being false. Colours, icon, texts and chips
// are filled in by refresh() once there is an alarm.
void GeneralDashboardBody::buildLoopBanner()
{
    auto* frame = new LoopBannerFrame;
    m_loopBanner = frame;
    m_loopBanner->setObjectName(QStringLiteral("gd_loop_banner"));
    auto* row = new QHBoxLayout(m_loopBanner);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    m_loopDot = new PulsingDot(AppColors::loopCritical);
    m_loopDot->setObjectName(QStringLiteral("gd_loop_dot"));
    row->addWidget(m_loopDot, 0, Qt::AlignTop);
    m_loopIcon = new QLabel;
    m_loopIcon->setObjectName(QStringLiteral("gd_loop_icon"));
    row->addWidget(m_loopIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_loopTitle = new QLabel;
    m_loopTitle->setObjectName(QStringLiteral("gd_loop_title"));
    m_loopTitle->setTextFormat(Qt::PlainText);
    m_loopTitle->setFont(uiFont(13, QFont::ExtraBold));
    m_loopSummary = new QLabel;
    m_loopSummary->setObjectName(QStringLiteral("gd_loop_summary"));
    m_loopSummary->setTextFormat(Qt::PlainText);
    m_loopSummary->setWordWrap(true);
    m_loopSummary->setFont(uiFont(12, QFont::Medium));
    m_loopChips = new QWidget;
    m_loopChips->setObjectName(QStringLiteral("gd_loop_chips"));
    // The layout installs itself on m_loopChips; refresh() reaches it later through
    // m_loopChips->layout().
    new WrapLayout(6, 6, false, m_loopChips);
    texts->addWidget(m_loopTitle);
    texts->addWidget(m_loopSummary);
    texts->addWidget(m_loopChips);
    row->addLayout(texts, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("gd_loop_close"));
    close->setAutoRaise(true);
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::onSurfaceMuted));
    close->setIconSize(QSize(18, 18));
    close->setFixedSize(28, 28);
    connect(close, &QToolButton::clicked, this, [this] { m_state->dismissLoopBanner(); });
    row->addWidget(close, 0, Qt::AlignTop);
    m_loopOpacity = new QGraphicsOpacityEffect(m_loopBanner);
    m_loopOpacity->setOpacity(1.0);
    // The banner takes ownership of the effect, and the animation below is its child, so all three
    // go together.
    m_loopBanner->setGraphicsEffect(m_loopOpacity);
    m_loopFade = new QPropertyAnimation(m_loopOpacity, "opacity", m_loopBanner);
    m_loopFade->setDuration(300);
    // Hides the banner only after a fade-out has run to its end. A fade-in finishes here too,
    // hence the test, and stop() does not emit finished, so an interrupted fade-out cannot hide a
    // banner that is wanted again.
    connect(m_loopFade, &QPropertyAnimation::finished, m_loopBanner, [this] {
        if (!m_loopShown)
            m_loopBanner->hide();
    });
    m_loopBanner->hide();
}

// Called on every refresh with the wanted state; acts only when that differs from m_loopShown, so
// a running fade is left alone.
void GeneralDashboardBody::fadeLoopBanner(bool show)
{
    // A 300 ms cross-fade between nothing and the banner.
    if (show == m_loopShown)
        return;
    m_loopShown = show;
    m_loopFade->stop();
    if (!gAnimations || !isVisible()) {
        // A fade stopped half-way may have left the banner translucent, so full opacity is
        // restored before visibility is switched directly.
        m_loopOpacity->setOpacity(1.0);
        m_loopBanner->setVisible(show);
        return;
    }
    // Opacity goes to 0 before show(), otherwise the banner could flash at full strength for a
    // frame.
    if (show) {
        m_loopOpacity->setOpacity(0.0);
        m_loopBanner->show();
    }
    // A fade-out begins at the opacity reached so far: a fade-in interrupted at 0.4 runs from 0.4
    // to 0. The hiding itself is left to the finished handler.
    m_loopFade->setStartValue(m_loopOpacity->opacity());
    m_loopFade->setEndValue(show ? 1.0 : 0.0);
    m_loopFade->start();
}

void GeneralDashboardBody::setActive(bool active)
{
    m_state->setActive(active);
}

void GeneralDashboardBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
    // The state is started once in the widget's life, however often the tab is hidden and shown.
    // With m_state as the timer's context, the call is dropped if the state is destroyed first.
    if (!m_firstShown) {
        m_firstShown = true;
        // After the first frame.
        QTimer::singleShot(0, m_state, &GeneralDashboardState::start);
    }
}

void GeneralDashboardBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Turns the view size into a form and does the costly placing only when the form changes, so most
// steps of a window drag end at the early return. The phone test wins over the narrow one: a phone
// that is also narrow gets form 2, not 1.
void GeneralDashboardBody::relayout(bool force)
{
    const QSizeF view = viewSize(this);
    const bool phone = AndroidUi::isPhone(view);
    const bool narrow = screenTypeOf(view.width()) == ScreenType::mobile;
    const int form = phone ? 2 : (narrow ? 1 : 0);
    if (!force && m_placedForm == form)
        return;
    // Set before the calls below, because placeHeader() and refresh() both read it.
    m_placedForm = form;
    placeHeader();
    m_cards->setDirection(narrow || phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const double chartHeight = trendChartHeight(phone, view.height());
    m_usersCard->setPhoneLayout(phone, chartHeight);
    m_dataCard->setPhoneLayout(phone, chartHeight);
    // Needed after placeHeader(), which hides the progress bar whatever the loading state is;
    // refresh() shows the right indicator again.
    refresh();
}

// Empties the grid and fills it again for the current form. Deleting the taken items, including
// the nested text column, leaves the widgets alive, as they belong to m_header. A widget that a
// form does not place has to be hidden, or it would stay at its old position.
void GeneralDashboardBody::placeHeader()
{
    while (m_headerGrid->count() > 0)
        delete m_headerGrid->takeAt(0);
    // The grid remembers stretch factors after its items are gone, so the stretch of the text
    // column is cleared before the phone layout.
    for (int c = 0; c < 4; ++c)
        m_headerGrid->setColumnStretch(c, 0);
    const int form = m_placedForm.value_or(0);
    const bool phone = form == 2;
    for (auto& [slicer, pill] : m_pills)
        pill->setDense(phone);
    m_headerIcon->setVisible(!phone);
    m_title->setVisible(!phone);
    m_subtitle->setVisible(!phone);
    // In the narrow form the subtitle is held to two lines plus 2 px: a line spacing of 15 gives
    // 32. The other forms lift the limit again.
    m_subtitle->setMaximumHeight(form == 1 ? m_subtitle->fontMetrics().lineSpacing() * 2 + 2 : QWIDGETSIZE_MAX);
    m_progress->setVisible(false);
    if (phone) {
        m_headerGrid->addWidget(m_pillsBox, 0, 0, 1, 4);
        m_headerGrid->addWidget(m_progress, 1, 0, 1, 4);
        // Keeps the bar's 2 px reserved while it is hidden, so the content below does not shift
        // when loading begins or ends.
        m_headerGrid->setRowMinimumHeight(1, 2);
        return;
    }
    // Undoes the phone's reservation; row 1 is empty in the wide form and holds the pills in the
    // narrow one.
    m_headerGrid->setRowMinimumHeight(1, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_headerGrid->addWidget(m_headerIcon, 0, 0, Qt::AlignTop);
    m_headerGrid->addLayout(texts, 0, 1);
    m_headerGrid->addWidget(m_spinner, 0, 2, Qt::AlignVCenter);
    m_headerGrid->setColumnStretch(1, 1);
    if (form == 1)
        m_headerGrid->addWidget(m_pillsBox, 1, 0, 1, 4, Qt::AlignLeading);
    else
        m_headerGrid->addWidget(m_pillsBox, 0, 3, Qt::AlignVCenter);
}

// Sets the texts that depend on the language alone and leaves those that mix in figures to
// refresh().
void GeneralDashboardBody::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.naTabGeneral());
    m_subtitle->setText(s.naGdSubtitle());
    for (auto& [slicer, pill] : m_pills)
        pill->setText(gdSlicerPillText(s, slicer));
    // The button has no member of its own and is found by the object name given in
    // buildLoopBanner(); the two names must stay equal.
    if (auto* close = m_loopBanner->findChild<QToolButton*>(QStringLiteral("gd_loop_close"))) {
        close->setToolTip(s.close());
        close->setAccessibleName(s.close());
    }
    refresh();
}

// Pushes the whole state into the widgets, with no record of what changed. It may be called at any
// time once the constructor has built everything, and repeated calls with the same state give the
// same view.
void GeneralDashboardBody::refresh()
{
    const AppStrings s = AppStrings::of(m_locale);
    const GeneralDashboardState& st = *m_state;
    const bool phone = m_placedForm == 2;
    for (auto& [slicer, pill] : m_pills)
        pill->setChecked(slicer == st.slicer());
    // One loading indicator per form: the spinner beside the texts, or the thin bar on the phone,
    // where the spinner is not in the grid.
    m_spinner->setVisible(st.loading() && !phone);
    m_progress->setVisible(st.loading() && phone);

    // The loop alarm.
    const bool alarm = st.loopBannerShown();
    fadeLoopBanner(alarm);
    // Without an alarm the old colours and texts are left in place, so the banner keeps its
    // content while it fades out.
    if (alarm) {
        const bool critical = st.loopStatus() == LoopStatus::critical;
        const QColor accent = critical ? AppColors::loopCritical : AppColors::loopWarning;
        static_cast<LoopBannerFrame*>(m_loopBanner)
            ->setLook(critical ? AppColors::loopCriticalContainer : AppColors::loopWarningContainer,
                      critical ? AppColors::loopCriticalOutline : AppColors::loopWarningOutline);
        // A change of colour is made by building a new dot, and only when the accent differs, so
        // the pulse is not restarted by each refresh. The object name moves along, and m_loopDot
        // must point to the new dot before the next refresh.
        if (m_loopDot->color() != accent) {
            auto* dot = new PulsingDot(accent);
            dot->setObjectName(m_loopDot->objectName());
            delete m_loopBanner->layout()->replaceWidget(m_loopDot, dot);  // the old item is ours
            delete m_loopDot;
            m_loopDot = dot;
        }
        m_loopIcon->setPixmap(MaterialIcons::icon(critical ? QStringLiteral("warning") : QStringLiteral("wifi_tethering_error"), accent)
                                  .pixmap(20, 20));
        const GdLoopBannerText text = gdLoopBannerText(s, st.loopStatus(), st.loopSignal());
        m_loopTitle->setText(text.title);
        QPalette pal = m_loopTitle->palette();
        pal.setColor(QPalette::WindowText, accent);
        m_loopTitle->setPalette(pal);
        m_loopSummary->setText(text.summary);
        m_loopSummary->setVisible(!text.summary.isEmpty());
        QLayout* chips = m_loopChips->layout();
        // takeAt() hands over only the layout item; the label is still a child of m_loopChips and
        // has to be deleted as well, or old chips would pile up under the new ones.
        while (QLayoutItem* item = chips->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& chip : text.chips) {
            auto* l = new QLabel(chip);
            l->setObjectName(QStringLiteral("gd_loop_chip"));
            l->setTextFormat(Qt::PlainText);
            l->setProperty("role", QStringLiteral("labelMedium"));
            chips->addWidget(l);
        }
        // Hidden when empty, so that the text column does not keep a 4 px gap for it.
        m_loopChips->setVisible(!text.chips.empty());
    }

    // The cards, from the period's figures and the current access-point rows.
    const std::vector<ModemFleetStat> rows = m_fleet.getStats();
    // Lives only for this call and is captured by reference below, so the lambda must not be kept
    // beyond it.
    ModemFleetHistory history(m_fleet);
    const GdApFigures perAp = gdApFigures(st.periodStats(), rows, [&history](const ModemFleetStat& r) { return history.apHistoryAliasKeys(r); });
    const GdCardFigures users = gdCardFigures(perAp.users);
    const GdCardFigures data = gdCardFigures(perAp.data);
    const QString chip = gdSlicerLabel(s, st.slicer());

    GdMetricCard::Content u;
    u.title = s.naCardUsersTitle();
    u.periodChip = chip;
    // Labels and values are paired by position: average, maximum, minimum. A change of order has
    // to be made in both arrays, here and for the data card.
    u.cellLabels = {s.naAvgUsers(), s.naMaxUsers(), s.naMinUsers()};
    u.cellValues = {s.smLtrLocal(usersText(users.average, 1)), s.smLtrLocal(usersText(users.maximum, 0)),
                    s.smLtrLocal(usersText(users.minimum, 0))};
    // The title combines the period's buckets with the number of sessions live right now, so it
    // can change while the period's figures stay the same.
    u.chartTitle = gdUserChartTitle(s, st.userBuckets(), int(m_fleet.liveSessions().size()));
    u.detail = gdDistinctLoginsLabel(s, st.periodStats().uniqueUsers);
    u.gapLegend = s.naGapLegend();
    u.emptyText = s.naAccumulating();
    u.series = st.userTrend();
    u.gaps = st.userGaps();
    u.slicer = st.slicer();
    m_usersCard->setContent(u);

    GdMetricCard::Content d;
    d.title = s.naCardDataTitle();
    d.periodChip = chip;
    d.cellLabels = {s.naAvgData(), s.naMaxData(), s.naMinData()};
    d.cellValues = {s.smLtrLocal(gdGbStr(data.average)), s.smLtrLocal(gdGbStr(data.maximum)), s.smLtrLocal(gdGbStr(data.minimum))};
    d.chartTitle = gdDataChartTitle(s, st.slicer(), st.dataTrend(), st.periodStats().totalGb);
    // Counts the current access-point rows, the same snapshot that went into the figures above.
    d.detail = s.naApsCounted(int(rows.size()));
    d.gapLegend = s.naGapLegend();
    d.emptyText = s.naAccumulating();
    d.series = st.dataTrend();
    d.gaps = st.dataGaps();
    d.slicer = st.slicer();
    m_dataCard->setContent(d);
}

}  // namespace kiv
