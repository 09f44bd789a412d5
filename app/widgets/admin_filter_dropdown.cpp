/*
 * Shows a filter as a combo box whose first row clears it. The chosen value is an optional item
 * index, and the combo row is always that index plus one, with -1 for no choice. Setters store
 * their state and rebuild the whole list with signals blocked, so only a user's pick reaches the
 * callback. A combo subclass paints its own label, so that the hint can carry an icon, and a
 * dynamic property tells the style sheet whether a filter is active.
 */
#include "admin_filter_dropdown.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kiv {

namespace {

// Qt's placeholder is text only: while nothing is chosen the hint shows the icon before it.
class HintComboBox : public QComboBox {
public:
    HintComboBox(QIcon hintIcon, QWidget* parent)
        : QComboBox(parent), m_hintIcon(std::move(hintIcon)),
          m_arrow(MaterialIcons::icon(QStringLiteral("arrow_drop_down"), AppColors::onSurfaceMuted))
    {
    }

protected:
    // The label is drawn here: Qt's own puts a placeholder without its icon, and right to left
    // it moves the text the wrong way past the icon.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Text and icon are cleared so that the style draws only the frame; the label is painted
        // separately below.
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);

        const Qt::LayoutDirection direction = layoutDirection();
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        const bool hint = currentIndex() < 0;
        QRect textRect = field;
        if (hint) {
            const QRect iconRect = QStyle::alignedRect(direction, Qt::AlignLeading | Qt::AlignVCenter, iconSize(), field);
            m_hintIcon.paint(&painter, iconRect);
            const int skip = iconSize().width() + kHintGap;
            // Makes room for the icon on the side where the text begins: a 14 px icon and the gap
            // of 6 move the left edge by 20, or the right edge when the layout is right to left.
            textRect = direction == Qt::LeftToRight ? field.adjusted(skip, 0, 0, 0) : field.adjusted(0, 0, -skip, 0);
        }
        const QString text = fontMetrics().elidedText(hint ? placeholderText() : currentText(), Qt::ElideRight,
                                                      textRect.width());
        painter.setPen(hint ? palette().placeholderText().color() : option.palette.color(QPalette::ButtonText));
        painter.drawText(textRect, QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignVCenter), text);

        // The sheet hides the style's own arrow with its frame; this one is drawn in the hint colour.
        const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        m_arrow.paint(&painter, arrow);
    }

    static constexpr int kHintGap = 6;

private:
    QIcon m_hintIcon;
    QIcon m_arrow;
};

}  // namespace

// m_combo takes m_hintIcon in its initializer, so the icon must stay declared before it in the
// class.
AdminFilterDropdown::AdminFilterDropdown(const QString& label, const QString& icon, QWidget* parent)
    : QWidget(parent), m_label(label), m_hintIcon(MaterialIcons::icon(icon, AppColors::onSurfaceMuted)),
      m_combo(new HintComboBox(m_hintIcon, this))
{
    setObjectName(QStringLiteral("admin_filter_dropdown"));
    m_combo->setObjectName(QStringLiteral("admin_filter_combo"));
    m_combo->setProperty("role", QStringLiteral("filter"));
    m_combo->setIconSize(QSize(14, 14));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_combo);
    // activated fires only for a user's choice, not for setCurrentIndex, and also when the same
    // entry is picked again.
    connect(m_combo, &QComboBox::activated, this, &AdminFilterDropdown::chosen);
    rebuild();
}

// The choice is kept by position, not by text: index 3 survives a new list of five items but is
// dropped for a list of three. onChanged is not called for a dropped value.
void AdminFilterDropdown::setItems(const QStringList& itemLabels)
{
    m_items = itemLabels;
    if (m_value && *m_value >= m_items.size())
        m_value.reset();
    rebuild();
}

void AdminFilterDropdown::setLabel(const QString& label)
{
    m_label = label;
    rebuild();
}

// An index outside the current items counts as none, so the items must be set before the value.
// onChanged is not called.
void AdminFilterDropdown::setValue(std::optional<int> index)
{
    m_value = index && *index >= 0 && *index < m_items.size() ? index : std::nullopt;
    rebuild();
}

void AdminFilterDropdown::rebuild()
{
    // Clearing and refilling moves the current index, and listeners on the combo must not see
    // those steps.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItem(m_hintIcon, QStringLiteral("All ") + m_label);
    m_combo->setItemData(0, AppColors::onSurfaceMuted, Qt::ForegroundRole);
    m_combo->addItems(m_items);
    // While nothing is chosen the box shows the label as a hint.
    m_combo->setPlaceholderText(m_label);
    // Row 0 is the "All" entry, so item 2 sits in row 3. This is set last because adding rows can
    // change the index.
    m_combo->setCurrentIndex(m_value ? *m_value + 1 : -1);
    restyle();
}

void AdminFilterDropdown::chosen(int comboIndex)
{
    m_value = comboIndex > 0 ? std::optional<int>(comboIndex - 1) : std::nullopt;
    if (!m_value) {
        // Picking "All" leaves the combo on row 0; going back to -1 shows the hint instead of that
        // entry's text.
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(-1);
    }
    restyle();
    // Called last, so the callback already finds the new value and style, and may call the
    // setters.
    if (onChanged)
        onChanged(m_value);
}

// Style sheet rules that test a property are not evaluated again when it changes; unpolish and
// polish make Qt apply them anew.
void AdminFilterDropdown::restyle()
{
    m_combo->setProperty("active", m_value.has_value());
    m_combo->style()->unpolish(m_combo);
    m_combo->style()->polish(m_combo);
}

}  // namespace kiv
