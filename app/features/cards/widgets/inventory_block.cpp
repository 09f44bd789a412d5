/*
 * Shows the stock of one card template: name and restock badge, a bar for the share in stock, six
 * figures and the sync chips. setStock() stores the data and the low-stock state, then refreshes
 * the colours, texts and arrangement; a language change reruns the texts from the stored data, and
 * a resize reruns the arrangement. The frame and the dot before the name are painted by the block
 * itself, in colours that follow the same low-stock state.
 */
#include "inventory_block.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "stat_chip.h"
#include "sync_chip.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr int kDot = 12;
constexpr QColor kTrack = AppColors::inventoryTrack;
constexpr QColor kLowBorder = AppColors::vaultDeleteOutline;
// Matched by position to the figures in applyTexts(): a new order there needs the same order here.
constexpr std::array<QColor, 6> kFigureColours = AppColors::chartSeries;

// The stock share as a bar in the accent on a light track.
class StockBar : public QWidget {
public:
    StockBar() { setFixedHeight(10); }
    void set(double ratio, const QColor& colour)
    {
        // Without this check every reload would repaint the bar, even with the same share and
        // colour.
        if (ratio == m_ratio && colour == m_colour)
            return;
        m_ratio = ratio;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kTrack);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        if (m_ratio <= 0)
            return;
        QRectF filled(rect());
        filled.setWidth(filled.width() * m_ratio);
        // Right to left the bar fills from the right. QRect::right() is the last pixel inside,
        // hence the 1: at 200 px and a ratio of 0.25 the filled part is 50 wide and runs from 150
        // to 200.
        if (layoutDirection() == Qt::RightToLeft)
            filled.moveRight(rect().right() + 1);
        p.setBrush(m_colour);
        p.drawRoundedRect(filled, 5, 5);
    }

private:
    double m_ratio = 0;
    QColor m_colour;
};

}  // namespace

InventoryBlock::InventoryBlock(LocaleProvider& locale, QWidget* parent) : QFrame(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("inventory_block"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    // Room for the dot that paintEvent() draws relative to the name label.
    heading->addSpacing(kDot);  // the dot is painted here
    m_name = new ElidedLabel;
    m_name->setObjectName(QStringLiteral("inventory_block_name"));
    m_name->setFont(uiFont(14, QFont::Bold));
    m_restock = new QLabel;
    m_restock->setObjectName(QStringLiteral("inventory_block_restock"));
    m_restock->setProperty("role", QStringLiteral("restockBadge"));
    heading->addWidget(m_name, 1);
    heading->addWidget(m_restock);
    column->addLayout(heading);

    m_bar = new StockBar;
    column->addWidget(m_bar);

    m_figureHost = new QWidget;
    m_figureGrid = new QGridLayout(m_figureHost);
    m_figureGrid->setContentsMargins(0, 0, 0, 0);
    // The chips start empty and are filled by applyTexts(); their places in the grid come from
    // arrangeFigures().
    for (std::size_t i = 0; i < m_figures.size(); ++i)
        m_figures[i] = new StatChip(QString(), QString(), kFigureColours[i], false, m_figureHost);
    for (QFrame*& d : m_dividers) {
        d = new QFrame(m_figureHost);
        d->setProperty("role", QStringLiteral("vertDivider"));
        d->setFixedSize(1, 32);
    }
    column->addWidget(m_figureHost);

    m_syncDivider = new QFrame;
    m_syncDivider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(m_syncDivider);
    m_syncRow = new QWidget;
    m_syncChips = new QBoxLayout(QBoxLayout::LeftToRight, m_syncRow);
    m_syncChips->setContentsMargins(0, 0, 0, 0);
    m_syncChips->setSpacing(8);
    m_synced = new SyncChip(true);
    m_waiting = new SyncChip(false);
    m_syncChips->addWidget(m_synced, 0, Qt::AlignLeading);
    m_syncChips->addWidget(m_waiting, 0, Qt::AlignLeading);
    m_syncChips->addStretch(1);
    column->addWidget(m_syncRow);

    connect(&m_locale, &LocaleProvider::changed, this, &InventoryBlock::applyTexts);
}

// Low stock overrides the template's own colour, in the bar as well as in the dot.
QColor InventoryBlock::accent() const
{
    return m_low ? AppColors::lowStock : QColor::fromRgba(m_stock.cardTemplate.cardColor);
}

void InventoryBlock::setStock(const TemplateStock& stock, int lowStockPercent, bool phoneLayout)
{
    // Called on every reload for every block: only what changed is touched, so an unchanged
    // block costs no palette change, relayout or repaint.
    const QColor accentBefore = accent();
    // Both old values must be read before m_stock and m_low are overwritten, as accent() is worked
    // out from these two.
    const bool lowBefore = m_low;
    m_stock = stock;
    m_low = stock.isLowStock(lowStockPercent);
    m_phone = phoneLayout;
    const QColor nameInk = m_low ? AppColors::restock : AppColors::onSurface;
    // Setting a palette sends change events and repaints, so it is done just when the ink differs.
    if (m_name->palette().color(QPalette::WindowText) != nameInk) {
        QPalette ink = m_name->palette();
        ink.setColor(QPalette::WindowText, nameInk);
        m_name->setPalette(ink);
    }
    m_restock->setVisible(m_low);
    static_cast<StockBar*>(m_bar)->set(stock.stockRatio(), accent());
    // The divider and the row stand or fall together, while each chip follows its own count: with
    // 0 synced and 4 waiting, the row shows the waiting chip alone.
    const bool anySync = stock.synced >= 1 || stock.notSynced >= 1;
    m_syncDivider->setVisible(anySync);
    m_syncRow->setVisible(anySync);
    m_synced->setVisible(stock.synced > 0);
    m_waiting->setVisible(stock.notSynced > 0);
    applyTexts();
    // The phone flag may have changed without a resize, so the arrangement is checked here too.
    arrangeFigures();
    if (m_low != lowBefore || accent() != accentBefore)
        update();  // the border and the dot
}

void InventoryBlock::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    const TemplateStock& k = m_stock;
    m_name->setFullText(k.cardTemplate.cardName);
    m_restock->setText(s.ciRestock());
    // The order fixes which chip, and so which colour, a figure gets. The last one is a percentage
    // text, the others are counts.
    const std::array<std::pair<QString, QString>, 6> figures = {{
        {s.total(), QString::number(k.total)},
        {s.ciStatAvailable(), QString::number(k.inStock)},
        {s.ciStatSold(), QString::number(k.sold)},
        {s.crdCrPromoFree(), QString::number(k.promotional)},
        {s.ciStatActivated(), QString::number(k.activated)},
        {s.ciStatInStock(), k.inStockPercentText()},
    }};
    for (std::size_t i = 0; i < figures.size(); ++i) {
        m_figures[i]->setLabel(figures[i].first);
        m_figures[i]->setValue(figures[i].second);
    }
    m_synced->setCount(k.synced, s.ciSyncChip(k.synced, true));
    m_waiting->setCount(k.notSynced, s.ciSyncChip(k.notSynced, false));
}

