/*
 * Builds the designer's controls and keeps them in step with one copy of the settings and the
 * layout. An edit never changes that copy: it goes out as changed() with a modified duplicate, and
 * the controls follow when the owner calls setSettings(). While showSettings() fills the controls,
 * m_showing silences the switches and sliders, which would otherwise report the values just put
 * in. Object names tie the parts together, as build() names the widgets by key and applyTexts()
 * and the chips find their match by that name.
 */
#include "card_designer_settings_column.h"

#include "card_color_dialog.h"
#include "core/theme/app_colors.h"
#include "core/isolates/card_fonts.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/cards/utils/card_designer_rules.h"
#include "widgets/design_font.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr double kHeadingPx = 10.5;
constexpr double kHeadingSpacing = 0.7;
constexpr QColor kDotOutline = AppColors::neutral;

// The element's colour as a 14 px dot; light colours get a firmer outline and a faint shadow.
class ColorDot : public QAbstractButton {
public:
    explicit ColorDot(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(std::uint32_t argb)
    {
        m_argb = argb;
        update();
    }
    std::uint32_t color() const { return m_argb; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF r(1, 1, 14, 14);
        const bool light = CardDesignerRules::isLight(m_argb);
        if (light) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::shade(24));
            // The shadow's lower edge is at 15.8, just inside the 16 px widget.
            p.drawEllipse(r.translated(0, 0.8));
        }
        p.setPen(QPen(kDotOutline, light ? 1.2 : 0.8));
        p.setBrush(QColor::fromRgba(m_argb));
        // The inset is half of the wider pen, so a light colour's dot with its outline fills the
        // 14 px square exactly: 12.8 + 1.2.
        p.drawEllipse(r.adjusted(0.6, 0.6, -0.6, -0.6));
    }

private:
    std::uint32_t m_argb = AppColors::cardInkDefault;
};

// Returns the label without text. Captions are filled in by applyTexts() and values by
// showSettings(), so a new label needs its text set in one of them.
QLabel* smallLabel(const QString& role, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setProperty("role", role);
    return l;
}

}  // namespace

// One slider row: label, slider in whole steps, the value label and, for a text element, its
// colour dot.
struct CardDesignerSettingsColumn::SizeSlider {
    // The widgets are named after this key: the slider has the key itself, its caption the key
    // with "Label" and its number the key with "Value".
    QString key;         // the row's string key, also its widget key
    QString elementKey;  // empty for rows without a colour
    // The slider itself counts whole steps from 0 to divisions, which stand for the values from
    // min to max. With 0.5 to 2.0 in 30 divisions one step is 0.05, and 1.0 is step 10.
    double min = 0, max = 1;
    int divisions = 1;
    // A pair that must name the same setting: read feeds the slider in showSettings(), write puts
    // the slider's value into the copy that is reported.
    std::function<double(const CardSettings&)> read;
    std::function<void(CardSettings&, double)> write;
    std::function<QString(double)> label;
    // These are set by sliderRow in build() and belong to their parent widget, not to this struct.
    QLabel* name = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
    // Stays null in a row without an element key, so each use checks it first.
    ColorDot* dot = nullptr;
};

CardDesignerSettingsColumn::CardDesignerSettingsColumn(LocaleProvider& locale, QWidget* parent)
    : QScrollArea(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("cardDesignerSettings"));
    setFixedWidth(kWidth);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_elements = CardDesignLayout::parse(QStringLiteral("{}"));
    // The widgets must exist before applyTexts() and showSettings(), which use them without a null
    // check.
    build();
    connect(&m_locale, &LocaleProvider::changed, this, &CardDesignerSettingsColumn::applyTexts);
    applyTexts();
    showSettings();
}

// Defined here because SizeSlider is complete only in this file, and deleting the rows held in
// m_sliders needs the full type.
CardDesignerSettingsColumn::~CardDesignerSettingsColumn() = default;

