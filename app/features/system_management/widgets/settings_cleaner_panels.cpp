/*
 * Lays out the card, labelled fields, banner, note and delete button of the cleaner screens from
 * plain Qt widgets, and colours them with style sheets built from the theme. A constructor creates
 * the children and wires their signals once; afterwards the owner pushes values in through the
 * setters, and user actions come back through callbacks that may be left unset. Setters that
 * restyle compare with the look they stored last. Those stored looks start empty, so the first
 * call always applies a style, and the filter fields, the banner and the delete button get theirs
 * only then.
 */
#include "settings_cleaner_panels.h"

#include "core/theme/cleaner_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "widgets/busy_spinner.h"
#include "widgets/cached_shadow_effect.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kiv {

namespace {

QPixmap iconPixmap(const QString& name, const QColor& colour, int size)
{
    return MaterialIcons::icon(name, colour).pixmap(size, size);
}

}  // namespace

// ---- CleanerPanel ----

CleanerPanel::CleanerPanel(const QString& icon, Look look, QWidget* parent) : QFrame(parent)
{
    // In the sheet below the two dashes stand for the namespace's double colon, and the leading
    // dot matches this exact class: a subclass with its own Q_OBJECT would need a rule of its own.
    setObjectName(QStringLiteral("cleaner_panel"));
    // By class, not by name: an owner may name its panel (the router cleaner's is named apart),
    // and a rule by name then left it without its fill and border.
    setStyleSheet(QStringLiteral(".kiv--CleanerPanel { background: %1; border: %2px solid %3; border-radius: 16px; }"
                                 "#cleaner_panel_header { background: %4; border-top-left-radius: 16px;"
                                 " border-top-right-radius: 16px; }"
                                 "#cleaner_panel_divider { background: %5; }")
                      .arg(AppColors::css(look.background))
                      .arg(look.borderWidth)
                      .arg(AppColors::css(look.border), AppColors::css(look.header), AppColors::css(look.divider)));
    // A widget owns a single graphics effect, so setting another one on the panel would delete
    // this shadow.
    setGraphicsEffect(new CachedShadowEffect(AppColors::shade(60), QPointF(0, 4), 14, this));

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("cleaner_panel_header"));
    // Has the header painted with the sheet's fill, whose top corners are rounded by the same 16
    // px as the panel; a square band would stick out of the card's corners.
    header->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    auto* iconBox = new QLabel(header);
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(iconPixmap(icon, AppColors::cleanerAccent, 20));
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(AppColors::css(withAlpha(AppColors::cleanerAccent, 0.15))));
    // Kept at the top, so the icon stays beside the first line when the title or subtitle wraps.
    row->addWidget(iconBox, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("cleaner_panel_title"));
    m_title->setWordWrap(true);
    // Size, weight and spacing go through the font and the label's sheet sets the colour alone, so
    // that setLetterSpacing() can later change one of them and keep the rest.
    QFont f = m_title->font();
    f.setPixelSize(16);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, look.letterSpacing);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::cleanerAccent)));
    m_subtitle = new QLabel(header);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(look.subtitle)));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);

    // No frame shape is set, so the frame draws no line itself: what shows is the sheet's divider
    // colour filling this 1 px of height.
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("cleaner_panel_divider"));
    divider->setFixedHeight(1);

    // Owners add their content to this layout through body(). Its side margins of 20 equal the
    // header's, which lines the content up with the icon box.
    auto* bodyWidget = new QWidget(this);
    m_body = new QVBoxLayout(bodyWidget);
    m_body->setContentsMargins(20, 20, 20, 20);
    m_body->setSpacing(12);

    // Without margins or gaps the header band and the divider run the full width; the insets come
    // from the header and the body themselves.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(divider);
    column->addWidget(bodyWidget);
}

void CleanerPanel::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

// Changes a copy of the title's font and sets it again, since a widget's font cannot be edited in
// place. The spacing is in pixels added between letters, not a percentage; 0 adds none.
void CleanerPanel::setLetterSpacing(double spacing)
{
    QFont f = m_title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    m_title->setFont(f);
}

QString CleanerPanel::title() const { return m_title->text(); }

// ---- CleanerLabeled ----

