/*
 * Builds the inactivity panel and refreshes it whenever the buckets or the language change. Both
 * ways end in rebuild, which turns the stored buckets into tiers, hands them to the list's model,
 * makes the chips anew and chooses between the all-active box and the tile. It finishes with
 * setExpanded, which shows or hides the list and has fitList give it the height of its rows. The
 * tile's hidden flag doubles as the all-active state, so it has to be set before setExpanded runs.
 */
#include "inactivity_alerts_panel.h"

#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/widgets/risk_alerts/inactivity_alert_delegate.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"
#include "widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

// A rounded box: a fill and a border of its own colours.
class InactivityBox : public QFrame {
public:
    void setColors(QColor fill, QColor border, double borderWidth)
    {
        m_fill = fill;
        m_border = border;
        m_borderWidth = borderWidth;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, m_borderWidth));
        p.setBrush(m_fill);
        // The pen is centred on the outline, so half its width is taken off each side to keep the
        // border inside the widget: 0.75 for a border of 1.5.
        const double inset = m_borderWidth / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    }

private:
    QColor m_fill = AppColors::surface;
    QColor m_border = AppColors::outline;
    double m_borderWidth = 1;
};

// The collapsed tile's header and, when open, the list under it. A click on the header opens
// and closes it.
class InactivityTile : public InactivityBox {
public:
    // Set by the panel to toggle its open state; while it is empty, clicks do nothing.
    std::function<void()> onHeaderClicked;
    // The lowest y, in the tile's coordinates, that counts as the header; written by fitList.
    int headerHeight = 0;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release lower down, such as in the margin around the open list, must not close the
        // tile.
        if (event->button() == Qt::LeftButton && event->position().y() <= headerHeight && onHeaderClicked)
            onHeaderClicked();
    }
};

