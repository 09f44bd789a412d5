/*
 * Paints the card design at the widget's current size and lets the pointer move its elements.
 * Painting, hit testing and the text and box queries share one list, built afresh by
 * elementsToDraw() from the inputs, settings and layout, so what is grabbed is what was drawn. A
 * press picks an element, each move writes its new position into the layout held here, and the
 * release emits dragFinished() if anything moved. The owner then reads the new positions through
 * elements().
 */
#include "card_designer_canvas.h"

#include "core/theme/app_colors.h"
#include "core/isolates/image_fit.h"
#include "features/cards/utils/card_designer_rules.h"
#include "card_face_painting.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kiv {

namespace {

constexpr QColor kCardBorder = AppColors::designerCardBorder;
constexpr QColor kShadow = AppColors::designerCardShadow;
constexpr QColor kGuide = AppColors::designerGuide;
constexpr QColor kGuideGlow = AppColors::designerGuideGlow;
constexpr QColor kTick = AppColors::designerTick;
constexpr QColor kRulerNumber = AppColors::designerRulerNumber;
constexpr QColor kOutline = AppColors::designerOutline;

constexpr double kNumberGap = 10.9;      // from the card's edge to the nearest edge of a number
constexpr double kNumberPx = 8.5;
constexpr double kNumberBox = 16;        // width of a number on the top and bottom rulers
constexpr double kSideNumberRise = 5;    // a side number's top above its tick
constexpr double kSymbolBorder = 2;

}  // namespace

// One element ready to paint: its content and its box in widget pixels. It is valid for the
// current widget size and settings alone, so it is rebuilt for each use and not kept.
struct CardDesignerCanvas::Element {
    QString key;
    QRectF box;
    std::vector<CardTextRun> runs;  // a text element
    QColor colour;
    enum Kind { text, qr, barcode } kind = text;
};

CardDesignerCanvas::CardDesignerCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cardDesignerCanvas"));
    // Positions count from the card's left edge in every language.
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_elements = CardDesignLayout::parse(QStringLiteral("{}"));
}

void CardDesignerCanvas::setInputs(const CardDesignerInputs& inputs)
{
    m_inputs = inputs;
    update();
}

void CardDesignerCanvas::setSettings(const CardSettings& settings)
{
    m_settings = settings;
    update();
}

// May be called during a drag: the next move reads the element's position from the new layout and
// goes on from there.
void CardDesignerCanvas::setElements(const CardDesignLayout& elements)
{
    m_elements = elements;
    update();
}

// Computed on each call from the live widget size, so a resize needs no handling of its own.
CardCanvasGeometry CardDesignerCanvas::cardGeometry() const
{
    return CardCanvasGeometry::compute(QSizeF(size()), m_settings.cardWidthMm, m_settings.cardHeightMm);
}

// An element is drawn when the layout holds it and its switch is on. The PIN has no switch, and an
// unknown key is never drawn.
bool CardDesignerCanvas::isDrawn(const QString& key) const
{
    if (!m_elements.contains(key))
        return false;
    const CardDesignerInputs& in = m_inputs;
    if (key == QLatin1String("network")) return in.showNetwork;
    if (key == QLatin1String("pin")) return true;
    if (key == QLatin1String("data")) return in.showData;
    if (key == QLatin1String("timelimit")) return in.showTimeLimit;
    if (key == QLatin1String("period")) return in.showPeriod;
    if (key == QLatin1String("type")) return in.showType;
    if (key == QLatin1String("qr")) return in.showQr;
    if (key == QLatin1String("barcode")) return in.showBarcode;
    return false;
}

// Joins the runs without a separator, since the label run ends in its own blank: "Data Limit: "
// and "5 GB" give "Data Limit: 5 GB". The result is empty for the two codes and for an element
// that is not drawn.
QString CardDesignerCanvas::elementText(const QString& key) const
{
    for (const Element& e : elementsToDraw()) {
        if (e.key != key)
            continue;
        QString text;
        for (const CardTextRun& r : e.runs)
            text += r.text;
        return text;
    }
    return {};
}

