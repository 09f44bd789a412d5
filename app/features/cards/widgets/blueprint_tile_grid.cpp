/*
 * Paints a wrapping grid of selectable tiles in a single widget and makes each tile visible to
 * assistive tools as a button. tileRect is the one source of positions: painting, hit tests,
 * tooltips and accessible rectangles go through it. A mouse release and an accessible press both
 * end in tap, which emits tileTapped for a tile that is not used. The grid does not change the
 * selection itself; the host answers the signal and passes new tiles to setTiles.
 */
#include "blueprint_tile_grid.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

namespace kiv {

namespace {

constexpr QColor kUsedFill = AppColors::chipOutline;
constexpr QColor kUsedText = AppColors::usedInk;
constexpr QColor kSlotBorder = AppColors::outlineStrong;

// One painted tile as assistive tools see it.
class TileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TileAccessible(BlueprintTileGrid* grid, int index) : m_grid(grid), m_index(index) {}

    // The grid may be gone or may have fewer tiles than when this object was made, so whatever
    // reads tile() has to check this first.
    bool isValid() const override { return m_grid && m_index < int(m_grid->tiles().size()); }
    // A tile is painted, not a QObject, so it is reached through its registered id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return isValid() ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        // The tooltip serves as the spoken name; the short label is not exposed.
        return isValid() && t == QAccessible::Name ? tile().tooltip : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_grid->tileRect(m_index);
        return {m_grid->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.disabled = tile().used;
        st.checkable = true;
        st.checked = tile().selected;
        st.invisible = !m_grid->isVisible();
        return st;
    }
    // Without this cast, assistive tools could not find the press action.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        return isValid() && !tile().used ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (isValid() && name == pressAction())
            m_grid->tap(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const BlueprintTileGrid::Tile& tile() const { return m_grid->tiles()[std::size_t(m_index)]; }

    QPointer<BlueprintTileGrid> m_grid;
    int m_index;
};

// The grid as a group of its tiles. The tiles' interfaces live as long as the grid's.
class TileGridAccessible : public QAccessibleWidget {
public:
    explicit TileGridAccessible(BlueprintTileGrid* grid) : QAccessibleWidget(grid, QAccessible::Grouping) {}
    // The tiles' interfaces are registered by id and have no object whose end would remove them,
    // so they are deleted here.
    ~TileGridAccessible() override
    {
        for (QAccessible::Id id : m_children)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(grid()->tiles().size()); }
    // Creates a tile's interface on first request and returns the same one afterwards. Entries
    // stay when the tile count shrinks: they report themselves invalid and serve again if the
    // index returns.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (auto found = m_children.constFind(index); found != m_children.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* tile = new TileAccessible(grid(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }
    // Finds only tiles that child() has already handed out.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Between tiles tileAt gives -1, which child() turns into null.
        return child(grid()->tileAt(grid()->mapFromGlobal(QPoint(x, y))));
    }

private:
    BlueprintTileGrid* grid() const { return static_cast<BlueprintTileGrid*>(widget()); }