CleanerLabeled::CleanerLabeled(QWidget* child, QWidget* parent) : QWidget(parent)
{
    // The label is item 0 of this layout and the child item 1; CleanerDateField fetches its child
    // by that place, so nothing may be put before it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_label = new QLabel(this);
    m_label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(AppColors::css(AppColors::onDarkMuted)));
    column->addWidget(m_label);
    // Adding the child also makes this widget its parent. Derived classes rely on it: they pass a
    // new widget without a parent and look it up with findChild() right afterwards. With a null
    // child only the label stands here.
    if (child)
        column->addWidget(child);
}

void CleanerLabeled::setLabel(const QString& label) { m_label->setText(label); }

// Builds one rule for the given selector, which is put in as it is and may be a class or a #name.
// Callers can append further rules, as the date field does.
QString cleanerFieldStyle(const QString& selector, bool active)
{
    const QColor border = active ? withAlpha(AppColors::cleanerAccent, 0.50) : AppColors::cleanerFieldBorder;
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 8px; color: %4; padding: 0 12px; }")
        .arg(selector, AppColors::css(AppColors::cleanerField), AppColors::css(border), AppColors::css(AppColors::onDarkSurface));
}

// ---- CleanerFilterDropdown ----

CleanerFilterDropdown::CleanerFilterDropdown(QWidget* parent) : CleanerLabeled(new QComboBox, parent)
{
    // The base has already taken the new combo box as its child, and it is the only one below this
    // widget, so the search by type finds it.
    m_combo = findChild<QComboBox*>();
    m_combo->setFixedHeight(50);
    // Long names end in an ellipsis.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the policy above the width hint comes from these 8 characters and not from the longest
    // entry, so a long name cannot widen the filter row.
    m_combo->setMinimumContentsLength(8);
    m_combo->view()->setTextElideMode(Qt::ElideRight);
    // Every choice is one line in one font: the list measures one of them after a fill instead of
    // laying out all (a vault's few hundred batch names) again.
    if (auto* list = qobject_cast<QListView*>(m_combo->view()))
        list->setUniformItemSizes(true);
    // The signal comes for changes made in code as well as for the user's. While setChoices()
    // works, m_filling holds the callback back, so the owner does not hear its own update as a new
    // choice.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || !onChanged)
            return;
        // The first entry is added without data, so its value is invalid and becomes none; every
        // other entry carries its own text as data. Picking the second entry of the list thus
        // hands on the first option.
        const QVariant value = m_combo->itemData(index);
        onChanged(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
}

void CleanerFilterDropdown::setChoices(const QString& emptyText, const QStringList& options,
                                       const std::optional<QString>& selected)
{
    // Must be set before the refill: clear(), the first addItem() and setCurrentIndex() can each
    // change the current index and would otherwise reach onChanged.
    m_filling = true;
    // A refill happens only when the texts differ from those shown. m_emptyText holds nothing
    // before the first call, so that call always fills the list.
    if (emptyText != m_emptyText || options != m_options) {
        m_emptyText = emptyText;
        m_options = options;
        m_combo->clear();
        m_combo->addItem(emptyText);
        for (const QString& o : options)
            m_combo->addItem(o, o);
    }
    // Rows are one higher than the places in the options, because the empty choice is row 0: with
    // options A, B, C a selection of B gives row 2. findData() returns -1 for a selection that is
    // not in the list, and the empty choice is shown; for duplicates it returns the first.
    const int index = selected ? m_combo->findData(*selected) : 0;
    m_combo->setCurrentIndex(index < 0 ? 0 : index);
    // The border depends only on whether there is a selection, so going from one option to another
    // sets no new sheet and spares the combo box a restyle.
    if (m_active != selected.has_value()) {
        m_active = selected.has_value();
        m_combo->setStyleSheet(cleanerFieldStyle(QStringLiteral("QComboBox"), *m_active));
    }
    m_filling = false;
}

// ---- CleanerDateField ----

CleanerDateField::CleanerDateField(QWidget* parent) : CleanerLabeled(new QWidget, parent)
{
    // Item 1 of the base's layout is the empty widget passed to it above; the box is built inside
    // that.
    QWidget* holder = layout()->itemAt(1)->widget();
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_box = new QPushButton(holder);
    m_box->setObjectName(QStringLiteral("cleaner_date_box"));
    m_box->setFixedHeight(50);
    m_box->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_box, 1);
    // The close mark sits inside the box, at its end.
    m_clear = new QPushButton(m_box);
    m_clear->setObjectName(QStringLiteral("cleaner_date_clear"));
    m_clear->setFixedSize(28, 28);
    m_clear->setFlat(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::onDarkMuted));
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // A layout inside the button itself: the stretch takes the free width and pushes the mark to
    // the end, 10 px from the edge.
    auto* inner = new QHBoxLayout(m_box);
    inner->setContentsMargins(0, 0, 10, 0);
    inner->addStretch();
    inner->addWidget(m_clear);
    connect(m_box, &QPushButton::clicked, this, [this] {
        if (onTap)
            onTap();
    });
    // The mark is a button of its own on top of the box and takes the click, so clearing does not
    // also call onTap.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (onClear)
            onClear();
    });
}