// The order of elementKeys() is also the stacking order: painting runs through the list forwards,
// so a later element covers an earlier one, and elementAt() searches it backwards.
std::vector<CardDesignerCanvas::Element> CardDesignerCanvas::elementsToDraw() const
{
    const CardCanvasGeometry g = cardGeometry();
    const CardSettings& s = m_settings;
    const CardTemplate& t = m_inputs.cardTemplate;

    // The chosen family where the font facility has it; otherwise the console's own font.
    const QFont base = CardFacePainting::familyFont(font(), s.fontFamily);
    const int dpi = logicalDpiY();
    // The pixel size comes from the card's geometry, so text grows and shrinks with the card on
    // screen. The overall font scale enters here and therefore does not touch the QR code or the
    // barcode.
    const auto run = [&](const QString& text, double pt, int weight, double opacity = 1) {
        const double px = g.textPixelSize(pt, s.fontScale);
        return CardTextRun{text, CardFacePainting::sized(base, px, weight, dpi), opacity, px};
    };
    const auto labelled = [&](const QString& label, std::int64_t value, const QString& unit, double pt) {
        // The label is regular and slightly faded, the value bold and at full strength, so they
        // need separate runs.
        return std::vector<CardTextRun>{run(label, pt, 400, 0.78), run(QString::number(value) + QLatin1Char(' ') + unit, pt, 700)};
    };

    std::vector<Element> out;
    for (const QString& key : CardDesignLayout::elementKeys()) {
        if (!isDrawn(key))
            continue;
        // The dereference relies on isDrawn(), which has just required the layout to contain the
        // key.
        const LayoutField f = *m_elements.field(key);
        Element e;
        e.key = key;
        e.colour = QColor::fromRgba(f.color);
        double lineHeight = 0;
        if (key == QLatin1String("network")) {
            e.runs = {run(t.networkName, s.networkFontPt, 700)};
        } else if (key == QLatin1String("pin")) {
            // Without a sample PIN a row of zeros stands in, so the element keeps a box that can
            // be seen and dragged.
            const QString pin = m_inputs.samplePins.isEmpty() ? QStringLiteral("000 000 000") : m_inputs.samplePins.first();
            e.runs = {run(QStringLiteral("PIN: ") + pin, s.pinFontPt, 900)};
        } else if (key == QLatin1String("data")) {
            e.runs = labelled(QStringLiteral("Data Limit: "), t.dataLimit, t.dataUnit, s.dataFontPt);
            lineHeight = CardFacePainting::kLabelledLineHeight;
        } else if (key == QLatin1String("timelimit")) {
            e.runs = labelled(QStringLiteral("Time Limit: "), t.activePeriod, t.activePeriodUnit, s.timeLimitFontPt);
            lineHeight = CardFacePainting::kLabelledLineHeight;
        } else if (key == QLatin1String("period")) {
            e.runs = labelled(QStringLiteral("Period: "), t.totalValidity, t.validityUnit, s.periodFontPt);
            lineHeight = CardFacePainting::kLabelledLineHeight;
        } else if (key == QLatin1String("type")) {
            e.runs = {run(QString::number(t.cardType), s.typeFontPt, 700)};
        } else if (key == QLatin1String("qr")) {
            e.kind = Element::qr;
        } else {
            // Reached by the barcode alone, because isDrawn() turns away every key not named
            // there. A new element needs a branch in both places.
            e.kind = Element::barcode;
        }
        QSizeF size;
        if (e.kind == Element::qr)
            size = g.qrSize(s.qrSizePt);
        else if (e.kind == Element::barcode)
            size = g.barcodeSize(s.barcodeSizePt);
        else
            size = CardFacePainting::runsSize(e.runs, lineHeight);
        // The box is placed only after the content is measured, as its size depends on the text or
        // on the code's own setting.
        e.box = g.elementBox(f.x, f.y, size);
        out.push_back(std::move(e));
    }
    return out;
}