// Creates the controls from top to bottom and connects them. The small builders below add their
// rows to the column as they are called, so the order of the calls is the order on screen.
void CardDesignerSettingsColumn::build()
{
    auto* body = new QWidget(this);
    body->setProperty("role", QStringLiteral("page"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(8, 8, 12, 12);
    col->setSpacing(6);

    const auto heading = [&](const QString& key) {
        QLabel* h = smallLabel(QStringLiteral("designerHeading"), body);
        // The string key becomes the object name, by which applyTexts() finds the heading.
        h->setObjectName(key);
        m_headings.push_back(h);
        col->addWidget(h);
        return h;
    };
    const auto switchRow = [&](const QString& key, const std::function<void(bool)>& onToggle) {
        auto* row = new QHBoxLayout;
        QLabel* label = smallLabel(QStringLiteral("designerSwitchLabel"), body);
        label->setObjectName(key + QStringLiteral("Label"));
        auto* sw = new QCheckBox(body);
        sw->setObjectName(key);
        // toggled() also fires when showSettings() sets the box, hence the check of m_showing. The
        // handler is captured by value, because it has to outlive build().
        connect(sw, &QCheckBox::toggled, this, [this, onToggle](bool on) {
            if (!m_showing)
                onToggle(on);
        });
        row->addWidget(label, 1);
        row->addWidget(sw);
        col->addLayout(row);
        return sw;
    };
    const auto numField = [&](QHBoxLayout* row, const QString& key, const std::function<void(const QString&)>& onEdit) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        QLabel* label = smallLabel(QStringLiteral("designerFieldLabel"), body);
        label->setObjectName(key + QStringLiteral("Label"));
        auto* field = new QLineEdit(body);
        field->setObjectName(key);
        field->setProperty("role", QStringLiteral("designerField"));
        field->setLayoutDirection(Qt::LeftToRight);
        // textEdited() fires for typing and not for setText(), so a field needs no check of
        // m_showing.
        connect(field, &QLineEdit::textEdited, this, onEdit);
        // A field shows the stored value again once the user leaves it ("65" becomes "65.0").
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            if (field->text() != storedText(field))
                field->setText(storedText(field));
        });
        box->addWidget(label);
        box->addWidget(field);
        row->addLayout(box);
        return field;
    };
    const auto divider = [&] {
        auto* line = new QFrame(body);
        line->setProperty("role", QStringLiteral("divider"));
        col->addWidget(line);
    };
    // Takes ownership of the row: it ends up in m_sliders, which keeps it alive for the slider's
    // handler, where it is held as a plain pointer.
    const auto sliderRow = [&](SizeSlider* s) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        s->name = smallLabel(QStringLiteral("designerSliderLabel"), body);
        s->name->setObjectName(s->key + QStringLiteral("Label"));
        // A row with a colour dot gets a narrower caption and number, 80 px instead of 92, to make
        // up for part of the dot's width.
        s->name->setFixedWidth(s->elementKey.isEmpty() ? 56 : 52);
        s->slider = new QSlider(Qt::Horizontal, body);
        s->slider->setObjectName(s->key);
        s->slider->setProperty("role", QStringLiteral("designerSlider"));
        s->slider->setRange(0, s->divisions);
        s->slider->setPageStep(1);
        s->value = smallLabel(QStringLiteral("designerValue"), body);
        s->value->setObjectName(s->key + QStringLiteral("Value"));
        s->value->setFixedWidth(s->elementKey.isEmpty() ? 36 : 28);
        s->value->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
        // valueChanged() also fires for setValue(). Without the check, merely showing a size that
        // lies between two steps would report it back moved to a step.
        connect(s->slider, &QSlider::valueChanged, this, [this, s](int step) {
            if (m_showing)
                return;
            const double v = CardDesignerRules::sliderValue(step, s->min, s->max, s->divisions);
            report([&](CardSettings& next) { s->write(next, v); });
        });
        row->addWidget(s->name);
        row->addWidget(s->slider, 1);
        row->addWidget(s->value);
        if (!s->elementKey.isEmpty()) {
            s->dot = new ColorDot(body);
            s->dot->setObjectName(QStringLiteral("dot_") + s->elementKey);
            // The key is copied into the handler, so the click does not depend on the row's
            // struct.
            connect(s->dot, &QAbstractButton::clicked, this, [this, key = s->elementKey] { showColorPicker(key); });
            row->addWidget(s->dot);
        }
        col->addLayout(row);
        // The position in m_sliders matters: applyTexts() gives the captions out by index, in the
        // order of these calls.
        m_sliders.emplace_back(s);
    };
    const auto percent = [](double v) { return CardDesignerRules::percentLabel(v); };
    const auto points = [](double v) { return CardDesignerRules::pointLabel(v); };
    // The member pointer serves both reading and writing, so the two cannot name different
    // settings.
    const auto textSize = [&](const QString& key, const QString& element, double CardSettings::*field) {
        // From 6 to 36 in 30 divisions makes one step one point.
        sliderRow(new SizeSlider{key, element, 6, 36, 30,
                                 [field](const CardSettings& c) { return c.*field; },
                                 [field](CardSettings& c, double v) { c.*field = v; }, points});
    };

    // Page grid.
    heading(QStringLiteral("cgSecA4"));
    // Emits directly instead of using report(), because withAutoLayout() already returns complete
    // settings and may have to do more than set the flag.
    m_autoLayout = switchRow(QStringLiteral("cgAutoLayout"), [this](bool on) {
        Q_EMIT changed(CardDesignerRules::withAutoLayout(m_settings, on));
    });
    auto* gridRow = new QHBoxLayout;
    m_cols = numField(gridRow, QStringLiteral("cgCols"), [this](const QString& text) {
        report([&](CardSettings& next) { next.gridCols = CardDesignerRules::readInteger(text, m_settings.gridCols); });
    });
    m_rows = numField(gridRow, QStringLiteral("cgRows"), [this](const QString& text) {
        report([&](CardSettings& next) { next.gridRows = CardDesignerRules::readInteger(text, m_settings.gridRows); });
    });
    col->addLayout(gridRow);

    // Card size.
    heading(QStringLiteral("cgSecCardSize"));
    m_manualSize = switchRow(QStringLiteral("cgManualSize"), [this](bool on) {
        report([&](CardSettings& next) { next.manualMode = on; });
    });
    auto* sizeRow = new QHBoxLayout;
    m_widthMm = numField(sizeRow, QStringLiteral("cgWidthMm"), [this](const QString& text) {
        report([&](CardSettings& next) { next.cardWidthMm = CardDesignerRules::readDecimal(text, m_settings.cardWidthMm); });
    });
    m_heightMm = numField(sizeRow, QStringLiteral("cgHeightMm"), [this](const QString& text) {
        report([&](CardSettings& next) { next.cardHeightMm = CardDesignerRules::readDecimal(text, m_settings.cardHeightMm); });
    });
    col->addLayout(sizeRow);

    // Text sizes and colours.
    heading(QStringLiteral("cgSecTypography"));
    // The overall scale has no element key and so no colour dot, as colours belong to single
    // elements.
    sliderRow(new SizeSlider{QStringLiteral("cgAllText"), {}, 0.5, 2.0, 30,
                             [](const CardSettings& c) { return c.fontScale; },
                             [](CardSettings& c, double v) { c.fontScale = v; }, percent});
    divider();
    textSize(QStringLiteral("cgSliderNetwork"), QStringLiteral("network"), &CardSettings::networkFontPt);
    textSize(QStringLiteral("cgSliderPin"), QStringLiteral("pin"), &CardSettings::pinFontPt);
    textSize(QStringLiteral("cbDataLimit"), QStringLiteral("data"), &CardSettings::dataFontPt);
    textSize(QStringLiteral("cgOptTimeLimit"), QStringLiteral("timelimit"), &CardSettings::timeLimitFontPt);
    textSize(QStringLiteral("cgOptPeriod"), QStringLiteral("period"), &CardSettings::periodFontPt);
    textSize(QStringLiteral("cgOptCardType"), QStringLiteral("type"), &CardSettings::typeFontPt);
    divider();
    // The code sliders reach the sizes at which the codes scan on a full sheet: the QR code up to
    // its largest side (95 % of the card's height), the barcode well past a 300 dpi printer's need.
    sliderRow(new SizeSlider{QStringLiteral("cgSliderQr"), {}, 10, 95, 85,
                             [](const CardSettings& c) { return c.qrSizePt; },
                             [](CardSettings& c, double v) { c.qrSizePt = v; }, points});
    // Sits between the QR slider and the barcode slider, next to the code it describes.
    // showLoginAddress() fills it and hides it while there is no address.
    m_loginAddress = smallLabel(QStringLiteral("designerLoginAddress"), body);
    m_loginAddress->setObjectName(QStringLiteral("cgQrLoginAddress"));
    m_loginAddress->setWordWrap(true);
    col->addWidget(m_loginAddress);
    // From 6 to 150 in 144 divisions, again one unit per step.
    sliderRow(new SizeSlider{QStringLiteral("cgOptBarcode"), {}, 6, 150, 144,
                             [](const CardSettings& c) { return c.barcodeSizePt; },
                             [](CardSettings& c, double v) { c.barcodeSizePt = v; }, points});

    // Font family chips, wrapped.
    heading(QStringLiteral("cgSecFont"));
    auto* chipRows = new QVBoxLayout;
    chipRows->setSpacing(4);
    QHBoxLayout* chipRow = nullptr;
    int used = 0;
    // The column's fixed width less the body's margins of 8 and 12 and a reserve of 8. As this
    // width never changes, the rows are worked out just once, here.
    const int room = kWidth - 8 - 12 - 8;
    for (const QString& family : CardFonts::choices()) {
        auto* chip = new QPushButton(family, body);
        chip->setObjectName(QStringLiteral("font_") + family);
        chip->setProperty("role", QStringLiteral("designerChip"));
        chip->setCheckable(true);
        // The click reports the family and leaves the other chips alone; showSettings() moves the
        // check mark when the new settings arrive.
        connect(chip, &QPushButton::clicked, this, [this, family] {
            report([&](CardSettings& next) { next.fontFamily = family; });
        });
        const int w = chip->sizeHint().width();
        // Starts a new row when the next chip would not fit. The width used already includes the
        // gap after each chip: after one of 60 px it is 64, and a second of 60 needs 64 + 4 + 60 =
        // 128. A chip wider than the room gets a row to itself.
        if (!chipRow || used + 4 + w > room) {
            chipRow = new QHBoxLayout;
            chipRow->setSpacing(4);
            chipRows->addLayout(chipRow);
            used = 0;
        }
        chipRow->addWidget(chip);
        used += w + 4;
        m_fontChips.push_back(chip);
    }
    // The stretch at the end of each row keeps the chips at their natural width at the start side.
    // The cast holds because only horizontal layouts were added to chipRows.
    for (int i = 0; i < chipRows->count(); ++i)
        static_cast<QHBoxLayout*>(chipRows->itemAt(i)->layout())->addStretch();
    col->addLayout(chipRows);

    // Background fit, only while a background is set.
    m_fitSection = new QWidget(body);
    // Heading and chips share this widget, so that showSettings() can hide them in one call.
    m_fitSection->setObjectName(QStringLiteral("bgFitSection"));
    auto* fitCol = new QVBoxLayout(m_fitSection);
    fitCol->setContentsMargins(0, 0, 0, 0);
    QLabel* fitHeading = smallLabel(QStringLiteral("designerHeading"), m_fitSection);
    fitHeading->setObjectName(QStringLiteral("cgSecBgFit"));
    m_headings.push_back(fitHeading);
    fitCol->addWidget(fitHeading);
    auto* fitRow = new QHBoxLayout;
    fitRow->setSpacing(4);
    // These words are the values stored in bgFit and also end the chips' object names, by which
    // the chosen one is found. Their order has to match the captions that applyTexts() sets by
    // index.
    for (const char* fit : {"cover", "contain", "fill"}) {
        const QString value = QString::fromLatin1(fit);
        auto* chip = new QPushButton(m_fitSection);
        chip->setObjectName(QStringLiteral("fit_") + value);
        chip->setProperty("role", QStringLiteral("designerChip"));
        chip->setCheckable(true);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(chip, &QPushButton::clicked, this, [this, value] {
            report([&](CardSettings& next) { next.bgFit = value; });
        });
        fitRow->addWidget(chip, 1);
        m_fitChips.push_back(chip);
    }
    fitCol->addLayout(fitRow);
    col->addWidget(m_fitSection);

    // Saving.
    heading(QStringLiteral("cgSecSave"));
    const QColor accent = QColor::fromRgba(kAccent);
    m_saveAll = new QPushButton(body);
    m_saveAll->setObjectName(QStringLiteral("cgSaveAll"));
    m_saveAll->setProperty("variant", QStringLiteral("designerSave"));
    m_saveAll->setIcon(MaterialIcons::icon(QStringLiteral("save"), AppColors::onAccent));
    connect(m_saveAll, &QPushButton::clicked, this, &CardDesignerSettingsColumn::saveAllRequested);
    m_saveOne = new QPushButton(body);
    m_saveOne->setObjectName(QStringLiteral("cgSaveOne"));
    m_saveOne->setProperty("variant", QStringLiteral("designerSaveOutlined"));
    m_saveOne->setIcon(MaterialIcons::icon(QStringLiteral("bookmark"), accent));
    connect(m_saveOne, &QPushButton::clicked, this, &CardDesignerSettingsColumn::saveOneRequested);
    col->addWidget(m_saveAll);
    col->addWidget(m_saveOne);
    col->addStretch();

    // Comes last because a scroll area wants its widget's layout in place when it takes the widget
    // over.
    setWidget(body);
}