namespace {

// The tile's leading badge: a circle in the panel's colour with a white bell.
class BellBadge : public QWidget {
public:
    BellBadge() { setFixedSize(40, 40); }
    void setColor(QColor color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
        // Taking 10 off each side of the 40 pixel circle leaves a bell of 20.
        MaterialIcons::icon(QStringLiteral("notifications_active"), AppColors::onAccent).paint(&p, rect().adjusted(10, 10, -10, -10));
    }

private:
    QColor m_color;
};

// One tier's chip: white bold text on the tier's colour.
class TierChip : public QLabel {
public:
    TierChip(const QString& text, QColor color) : QLabel(text), m_color(color)
    {
        setObjectName(QStringLiteral("risk_tier_chip"));
        setFont(uiFont(12, QFont::Bold));
        // The margins count in the label's size hint, so the coloured box painted over the whole
        // rectangle reaches past the text by 10 at the sides and 4 above and below.
        setContentsMargins(10, 4, 10, 4);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, AppColors::onAccent);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before QLabel opens its own: a widget can have
            // just one active painter at a time.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_color);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

}  // namespace

InactivityAlertsPanel::InactivityAlertsPanel(LocaleProvider& locale, QWidget* parent) : QWidget(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("inactivity_alerts_panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_allActiveBox = new InactivityBox;
    m_allActiveBox->setObjectName(QStringLiteral("risk_all_active"));
    auto* boxRow = new QHBoxLayout(m_allActiveBox);
    boxRow->setContentsMargins(16, 20, 16, 20);
    boxRow->addStretch(1);
    auto* check = new QLabel;
    check->setPixmap(MaterialIcons::icon(QStringLiteral("check_circle"), AppColors::riskGood).pixmap(22, 22));
    m_allActive = new QLabel;
    m_allActive->setObjectName(QStringLiteral("risk_all_active_text"));
    m_allActive->setProperty("role", QStringLiteral("bodyMedium"));
    m_allActive->setWordWrap(true);
    m_allActive->setAlignment(Qt::AlignCenter);
    boxRow->addWidget(check);
    boxRow->addWidget(m_allActive);
    boxRow->addStretch(1);
    column->addWidget(m_allActiveBox);

    m_tile = new InactivityTile;
    m_tile->setObjectName(QStringLiteral("risk_inactive_tile"));
    auto* tileColumn = new QVBoxLayout(m_tile);
    tileColumn->setContentsMargins(14, 12, 14, 12);
    tileColumn->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_badge = new BellBadge;
    header->addWidget(m_badge, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_title = new ElidedLabel;
    m_title->setObjectName(QStringLiteral("risk_inactive_title"));
    m_title->setFont(uiFont(15, QFont::Bold));
    m_chipHost = new QWidget;
    m_chips = new WrapLayout(6, 6, false, m_chipHost);
    titles->addWidget(m_title);
    titles->addWidget(m_chipHost);
    header->addLayout(titles, 1);
    m_expand = new QToolButton;
    m_expand->setObjectName(QStringLiteral("risk_inactive_expand"));
    m_expand->setAutoRaise(true);
    m_expand->setIconSize({24, 24});
    // The button takes its own mouse clicks, so they do not also reach the tile's header handler
    // and toggle twice.
    connect(m_expand, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(m_expand, 0, Qt::AlignTop);
    tileColumn->addLayout(header);
    m_tile->onHeaderClicked = [this] { setExpanded(!m_expanded); };

    m_model = new InactivityAlertsModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("risk_inactive_list"));
    m_list->setModel(m_model);
    // A view does not own its delegate, so the list is made its parent to have it deleted along
    // with it.
    m_list->setItemDelegate(new InactivityAlertDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    // No scroll bars are needed vertically, since fitList makes the list as tall as all its rows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list is painted on the tile's tint.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->hide();
    tileColumn->addWidget(m_list);
    column->addWidget(m_tile);

    connect(&m_locale, &LocaleProvider::changed, this, &InactivityAlertsPanel::applyTexts);
    // Comes last because rebuild touches the widgets and the model made above.
    applyTexts();
}

void InactivityAlertsPanel::setBuckets(InactivityBuckets buckets)
{
    m_buckets = std::move(buckets);
    rebuild();
}

void InactivityAlertsPanel::applyTexts()
{
    m_allActive->setText(AppStrings::of(m_locale).allShopsActiveNoAlerts());
    rebuild();
}

// Asks for the explicit hidden flag rather than visibility, so the answer also holds while the
// panel itself is not on screen.
bool InactivityAlertsPanel::isAllActive() const { return m_tile->isHidden(); }

// The label keeps its last text while the tile is hidden, hence the empty string here.
QString InactivityAlertsPanel::title() const { return isAllActive() ? QString() : m_title->fullText(); }

QStringList InactivityAlertsPanel::chipTexts() const
{
    QStringList texts;
    // The chips are read back from the layout in tier order. The cast goes to QLabel because
    // TierChip has no meta-object of its own.
    for (int i = 0; i < m_chips->count(); ++i)
        if (auto* chip = qobject_cast<QLabel*>(m_chips->itemAt(i)->widget()))
            texts << chip->text();
    return texts;
}

void InactivityAlertsPanel::setExpanded(bool expanded)
{
    // The wish is kept even while every shop is active and the list stays hidden; when inactive
    // shops come back, rebuild passes it in again and the list reopens.
    m_expanded = expanded;
    m_list->setVisible(expanded && !isAllActive());
    // With no tier there is no valid colour, and the arrow falls back to the muted one.
    m_expand->setIcon(MaterialIcons::icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                          m_color.isValid() ? m_color : AppColors::onSurfaceMuted));
    fitList();
}

void InactivityAlertsPanel::rebuild()
{
    const std::vector<InactivityTier> tiers = InactivityAlertsModel::tiersOf(m_buckets, AppStrings::of(m_locale));
    // The model gets its rows before setExpanded below, because fitList measures them.
    m_model->setTiers(tiers);
    // takeAt passes the item to the caller but leaves its widget alive, so both are deleted;
    // otherwise the old chips would stay on the chip host.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (tiers.empty()) {
        m_color = QColor();
        // Hidden before setExpanded, which reads this flag through isAllActive and so hides the
        // list as well.
        m_tile->hide();
        m_allActiveBox->show();
        setExpanded(m_expanded);
        return;
    }
    // Tiers come most severe first, so the first one colours the title, the tile, the badge and
    // the arrow.
    m_color = tiers.front().color;
    std::size_t total = 0;
    for (const InactivityTier& tier : tiers) {
        // The title counts shops over all tiers: tiers of 2 and 3 shops give 5.
        total += tier.shops.size();
        m_chips->addWidget(new TierChip(InactivityAlertsModel::chipText(tier), tier.color));
    }
    m_title->setFullText(InactivityAlertsModel::title(total));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, m_color);
    m_title->setPalette(palette);
    m_tile->setColors(withAlpha(m_color, 0.07), withAlpha(m_color, 0.55), 1.5);
    // The member is a plain QWidget since BellBadge is known in this source alone; the constructor
    // puts nothing else there.
    static_cast<BellBadge*>(m_badge)->setColor(m_color);
    m_allActiveBox->hide();
    m_tile->show();
    setExpanded(m_expanded);
}

void InactivityAlertsPanel::fitList()
{
    int height = 0;
    // Two headings and three shops give 2 * 30 + 3 * 52 = 216.
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += m_model->data(m_model->index(row, 0), InactivityAlertsModel::KindRole).toInt() ==
                          InactivityAlertsModel::heading
                      ? InactivityAlertDelegate::kHeadingHeight
                      : InactivityAlertDelegate::kLineHeight;
    m_list->setFixedHeight(height);
    // The header is what the mouse opens and closes.
    m_tile->headerHeight = m_expand->geometry().bottom() + 12;
}

}  // namespace kiv
