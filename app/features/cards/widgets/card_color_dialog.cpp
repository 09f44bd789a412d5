/*
 * Lays out the palette as round buttons and turns a click on one into the dialog's answer. A
 * swatch click stores its colour and accepts the dialog; Cancel rejects it and stores nothing.
 * showCardColorDialog waits for the dialog to finish, then maps its result code to the stored
 * colour or to no value, so a caller handles neither signals nor the dialog itself.
 */
#include "card_color_dialog.h"

#include "core/theme/app_colors.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/material_icons.h"
#include "features/cards/utils/card_designer_rules.h"
#include "widgets/show_dialog.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr QColor kAccent = AppColors::cardsAccent;
constexpr QColor kLightOutline = AppColors::swatchOutline;

// A round swatch; the marked one has an accent ring and a check mark.
class Swatch : public QAbstractButton {
public:
    Swatch(std::uint32_t argb, bool marked, QWidget* parent) : QAbstractButton(parent), m_argb(argb), m_marked(marked)
    {
        setFixedSize(CardColorDialog::kSwatch, CardColorDialog::kSwatch);
        setCursor(Qt::PointingHandCursor);
        setObjectName(CardColorDialog::swatchKey(argb));
        setAccessibleName(QColor::fromRgba(argb).name(QColor::HexArgb));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The inset of 1.5 px leaves room for the outer half of the 2.5 px ring, 1.25 px, which
        // the widget's edge would otherwise cut off.
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const QColor colour = QColor::fromRgba(m_argb);
        if (m_marked) {
            p.setPen(QPen(kAccent, 2.5));
        } else if (CardDesignerRules::isLight(m_argb)) {
            // The shadow is drawn first and 1 px lower, so the disc painted over it leaves just a
            // lower rim showing.
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::shade(20));
            p.drawEllipse(r.translated(0, 1));
            p.setPen(QPen(kLightOutline, 1));
        } else {
            p.setPen(Qt::NoPen);
        }
        p.setBrush(colour);
        p.drawEllipse(r);
        if (m_marked) {
            p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = r.center();
            p.drawPolyline(QPolygonF({c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)}));
        }
    }

private:
    std::uint32_t m_argb;
    bool m_marked;
};

}  // namespace

QString CardColorDialog::swatchKey(std::uint32_t argb)
{
    // Padding to eight digits restores the leading zeros that the number conversion drops:
    // 0x00123456 gives swatch_00123456.
    return QStringLiteral("swatch_") + QString::number(argb, 16).rightJustified(8, QLatin1Char('0'));
}

CardColorDialog::CardColorDialog(LocaleProvider& locale, std::uint32_t current, QWidget* parent) : QDialog(parent)
{
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("cardColorDialog"));
    setProperty("role", QStringLiteral("approvals"));
    setWindowTitle(s.cgFontColor());
    setModal(true);

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(s.cgFontColor(), this);
    title->setProperty("role", QStringLiteral("titleMedium"));
    column->addWidget(title);

    auto* area = new QWidget(this);
    // Five swatches, four gaps and two spare gaps: 150 + 32 + 16 = 198 px.
    area->setFixedWidth(kPerRow * kSwatch + (kPerRow - 1) * kGap + 2 * kGap);
    auto* grid = new QGridLayout(area);
    grid->setSpacing(kGap);
    grid->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        const std::uint32_t argb = kPalette[i];
        // A current colour that is not in the palette leaves every swatch unmarked.
        auto* swatch = new Swatch(argb, argb == current, area);
        connect(swatch, &QAbstractButton::clicked, this, [this, argb] {
            // Stored before accept(), because the answer is read from it once the dialog is
            // accepted.
            m_chosen = argb;
            accept();
        });
        // Fills row by row: index 7 lands in row 1, column 2.
        grid->addWidget(swatch, int(i) / kPerRow, int(i) % kPerRow);
    }
    column->addWidget(area);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(s.cancel(), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    column->addLayout(actions);
}

QCoro::Task<std::optional<std::uint32_t>> showCardColorDialog(QWidget* parent, LocaleProvider& locale,
                                                               std::uint32_t current)
{
    auto* dialog = new CardColorDialog(locale, current, parent);
    co_return co_await showDialog<std::uint32_t, CardColorDialog>(
        dialog, [](CardColorDialog& d, int result) -> std::optional<std::uint32_t> {
            // Cancel ends here with no value. A click on the marked swatch still returns its
            // colour, so a caller can get back the colour it passed in.
            if (result != QDialog::Accepted)
                return std::nullopt;
            return d.chosen();
        });
}

}  // namespace kiv