// Switches between one line of six figures with dividers and a boxed grid of two rows by three.
// The boxed form needs both the phone layout and a narrow block; a wide phone block keeps the
// single line. It runs on each resize and reload, so it returns early while the form stays the
// same.
void InventoryBlock::arrangeFigures()
{
    // The 32 are the column's side margins, 16 on each side.
    const int inner = contentsRect().width() - 32;
    const bool boxed = m_phone && inner < kBoxedBelow;
    if (m_boxed == boxed)
        return;
    m_boxed = boxed;
    // Boxed blocks are narrow: the two sync chips stand one above the other.
    m_syncChips->setDirection(boxed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // takeAt() passes the layout item to the caller, who must delete it. The chips and dividers
    // remain children of m_figureHost and are placed again below.
    while (m_figureGrid->count() > 0)
        delete m_figureGrid->takeAt(0);  // the layout item, not its widget
    // Stretches belong to the grid and survive its items. The single line uses 11 columns, 6
    // figures and 5 dividers; left alone, its stretch on columns 4 to 10 would take width from the
    // three boxed ones.
    for (int c = 0; c < 11; ++c)
        m_figureGrid->setColumnStretch(c, 0);
    if (boxed) {
        m_figureGrid->setHorizontalSpacing(8);
        m_figureGrid->setVerticalSpacing(8);
        for (int i = 0; i < 6; ++i) {
            m_figures[std::size_t(i)]->setBoxed(true);
            // Figure 4, for example, lands in row 1, column 1.
            m_figureGrid->addWidget(m_figures[std::size_t(i)], i / 3, i % 3);
        }
        for (int c = 0; c < 3; ++c)
            m_figureGrid->setColumnStretch(c, 1);
        // They are no longer in the grid, and if left visible they would stay drawn at their old
        // places.
        for (QFrame* d : m_dividers)
            d->hide();
    } else {
        m_figureGrid->setHorizontalSpacing(4);
        for (int i = 0; i < 6; ++i) {
            m_figures[std::size_t(i)]->setBoxed(false);
            // Figures take the even columns and dividers the odd ones between them: figure 2 is in
            // column 4, its divider in column 5, and the last figure, in column 10, has none.
            m_figureGrid->addWidget(m_figures[std::size_t(i)], 0, i * 2);
            m_figureGrid->setColumnStretch(i * 2, 1);
            if (i < 5) {
                m_figureGrid->addWidget(m_dividers[std::size_t(i)], 0, i * 2 + 1, Qt::AlignVCenter);
                m_dividers[std::size_t(i)]->show();
            }
        }
    }
}

std::vector<std::pair<QString, QString>> InventoryBlock::figures() const
{
    std::vector<std::pair<QString, QString>> out;
    for (const StatChip* chip : m_figures)
        out.emplace_back(chip->label(), chip->value());
    return out;
}

// Asks isHidden() and not isVisible(), because a chip counts as not visible as long as the block
// or a parent is not shown. The texts can thus be read before the window opens.
QStringList InventoryBlock::syncChipTexts() const
{
    QStringList out;
    if (m_syncRow->isHidden())
        return out;
    if (!m_synced->isHidden())
        out << m_synced->text();
    if (!m_waiting->isHidden())
        out << m_waiting->text();
    return out;
}

void InventoryBlock::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The new width may cross the limit for the boxed form.
    arrangeFigures();
}

void InventoryBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the rectangle is drawn in by half the border: 1 px for the
    // low-stock border of 2, half a pixel for the normal one.
    const double border = m_low ? 2 : 1;
    p.setPen(QPen(m_low ? kLowBorder : AppColors::outline, border));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    const QRect nameBox = m_name->geometry();
    // The name label lies directly in the block, so its geometry is in the painter's coordinates.
    // Left to right, a name starting at 40 puts the dot from 20 to 32; right to left it stands
    // past the name's right end.
    const int x = layoutDirection() == Qt::RightToLeft ? nameBox.right() + 8 : nameBox.left() - 8 - kDot;
    p.setPen(Qt::NoPen);
    p.setBrush(accent());
    p.drawEllipse(QRectF(x, nameBox.center().y() - kDot / 2.0, kDot, kDot));
}

}  // namespace kiv