void CleanerDateField::setValue(const QString& text, bool active)
{
    // Icon, colours and the close mark depend on the active flag alone; the text below is set on
    // every call.
    if (m_active != active) {
        m_active = active;
        const QColor ink = active ? AppColors::cleanerAccent : AppColors::onDarkMuted;
        m_box->setIcon(MaterialIcons::icon(QStringLiteral("calendar_today"), ink));
        // Both rules have the same selector, so the later one wins: its colour replaces the one
        // from cleanerFieldStyle(), while fill, border and padding stay.
        m_box->setStyleSheet(cleanerFieldStyle(QStringLiteral("#cleaner_date_box"), active) +
                             QStringLiteral("#cleaner_date_box { text-align: left; color: %1; }")
                                 .arg(AppColors::css(active ? AppColors::onAccent : AppColors::onDarkMuted)));
        m_clear->setVisible(active);
    }
    // The text gets the box's width less 80 px, but at least 60: a box of 300 leaves 220, one of
    // 100 would leave 20 and gets 60.
    m_box->setText(m_box->fontMetrics().elidedText(text, Qt::ElideRight, qMax(60, m_box->width() - 80)));
    m_box->setToolTip(text);
    // Keeps the uncut text, which the button's own text may no longer hold; text() reads it back
    // from here.
    m_box->setProperty("fullText", text);
}

// Empty until the first setValue(), when the property does not exist yet.
QString CleanerDateField::text() const { return m_box->property("fullText").toString(); }

// ---- CleanerPreviewBanner ----

CleanerPreviewBanner::CleanerPreviewBanner(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("cleaner_preview_banner"));
    setMinimumHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // Fixed to rich text, since setValues() writes HTML; any text from the owner has to be escaped
    // before it goes in.
    m_text->setTextFormat(Qt::RichText);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
}

void CleanerPreviewBanner::setValues(qint64 count, bool filterSet, const QString& countText, const QString& matchText,
                                     const QString& permanentText, const QString& selectFiltersText)
{
    // The count alone decides the tint and the icon, the filter flag alone decides which texts
    // appear.
    const bool hot = count > 0;
    if (m_hot != hot) {
        m_hot = hot;
        const QColor fill = hot ? withAlpha(AppColors::cleanerAccent, 0.12) : AppColors::cleanerField;
        const QColor border = hot ? withAlpha(AppColors::cleanerAccent, 0.43) : AppColors::cleanerFieldBorder;
        setStyleSheet(QStringLiteral("#cleaner_preview_banner { background: %1; border: 1px solid %2; border-radius: 10px; }")
                          .arg(AppColors::css(fill), AppColors::css(border)));
        m_icon->setPixmap(iconPixmap(hot ? QStringLiteral("warning") : QStringLiteral("search"),
                                     hot ? AppColors::cleanerAccent : AppColors::onDarkMuted, 20));
    }
    // With no filter set only the prompt is shown, whatever the count is.
    if (!filterSet) {
        m_text->setText(QStringLiteral("<span style='color:%1'>%2</span>")
                            .arg(AppColors::css(AppColors::onDarkMuted), selectFiltersText.toHtmlEscaped()));
        return;
    }
    // The spans follow each other without a space, so the texts must bring their own. All values
    // go in with one arg() call, which replaces in a single pass: a %2 inside a text is left as it
    // is.
    QString html = QStringLiteral("<span style='color:%1; font-size:15px; font-weight:700'>%2</span>"
                                  "<span style='color:%3'>%4</span>")
                       .arg(AppColors::css(hot ? AppColors::cleanerAccent : AppColors::onAccent), countText.toHtmlEscaped(),
                            AppColors::css(AppColors::onDarkSurface), matchText.toHtmlEscaped());
    // The third text appears only when there is something to delete: a count of 0 shows just the
    // count and the match text.
    if (hot)
        html += QStringLiteral("<span style='color:%1'>%2</span>").arg(AppColors::css(AppColors::onDarkSurface), permanentText.toHtmlEscaped());
    m_text->setText(html);
}