// Runs once after build() and again at each language change. It touches captions and fonts, never
// a stored value, so a switch of language reports no change.
void CardDesignerSettingsColumn::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    const auto set = [this](const QString& key, const QString& text) {
        // A key without a matching label is passed over silently, so a mistyped name shows up only
        // as an empty caption.
        if (auto* l = findChild<QLabel*>(key))
            l->setText(text);
    };
    set(QStringLiteral("cgSecA4"), s.cgSecA4());
    set(QStringLiteral("cgAutoLayoutLabel"), s.cgAutoLayout());
    set(QStringLiteral("cgColsLabel"), s.cgCols());
    set(QStringLiteral("cgRowsLabel"), s.cgRows());
    set(QStringLiteral("cgSecCardSize"), s.cgSecCardSize());
    set(QStringLiteral("cgManualSizeLabel"), s.cgManualSize());
    set(QStringLiteral("cgWidthMmLabel"), s.cgWidthMm());
    set(QStringLiteral("cgHeightMmLabel"), s.cgHeightMm());
    set(QStringLiteral("cgSecTypography"), s.cgSecTypography());
    set(QStringLiteral("cgSecFont"), s.cgSecFont());
    set(QStringLiteral("cgSecBgFit"), s.cgSecBgFit());
    set(QStringLiteral("cgSecSave"), s.cgSecSave());
    // In the order of the sliderRow calls in build(). The loop below runs over m_sliders and not
    // over this array, so a row added there needs its text at the same place here, or the loop
    // would read past the end.
    const QString sliderTexts[] = {s.cgAllText(),    s.cgSliderNetwork(), s.cgSliderPin(), s.cbDataLimit(),
                                   s.cgOptTimeLimit(), s.cgOptPeriod(),    s.cgOptCardType(), s.cgSliderQr(),
                                   s.cgOptBarcode()};
    for (std::size_t i = 0; i < m_sliders.size(); ++i) {
        SizeSlider* row = m_sliders[i].get();
        const QString text = sliderTexts[i];
        // The tooltip holds the full text, since the caption is shortened to its fixed width of 52
        // or 56 px.
        row->name->setToolTip(text);
        // The filled part of the track follows the thumb from the start side in both directions.
        row->slider->setProperty("rtl", s.isArabic());
        // A style sheet rule that depends on a property is not evaluated again when the property
        // changes. Removing and applying the style makes the new "rtl" value take effect.
        row->slider->style()->unpolish(row->slider);
        row->slider->style()->polish(row->slider);
        row->name->setText(row->name->fontMetrics().elidedText(text, Qt::ElideRight, row->name->width()));
        // The dot shows nothing but a colour, so its spoken name combines the purpose with the
        // row's caption.
        if (row->dot)
            row->dot->setAccessibleName(s.cgFontColor() + QStringLiteral(": ") + text);
    }
    // By index, in the order in which build() created the chips: cover, contain, fill.
    m_fitChips[0]->setText(s.cgFitCover());
    m_fitChips[1]->setText(s.cgFitFit());
    m_fitChips[2]->setText(s.cgFitFill());
    m_saveAll->setText(s.cgSaveAll());
    m_saveOne->setText(s.cgSaveOne());
    // The address line mixes translated words with the address, so it has to be put together again
    // in the new language.
    showLoginAddress();

    // Headings: accent capitals, letter-spaced except in Arabic, whose letters join.
    for (QLabel* h : m_headings) {
        QFont f = designFont(h, kHeadingPx, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, s.isArabic() ? 0 : kHeadingSpacing);
        h->setFont(f);
    }
}