QRectF CardDesignerCanvas::elementRect(const QString& key) const
{
    for (const Element& e : elementsToDraw()) {
        if (e.key == key)
            return e.box;
    }
    return {};
}

QString CardDesignerCanvas::elementAt(const QPointF& point) const
{
    const std::vector<Element> drawn = elementsToDraw();
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        // The box is widened by 1 px on each side, so a press on its thin outline still catches
        // the element.
        if (it->box.adjusted(-1, -1, 1, 1).contains(point))
            return it->key;
    }
    return {};
}

void CardDesignerCanvas::paintEvent(QPaintEvent*)
{
    // Counted before the size check below, so a paint that draws nothing counts too.
    ++m_paintCount;
    QPainter p(this);
    // The painter starts in the application's direction; the card's texts read left to right.
    p.setLayoutDirection(Qt::LeftToRight);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const CardCanvasGeometry g = cardGeometry();
    const QRectF card = g.card;
    if (card.width() <= 0 || card.height() <= 0)
        return;

    // Card face with a soft shadow and a grey border.
    for (int i = 3; i >= 1; --i)
        p.fillRect(card.translated(0, 2).adjusted(-i, -i, i, i), AppColors::shade(kShadow.alpha() / (i + 1)));
    const bool hasBgPath = m_settings.globalBgPath.has_value();
    const bool presetFace = m_inputs.cardTemplate.kivTemplateId.has_value();
    // The template's own colour fills the card only if it has neither a preset face nor a
    // background path. A path whose image is null still gives the paper colour.
    p.fillRect(card, !presetFace && !hasBgPath ? QColor::fromRgba(m_inputs.cardTemplate.cardColor) : AppColors::paper);
    const QImage& bg = m_background.at(m_settings.globalBgPath);
    if (!bg.isNull()) {
        p.save();
        // An image fitted to cover the card can be larger than it, so it is clipped. The restore
        // afterwards lifts the clip, without which the rulers outside the card would not appear.
        p.setClipRect(card);
        p.drawImage(ImageFit::rectFor(bg.size(), card, m_settings.bgFit), bg);
        p.restore();
    }
    p.setPen(QPen(kCardBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(card);

    // Guides every 5 mm inside the card, with a faint glow.
    const double mmX = g.pxPerMmX(), mmY = g.pxPerMmY();
    for (double mm : g.guidesAcrossMm()) {
        const double x = card.left() + mm * mmX;
        // The glow reaches 1 px past the guide on both sides: for x = 100 it spans 98.25 to 101.75
        // and the guide 99.25 to 100.75.
        p.fillRect(QRectF(x - 0.75 - 1, card.top(), 3.5, card.height()), kGuideGlow);
        p.fillRect(QRectF(x - 0.75, card.top(), 1.5, card.height()), kGuide);
    }
    for (double mm : g.guidesDownMm()) {
        const double y = card.top() + mm * mmY;
        p.fillRect(QRectF(card.left(), y - 0.75 - 1, card.width(), 3.5), kGuideGlow);
        p.fillRect(QRectF(card.left(), y - 0.75, card.width(), 1.5), kGuide);
    }

    // Rulers: ticks point away from the card, every fifth one numbered.
    const QFont numberFont = CardFacePainting::sized(font(), kNumberPx, 700, logicalDpiY());
    p.setFont(numberFont);
    const QFontMetricsF nm(numberFont);
    for (const RulerTick& t : g.ticksAcross()) {
        // Half a pixel back centres the 1 px tick on its millimetre. The number's box below adds
        // the half again to centre on the same point.
        const double x = card.left() + t.mm * mmX - 0.5;
        p.fillRect(QRectF(x, card.top() - t.length, 1, t.length), kTick);
        p.fillRect(QRectF(x, card.bottom(), 1, t.length), kTick);
        if (!t.labelled)
            continue;
        p.setPen(kRulerNumber);
        const QString n = QString::number(t.mm);
        const double h = nm.height();
        // The number's box ends 10.9 px above the card: with the card's top at 40 and a text
        // height of 10 it spans 19.1 to 29.1.
        p.drawText(QRectF(x + 0.5 - kNumberBox / 2, card.top() - kNumberGap - h, kNumberBox, h), Qt::AlignCenter, n);
        p.drawText(QRectF(x + 0.5 - kNumberBox / 2, card.bottom() + kNumberGap, kNumberBox, h), Qt::AlignCenter, n);
    }
    for (const RulerTick& t : g.ticksDown()) {
        const double y = card.top() + t.mm * mmY - 0.5;
        p.fillRect(QRectF(card.left() - t.length, y, t.length, 1), kTick);
        p.fillRect(QRectF(card.right(), y, t.length, 1), kTick);
        if (!t.labelled)
            continue;
        p.setPen(kRulerNumber);
        const QString n = QString::number(t.mm);
        const double w = nm.horizontalAdvance(n), h = nm.height();
        const double top = y + 0.5 - kSideNumberRise;
        // The box is exactly as wide as the number and grows away from the card, so one and two
        // digits keep the same gap to its edge.
        p.drawText(QRectF(card.left() - kNumberGap - w, top, w, h), Qt::AlignRight | Qt::AlignTop, n);
        p.drawText(QRectF(card.right() + kNumberGap, top, w, h), Qt::AlignLeft | Qt::AlignTop, n);
    }

    // Elements, each in the outline that marks it as movable.
    for (const Element& e : elementsToDraw()) {
        // The codes carry sample content: the QR code the login address for the current hotspot
        // name, the barcode a fixed text.
        if (e.kind == Element::qr)
            CardFacePainting::drawSymbol(p, e.box, CardFacePainting::encoded(true, CardDesignerRules::previewLoginUrl(m_inputs.hotspotDns)),
                                         kSymbolBorder);
        else if (e.kind == Element::barcode)
            CardFacePainting::drawSymbol(p, e.box, CardFacePainting::encoded(false, QStringLiteral("CARD001")), kSymbolBorder);
        else
            CardFacePainting::drawRuns(p, e.box, e.runs, e.colour);
        // Pen and brush are set again for each element, since drawing its content may have changed
        // them.
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(e.box);
    }
}

void CardDesignerCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Empty when the press hits no element; the moves that follow then go to the base class.
    m_dragKey = elementAt(event->position());
    m_lastPointer = event->position();
    m_dragMoved = false;
}

void CardDesignerCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragKey.isEmpty() || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // The movement is taken from the last event and not from the press, because the layout already
    // holds all earlier steps. The pointer is stored before the lookup, so a step that finds no
    // element is not added to a later one.
    const QPointF delta = event->position() - m_lastPointer;
    m_lastPointer = event->position();
    const std::optional<LayoutField> f = m_elements.field(m_dragKey);
    if (!f)
        return;
    const QPointF moved = cardGeometry().dragged(f->x, f->y, delta.x(), delta.y());
    m_elements.update(m_dragKey, f->copyWith(moved.x(), moved.y()));
    // Set by a move event alone, so a plain click on an element reports nothing.
    m_dragMoved = true;
    update();
}

void CardDesignerCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    endDrag();
}

// The drag state is cleared before the signal goes out, so a slot that calls back into the canvas
// finds no drag in progress. A release without a move passes through silently.
void CardDesignerCanvas::endDrag()
{
    const bool moved = m_dragMoved;
    m_dragKey.clear();
    m_dragMoved = false;
    if (moved)
        Q_EMIT dragFinished();
}

}  // namespace kiv