QString CleanerPreviewBanner::text() const
{
    // The label holds HTML, so a document parses it and gives back the words as read on screen,
    // with tags removed and escapes undone.
    QTextDocument doc;
    doc.setHtml(m_text->text());
    return doc.toPlainText();
}

// ---- CleanerDeleteButton ----

CleanerDeleteButton::CleanerDeleteButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("cleaner_delete_button"));
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    m_spinner = new BusySpinner(AppColors::onAccent, 2, this);
    m_spinner->setFixedSize(18, 18);
    // Placed by hand, outside any layout: the button is 52 high and the spinner 18, so (52 - 18) /
    // 2 = 17 centres it vertically.
    m_spinner->move(16, 17);
    m_spinner->hide();
}

void CleanerDeleteButton::setValues(bool enabled, bool busy, const QString& label)
{
    // Busy blocks the button even when enabled is true, but the sheet further down goes by enabled
    // alone. A running deletion therefore keeps the red fill, with the text in the disabled
    // colour.
    setEnabled(enabled && !busy);
    setText(label);
    m_spinner->setVisible(busy);
    if (m_busyLook != busy || m_enabledLook != enabled)
        setIcon(busy ? QIcon() : MaterialIcons::icon(QStringLiteral("delete_forever"), enabled ? AppColors::onAccent : AppColors::onDarkMuted));
    // Stored before the return below, which is taken when only busy has changed; the icon test
    // above needs the old value and so comes first.
    m_busyLook = busy;
    if (m_enabledLook == enabled)
        return;
    m_enabledLook = enabled;
    const QColor fill = enabled ? AppColors::dangerStrong : AppColors::darkSurfaceRaised;
    const QColor border = enabled ? AppColors::danger : AppColors::darkOutline;
    setStyleSheet(QStringLiteral("#cleaner_delete_button { background: %1; border: 1px solid %2; border-radius: 10px;"
                                 " color: %3; font-weight: 700; padding: 0 16px; }"
                                 "#cleaner_delete_button:disabled { color: %4; }")
                      .arg(AppColors::css(fill), AppColors::css(border), AppColors::css(AppColors::onAccent), AppColors::css(AppColors::onDarkMuted)));
}

// ---- CleanerInfoNote ----

CleanerInfoNote::CleanerInfoNote(QWidget* parent) : QFrame(parent)
{
    // The note has one fixed look, so its sheet is set here once and setText() changes the words
    // only.
    setObjectName(QStringLiteral("cleaner_info_note"));
    setStyleSheet(QStringLiteral("#cleaner_info_note { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(AppColors::css(withAlpha(AppColors::warning, 0.10)), AppColors::css(withAlpha(AppColors::warning, 0.35))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(iconPixmap(QStringLiteral("info"), AppColors::warning, 18));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::warningOutline)));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void CleanerInfoNote::setText(const QString& text) { m_text->setText(text); }

QString CleanerInfoNote::text() const { return m_text->text(); }

// ---- CleanerFieldRow ----

CleanerFieldRow::CleanerFieldRow(const QString& value, QWidget* parent) : CleanerLabeled(new QLineEdit, parent)
{
    // Found by type, as in the filter dropdown: the base has made the new line edit its child.
    m_edit = findChild<QLineEdit*>();
    m_edit->setText(value);
    m_edit->setPlaceholderText(QStringLiteral("NET"));
    m_edit->setMaximumWidth(360);
    m_edit->setMinimumHeight(40);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; color: %3;"
                                         " padding: 0 10px; } QLineEdit:focus { border: 1px solid %4; }")
                              .arg(AppColors::css(AppColors::cleanerField), AppColors::css(AppColors::cleanerFieldBorder),
                                   AppColors::css(AppColors::onDarkSurface), AppColors::css(AppColors::warning)));
    // textEdited comes only from the user's edits, not from setText(), so the owner can write into
    // the field without being called back.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onChanged)
            onChanged(text);
    });
}

}  // namespace kiv