// The owner's way to bring in new values, also as the reply to changed(). The layout is stored
// before showSettings() runs, because that ends by colouring the dots from it.
void CardDesignerSettingsColumn::setSettings(const CardSettings& settings, const CardDesignLayout& elements)
{
    m_settings = settings;
    m_elements = elements;
    showSettings();
}

void CardDesignerSettingsColumn::setLoginAddress(const QString& url)
{
    if (url == m_loginUrl)
        return;
    m_loginUrl = url;
    showLoginAddress();
}

void CardDesignerSettingsColumn::showLoginAddress()
{
    // Breaks after the address's separators: it holds no blank to wrap at.
    QString url = m_loginUrl;
    // Adds a zero-width space after each "?" and "&", so "login?a=1&b=2" can wrap before "a" and
    // before "b". The label alone gets this text; m_loginUrl stays as it was given.
    for (const QString& sep : {QStringLiteral("?"), QStringLiteral("&")})
        url.replace(sep, sep + QChar(0x200B));
    m_loginAddress->setText(AppStrings::of(m_locale).cgQrLoginAddress(url));
    m_loginAddress->setVisible(!m_loginUrl.isEmpty());
}

// Updates the colour dots alone, so it can be called without touching a slider or a field. An
// element missing from the layout shows the default ink.
void CardDesignerSettingsColumn::setElements(const CardDesignLayout& elements)
{
    m_elements = elements;
    for (const auto& row : m_sliders) {
        if (row->dot)
            row->dot->setColor(m_elements.field(row->elementKey).value_or(LayoutField{0, 0, 0, AppColors::cardInkDefault}).color);
    }
}