    // Mutable because child() is const yet fills it.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Null for other objects leaves them to Qt's remaining factories.
QAccessibleInterface* tileGridAccessible(const QString&, QObject* object)
{
    if (auto* grid = qobject_cast<BlueprintTileGrid*>(object))
        return new TileGridAccessible(grid);
    return nullptr;
}

}  // namespace

BlueprintTileGrid::BlueprintTileGrid(Look look, QWidget* parent) : QWidget(parent), m_look(look)
{
    // The static initialiser runs once, when the first grid is built, and so before any grid can
    // be queried.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tileGridAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMouseTracking(true);
}

void BlueprintTileGrid::setTiles(std::vector<Tile> tiles)
{
    // Compared before the move replaces the old tiles. The height depends on the number of tiles
    // alone, so new colours or states need just a repaint.
    const bool countChanged = tiles.size() != m_tiles.size();
    m_tiles = std::move(tiles);
    if (countChanged)
        updateGeometry();
    update();
}

// A row of n tiles has n - 1 gaps; adding one gap to the width makes the division exact. If tiles
// were 40 wide with gaps of 10, a width of 190 would give 200 / 50 = 4 columns and 189 only 3. The
// minimum of 1 keeps tileRect from dividing by zero in a very narrow widget.
int BlueprintTileGrid::columnsFor(int width) const
{
    return std::max(1, (width + kSpacing) / (kTileSize + kSpacing));
}

QRect BlueprintTileGrid::tileRect(int index) const
{
    const int columns = columnsFor(width());
    const int row = index / columns;
    const int column = index % columns;
    int x = column * (kTileSize + kSpacing);
    // Mirrors the column, so the first tile sits at the right edge.
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - kTileSize;
    // Room for the selection ring and shadow around the first row.
    return {x, 4 + row * (kTileSize + kSpacing), kTileSize, kTileSize};
}

int BlueprintTileGrid::tileAt(const QPoint& point) const
{
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (tileRect(i).contains(point))
            return i;
    return -1;
}

int BlueprintTileGrid::heightForWidth(int width) const
{
    // Rounds up: 15 tiles in 8 columns give 22 / 8 = 2 rows. No tiles give 0 rows and a height of
    // 0. The 8 added below is the 4 that tileRect leaves above the first row and as much under the
    // last.
    const int columns = columnsFor(width);
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    return rows <= 0 ? 0 : 8 + rows * kTileSize + (rows - 1) * kSpacing;
}

QSize BlueprintTileGrid::sizeHint() const
{
    // Exactly eight columns, without a gap after the last.
    const int width = 8 * (kTileSize + kSpacing) - kSpacing;
    return {width, heightForWidth(width)};
}

QSize BlueprintTileGrid::minimumSizeHint() const { return {kTileSize, kTileSize + 8}; }

bool BlueprintTileGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tileAt(help->pos());
        // Passing the tile's rectangle lets Qt hide the tooltip once the pointer leaves that tile.
        if (index >= 0)
            QToolTip::showText(help->globalPos(), m_tiles[std::size_t(index)].tooltip, this, tileRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// The common gate for mouse and assistive tools. It drops the -1 of a miss as well as used tiles,
// so callers need not check.
void BlueprintTileGrid::tap(int index)
{
    if (index >= 0 && index < int(m_tiles.size()) && !m_tiles[std::size_t(index)].used)
        emit tileTapped(index);
}

// Accepting the left press brings the matching release to this widget; other buttons are passed on
// to the parent.
void BlueprintTileGrid::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

// The tile under the pointer at release is the one tapped, wherever the press began. A release
// outside the tiles does nothing.
void BlueprintTileGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        tap(tileAt(event->position().toPoint()));
}

void BlueprintTileGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const Tile& tile = m_tiles[std::size_t(i)];
        const QRectF r = QRectF(tileRect(i)).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(r, m_look == Look::swatch ? 10 : 8, m_look == Look::swatch ? 10 : 8);
        if (m_look == Look::swatch) {
            // A stronger shadow under the selected colour.
            QColor shadow = tile.colour;
            // Drawn before the fill, so only the part shifted below the tile shows fully.
            shadow.setAlphaF(tile.selected ? 0.45 : 0.18);
            p.fillPath(shape.translated(0, tile.selected ? 3 : 1.5), shadow);
            QColor fill = tile.colour;
            if (tile.used)
                fill.setAlphaF(0.3);
            // A used colour is laid at 30 % over the grey fill, so it looks faded but can still be
            // told apart.
            p.fillPath(shape, tile.used ? kUsedFill : fill);
            if (tile.used)
                p.fillPath(shape, fill);
            if (tile.selected) {
                p.setPen(QPen(AppColors::onAccent, 3));
                p.drawPath(shape);
            }
            // Used comes before selected, so a tile that is both shows the lock, not the check.
            const QString glyph = tile.used ? QStringLiteral("lock") : tile.selected ? QStringLiteral("check") : QString();
            if (!glyph.isEmpty())
                MaterialIcons::icon(glyph, AppColors::onAccent).paint(&p, r.toRect().adjusted(10, 10, -10, -10));
        } else {
            // Used again comes first. A selected slot gets its own colour at alpha 26 of 255,
            // about a tenth, which keeps the label in the full colour readable on it.
            p.fillPath(shape, tile.used ? kUsedFill : tile.selected ? QColor(tile.colour.red(), tile.colour.green(),
                                                                             tile.colour.blue(), 26)
                                                                    : AppColors::surface);
            p.setPen(QPen(tile.used ? kUsedFill : tile.selected ? tile.colour : kSlotBorder, tile.selected ? 2.5 : 1));
            p.drawPath(shape);
            if (tile.used) {
                MaterialIcons::icon(QStringLiteral("lock"), kUsedText).paint(&p, r.toRect().adjusted(11, 11, -11, -11));
            } else {
                QFont f = font();
                f.setPixelSize(12);
                f.setBold(true);
                p.setFont(f);
                p.setPen(tile.selected ? tile.colour : AppColors::onSurface);
                p.drawText(r, Qt::AlignCenter, tile.label);
            }
        }
    }
}

}  // namespace kiv