// Writes only when the text differs. A field passed over because it has the focus catches up when
// the user leaves it, through the editingFinished() handler in build().
void CardDesignerSettingsColumn::syncField(QLineEdit* field, const QString& text)
{
    // A field being typed in keeps its text: replacing it would move the cursor under the user.
    if (field->text() != text && !field->hasFocus())
        field->setText(text);
}

// Tells the fields apart by pointer. Whatever is not one of the first three is taken for the
// height, so a further field needs its own branch.
QString CardDesignerSettingsColumn::storedText(const QLineEdit* field) const
{
    if (field == m_cols)
        return QString::number(m_settings.gridCols);
    if (field == m_rows)
        return QString::number(m_settings.gridRows);
    return CardDesignerRules::millimetreText(field == m_widthMm ? m_settings.cardWidthMm : m_settings.cardHeightMm);
}

void CardDesignerSettingsColumn::showSettings()
{
    const CardSettings& s = m_settings;
    // Has to be set before the first setChecked() or setValue() and cleared after the last one;
    // otherwise filling the controls would send changed() for values the owner has just supplied.
    m_showing = true;
    m_autoLayout->setChecked(s.autoLayout);
    m_manualSize->setChecked(s.manualMode);
    for (QLineEdit* field : {m_cols, m_rows, m_widthMm, m_heightMm})
        syncField(field, storedText(field));
    // Columns and rows can be typed only while the automatic layout is off, width and height only
    // in manual mode.
    m_cols->setEnabled(!s.autoLayout);
    m_rows->setEnabled(!s.autoLayout);
    m_widthMm->setEnabled(s.manualMode);
    m_heightMm->setEnabled(s.manualMode);
    for (const auto& row : m_sliders) {
        const double v = row->read(s);
        row->slider->setValue(CardDesignerRules::sliderStep(v, row->min, row->max, row->divisions));
        // The label is made from the stored value and not from the slider's step, so it shows the
        // real size even if that lies between two steps or beyond the slider's range.
        row->value->setText(row->label(v));
    }
    // The match is by object name, so a stored family that is not among the choices leaves every
    // chip unchecked.
    for (QPushButton* chip : m_fontChips)
        chip->setChecked(chip->objectName() == QStringLiteral("font_") + s.fontFamily);
    for (QPushButton* chip : m_fitChips)
        chip->setChecked(chip->objectName() == QStringLiteral("fit_") + s.bgFit);
    m_fitSection->setVisible(s.globalBgPath.has_value());
    m_showing = false;
    // Can follow after m_showing is cleared, because colouring a dot emits no signal.
    setElements(m_elements);
}

// Applies one edit to a copy and sends the copy out. m_settings stays as it is until setSettings()
// is called, so an owner that does not answer loses this edit with the next one, which starts from
// the old values again.
void CardDesignerSettingsColumn::report(const std::function<void(CardSettings&)>& change)
{
    CardSettings next = m_settings;
    change(next);
    Q_EMIT changed(next);
}

void CardDesignerSettingsColumn::showColorPicker(const QString& elementKey)
{
    // The picker marks the same colour that the dot shows, including the default ink for an
    // element the layout lacks.
    const std::uint32_t current = m_elements.field(elementKey).value_or(LayoutField{0, 0, 0, AppColors::cardInkDefault}).color;
    // Everything the coroutine needs is passed as a parameter, which is copied into its frame. The
    // lambda object itself is gone after this statement, so captures would dangle once the
    // coroutine waits.
    detach([](QPointer<CardDesignerSettingsColumn> self, QString key, std::uint32_t now) -> QCoro::Task<void> {
        const std::optional<std::uint32_t> picked = co_await showCardColorDialog(self, self->m_locale, now);
        // The column may have been destroyed while the dialog was open, in which case the guarded
        // pointer is null. No value means that the user cancelled.
        if (!self || !picked)
            co_return;
        // The choice is only reported: the dot keeps its old colour until the owner passes in a
        // layout with the new one.
        Q_EMIT self->colorChosen(key, *picked);
    }(this, elementKey, current));
}

}  // namespace kiv
