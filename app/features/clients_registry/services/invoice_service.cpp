/*
 * Turns a sale's payload into an A4 page, stores it and passes it on. generateAndShare drives the
 * rest in a fixed order: fonts first, then buildPdf on a worker, the file write in a second worker
 * job, the share sheet, and last the chat message. Inside buildPdf an InvoicePainter lays the page
 * out from top to bottom, each section taking the y where it starts and answering the y where it
 * ends. The service keeps no data between calls: what a step needs comes in through the payload,
 * the fonts or the painter.
 */
#include "invoice_service.h"

#include "core/isolates/card_fonts.h"
#include "core/observability/debug_log.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_opener.h"
#include "core/utils/kiv_format.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("InvoiceService");

// The invoice's own colours (a printed document, not the interface's theme).
const QColor kInk(0x1E, 0x29, 0x3B);
const QColor kBand(0xBF, 0x6E, 0x00);
const QColor kMuted(0x60, 0x7D, 0x8B);
const QColor kPanel(0xF5, 0xF5, 0xF5);
const QColor kSummary(0xFF, 0xF3, 0xE0);
const QColor kSummaryLine(0xFF, 0xCC, 0x80);
const QColor kPaid(0x2E, 0x7D, 0x32);
const QColor kDebt(0xD3, 0x2F, 0x2F);
const QColor kCellLine(0xCF, 0xD8, 0xDC);

// In points, like the other lengths here, because buildPdf sets the writer to 72 dots per inch. On
// an A4 page 595 points wide it leaves 595 - 2 * 32 = 531 for the content.
constexpr double kMargin = 32.0;

QString money(double amount) { return KivFormat::money(amount); }

// Lays out one invoice on an open painter. It keeps references to the painter and the fonts, so
// both must outlive it; buildPdf uses it as a temporary within one statement.
class InvoicePainter {
public:
    InvoicePainter(QPainter& p, const InvoiceService::Fonts& fonts, QSizeF page)
        : m_p(p), m_fonts(fonts), m_left(kMargin), m_width(page.width() - 2 * kMargin), m_bottom(page.height() - kMargin)
    {
    }

    void paint(const InvoicePayload& payload)
    {
        double y = kMargin;
        y = header(payload, y) + 20;
        y = parties(payload, y) + 20;
        const double footerTop = footerTopY();
        // The summary is measured before the table is drawn, since its height decides where the
        // table must stop. The y passed here has no effect when nothing is drawn.
        const double summaryHeight = summary(payload, 0, false);
        std::vector<InvoiceLineItem> items;
        // Lines with a quantity of 0 or less get no row. The totals in the summary come from the
        // payload and are not added up from these rows.
        std::copy_if(payload.items.begin(), payload.items.end(), std::back_inserter(items),
                     [](const InvoiceLineItem& i) { return i.quantity > 0; });
        // One page: the lines that would push the summary off it are left out.
        y = items.empty() ? noItems(y) : table(items, y, footerTop - 16 - summaryHeight - 16);
        y += 16;
        summary(payload, y, true);
        footer();
    }

private:
    QFont font(bool bold, double size, double spacing = 0) const
    {
        QFont f(bold ? m_fonts.bold : m_fonts.regular);
        // The fallback families follow the chosen one, so that letters it lacks, in a shop's name
        // for instance, can be taken from another font.
        f.setFamilies(QStringList{bold ? m_fonts.bold : m_fonts.regular} + m_fonts.fallbacks);
        f.setPointSizeF(size);
        f.setBold(bold);
        if (spacing > 0)
            f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        return f;
    }
    // Measured against the painter's own device, so the height matches what is drawn at the
    // writer's resolution and not at the screen's.
    double lineHeight(const QFont& f) const { return QFontMetricsF(f, m_p.device()).height(); }

    // Draws one line of text in the box, cut with an ellipsis when it is wider.
    void text(const QRectF& box, const QString& t, const QFont& f, const QColor& c, Qt::Alignment align = Qt::AlignLeft)
    {
        m_p.setFont(f);
        m_p.setPen(c);
        const QString shown = QFontMetricsF(f, m_p.device()).elidedText(t, Qt::ElideRight, box.width());
        m_p.drawText(box, int(align | Qt::AlignVCenter), shown);
    }

    void panel(const QRectF& r, const QColor& fill, double radius, const QColor& border = {}, double borderWidth = 0)
    {
        // A border width of 0 means no outline at all; a QPen of width 0 would still draw a
        // hairline. The brush is cleared afterwards so that later shapes are not filled by
        // accident.
        m_p.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
        m_p.setBrush(fill);
        m_p.drawRoundedRect(r, radius, radius);
        m_p.setBrush(Qt::NoBrush);
    }

    void rule(double y, double x0, double x1, const QColor& c, double w)
    {
        m_p.setPen(QPen(c, w));
        m_p.drawLine(QPointF(x0, y), QPointF(x1, y));
    }

    double header(const InvoicePayload& payload, double y)
    {
        const QFont brand = font(true, 22, 2), sub = font(false, 9), title = font(true, 14, 1);
        // Must stay the sum of the left column (brand, 2 of gap, sub line) and 14 of padding above
        // and below. The right column is centred in the same height by its own measure.
        const double h = 14 + lineHeight(brand) + 2 + lineHeight(sub) + 14;
        panel({m_left, y, m_width, h}, kBand, 8);
        const double inner = m_left + 16, innerW = m_width - 32;
        // A fixed locale keeps the month name English whatever the system's language, as in "05
        // Mar 2025, 14:07".
        const QString date = QLocale(QLocale::English, QLocale::UnitedStates).toString(payload.date, QStringLiteral("dd MMM yyyy, HH:mm"));
        const double leftH = lineHeight(brand) + 2 + lineHeight(sub);
        double ly = y + (h - leftH) / 2;
        text({inner, ly, innerW, lineHeight(brand)}, QStringLiteral("KIV"), brand, Qt::white);
        text({inner, ly + lineHeight(brand) + 2, innerW, lineHeight(sub)}, QStringLiteral("Kiv"), sub, Qt::white);
        const double rightH = lineHeight(title) + 4 + lineHeight(sub);
        double ry = y + (h - rightH) / 2;
        text({inner, ry, innerW, lineHeight(title)}, QStringLiteral("SALES INVOICE"), title, Qt::white, Qt::AlignRight);
        text({inner, ry + lineHeight(title) + 4, innerW, lineHeight(sub)}, date, sub, Qt::white, Qt::AlignRight);
        return y + h;
    }

    double partyBox(double x, double w, double y, const QString& caption, const QStringList& lines)
    {
        const QFont cap = font(true, 8), body = font(false, 10);
        // The box grows with its lines: the seller's box holds two, the shop's one to three,
        // depending on whether the address and the phone are filled in.
        const double h = 12 + lineHeight(cap) + 6 + lines.size() * lineHeight(body) + 12;
        panel({x, y, w, h}, kPanel, 6);
        double ty = y + 12;
        text({x + 12, ty, w - 24, lineHeight(cap)}, caption, cap, kMuted);
        ty += lineHeight(cap) + 6;
        for (const QString& line : lines) {
            text({x + 12, ty, w - 24, lineHeight(body)}, line, body, kInk);
            ty += lineHeight(body);
        }
        return y + h;
    }

    double parties(const InvoicePayload& payload, double y)
    {
        // Two equal columns with 16 between them: on A4, (531 - 16) / 2 = 257.5 each.
        const double w = (m_width - 16) / 2;
        QStringList billed{payload.shopName};
        if (!payload.shopAddress.isEmpty())
            billed << payload.shopAddress;
        if (!payload.shopPhone.isEmpty())
            billed << payload.shopPhone;
        const double a = partyBox(m_left, w, y, QStringLiteral("FROM (SALESMAN)"),
                                  {payload.issuerName.isEmpty() ? QStringLiteral("Kiv Sales") : payload.issuerName, QStringLiteral("Kiv System")});
        const double b = partyBox(m_left + w + 16, w, y, QStringLiteral("BILLED TO"), billed);
        // The boxes can differ in height, so the next section starts below the taller one.
        return std::max(a, b);
    }

    double noItems(double y)
    {
        const QFont body = font(false, 10);
        const double h = 12 + lineHeight(body) + 12;
        panel({m_left, y, m_width, h}, kPanel, 6);
        text({m_left + 12, y + 12, m_width - 24, lineHeight(body)}, QStringLiteral("No card items recorded."), body, kMuted);
        return y + h;
    }

    // Draws the header row and then as many item rows as fit whole above limit, and answers the
    // bottom of the last one drawn.
    double table(const std::vector<InvoiceLineItem>& items, double y, double limit)
    {
        const double ratios[] = {4, 1.5, 2, 2};
        // The five edges of the four columns. The ratios add up to 9.5, the divisor below, so the
        // last edge falls on the right margin; a changed ratio needs a changed divisor. On A4 the
        // first column gets 531 * 4 / 9.5, about 224 points.
        double xs[5] = {m_left};
        for (int i = 0; i < 4; ++i)
            xs[i + 1] = xs[i] + m_width * ratios[i] / 9.5;
        const QFont head = font(true, 9), body = font(false, 10), strong = font(true, 10);
        // Draws the four cell boxes before their texts, so that no fill covers a text. The cell
        // callback gets the column's index and the box less 8 at each side and 6 above and below,
        // which leaves exactly the line height counted in headH and rowH.
        const auto row = [&](double top, double h, const QColor& fill, const std::function<void(int, const QRectF&)>& cell) {
            m_p.setPen(QPen(kCellLine, 0.5));
            m_p.setBrush(fill);
            for (int c = 0; c < 4; ++c)
                m_p.drawRect(QRectF(xs[c], top, xs[c + 1] - xs[c], h));
            m_p.setBrush(Qt::NoBrush);
            for (int c = 0; c < 4; ++c)
                cell(c, QRectF(xs[c] + 8, top + 6, xs[c + 1] - xs[c] - 16, h - 12));
        };
        const double headH = 6 + lineHeight(head) + 6;
        const QString titles[] = {QStringLiteral("Card Type"), QStringLiteral("Qty"), QStringLiteral("Unit Price"), QStringLiteral("Subtotal")};
        row(y, headH, kBand, [&](int c, const QRectF& r) { text(r, titles[c], head, Qt::white); });
        y += headH;
        const double rowH = 6 + lineHeight(body) + 6;
        // The row's bottom edge is tested before it is drawn, so a row is never cut in half by the
        // limit.
        for (std::size_t i = 0; i < items.size() && y + rowH <= limit; ++i) {
            const InvoiceLineItem& item = items[i];
            row(y, rowH, i % 2 == 0 ? QColor(Qt::white) : kPanel, [&](int c, const QRectF& r) {
                switch (c) {
                case 0: text(r, item.cardType, body, kInk); break;
                case 1: text(r, QString::number(item.quantity), body, kInk); break;
                case 2: text(r, money(item.unitPrice), body, kInk, Qt::AlignRight); break;
                // The quantity becomes a double before the multiplication, so fractions of the
                // price are kept: 25 cards at 1.5 give 37.5.
                default: text(r, money(double(item.quantity) * item.unitPrice), strong, kInk, Qt::AlignRight); break;
                }
            });
            y += rowH;
        }
        return y;
    }

    // Measures (draw false) or draws the summary box at y; answers its height.
    double summary(const InvoicePayload& payload, double y, bool draw)
    {
        const QFont caption = font(true, 9), label = font(false, 10), large = font(true, 13);
        const double x = m_left + 14, w = m_width - 28;
        const double largeRow = 3 + std::max(lineHeight(label), lineHeight(large)) + 3;
        const double smallRow = 3 + lineHeight(label) + 3;
        // Mirrors the drawing steps below, term by term: padding, caption, rule, two rows, rule,
        // last row, padding. A row or gap changed there must be changed here too, or the space
        // kept free under the table no longer fits the box.
        const double h = 14 + lineHeight(caption) + 8 + 0.5 + 4 + largeRow + smallRow + 4 + 0.5 + 4 + largeRow + 14;
        if (!draw)
            return h;
        panel({m_left, y, m_width, h}, kSummary, 6, kSummaryLine, 0.8);
        double ty = y + 14;
        text({x, ty, w, lineHeight(caption)}, QStringLiteral("FINANCIAL SUMMARY"), caption, kMuted);
        ty += lineHeight(caption) + 8;
        rule(ty, x, x + w, kSummaryLine, 0.5);
        ty += 0.5 + 4;
        // Name and value share one box, the name at its left and the value at its right. Each call
        // moves ty down by the row's height, so the order of the calls is the order on the page.
        const auto line = [&](double rowH, const QString& name, const QString& value, const QFont& valueFont, const QColor& c) {
            text({x, ty + 3, w, rowH - 6}, name, label, kInk);
            text({x, ty + 3, w, rowH - 6}, value, valueFont, c, Qt::AlignRight);
            ty += rowH;
        };
        line(largeRow, QStringLiteral("Total Cost of Cards"), money(payload.totalAmount), large, kInk);
        line(smallRow, QStringLiteral("Amount Collected"), money(payload.amountCollected), label, kPaid);
        ty += 4;
        rule(ty, x, x + w, kSummaryLine, 0.5);
        ty += 0.5 + 4;
        // Both outcomes below take one large row, so the height measured beforehand holds for
        // either.
        const double debt = payload.outstandingDebt();
        if (debt > 0) {
            line(largeRow, QStringLiteral("Outstanding Debt"), money(debt), large, kDebt);
        } else {
            const double credit = payload.amountCollected - payload.totalAmount;
            QString value = QStringLiteral("✓ Fully Paid");
            // The tolerance keeps rounding left over from double sums from showing as a credit.
            // With a total of 100 and 120 collected the debt is 0 and a credit of 20 is shown; a
            // surplus of 0.0000001 shows only the paid mark.
            if (credit > 0.001)
                value += QStringLiteral("  |  Credit: +") + money(credit);
            line(largeRow, QStringLiteral("Balance"), value, large, kPaid);
        }
        return h;
    }

    QString footerText() const
    {
        return QStringLiteral("This invoice was generated automatically by Kiv — Kiv. For queries, contact your Kiv administrator.");
    }
    // The reverse of what footer() draws: a rule of 0.3, a gap of 4 and one line of text that ends
    // on the bottom margin. The two must change together.
    double footerTopY() const { return m_bottom - lineHeight(font(false, 8)) - 4 - 0.3; }

    void footer()
    {
        const QFont small = font(false, 8);
        const double top = footerTopY();
        rule(top, m_left, m_left + m_width, kMuted, 0.3);
        text({m_left, top + 0.3 + 4, m_width, lineHeight(small)}, footerText(), small, kMuted, Qt::AlignHCenter);
    }

    QPainter& m_p;
    const InvoiceService::Fonts& m_fonts;
    double m_left, m_width, m_bottom;
};

// Builds the metadata packet that carries the document's title and author.
QByteArray xmpPacket(const QString& title, const QString& author)
{
    const QString packet = QStringLiteral(
        "<?xpacket begin='%3' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>");
    // Escaping keeps the XML well formed when a name holds "&" or "<". The three values go in
    // through one arg call, which replaces all the markers in a single pass, so a "%2" inside a
    // shop's name stays as it is. The third value is the byte order mark that the packet header
    // expects.
    return packet.arg(title.toHtmlEscaped(), author.toHtmlEscaped(), QString(QChar(0xFEFF))).toUtf8();
}

}  // namespace

InvoiceService& InvoiceService::instance()
{
    // Built on the first call; C++ makes this initialisation happen once even when threads race
    // for it.
    static InvoiceService service;
    return service;
}

InvoiceService::Fonts InvoiceService::registerFonts()
{
    // A font failure does not stop the invoice: both weights then name the same family, and the
    // bold one still differs through setBold in the painter's font().
    try {
        const CardFontFaces faces = CardFonts::resolve(QStringLiteral("Default"));
        return {faces.regularFamily, faces.boldFamily, CardFonts::fallbackFamilies()};
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("Font files unavailable, using the standard fonts: ") + QString::fromUtf8(e.what()));
        return {QStringLiteral("Helvetica"), QStringLiteral("Helvetica"), CardFonts::fallbackFamilies()};
    }
}

QByteArray InvoiceService::buildPdf(const InvoicePayload& payload, const Fonts& fonts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in an inner scope, so both are gone before the bytes are
        // checked and returned. The painter is declared after the writer and so is destroyed
        // first, also when an exception leaves the scope.
        QPdfWriter writer(&buffer);
        // Makes one painter unit equal one point, which the painter's fixed gaps and sizes rely
        // on.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        // InvoicePainter keeps its own margin; a writer margin would be added to it and shift the
        // page.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QString title = QStringLiteral("Kiv Invoice — ") + payload.shopName;
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Kiv"));
        writer.setDocumentXmpMetadata(xmpPacket(title, payload.issuerName));
        QPainter painter;
        // Throws instead of returning no bytes, so generateAndShare logs the reason and answers
        // none.
        if (!painter.begin(&writer))
            throw std::runtime_error("The invoice could not be drawn");
        painter.setRenderHint(QPainter::Antialiasing);
        // The whole sheet in points, 595 by 842 for A4, in the same unit as the painter's
        // coordinates.
        const QSizeF page = writer.pageLayout().fullRectPoints().size();
        InvoicePainter(painter, fonts, page).paint(payload);
        painter.end();
    }
    if (bytes.isEmpty())
        throw std::runtime_error("The invoice came out empty");
    return bytes;
}

QString InvoiceService::savedFileName(const InvoicePayload& payload)
{
    // Works on a copy, so the PDF and the message keep the name as written. "A/B: C" becomes "A_B_
    // C" in the file name.
    QString shop = payload.shopName;
    for (QChar& c : shop)
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = u'_';
    // Kept apart from the name so that only the shop's part is shortened. The suffix takes 20
    // bytes and "Invoice_" 8, which leaves 227 for the shop: a name of 200 two-byte letters is cut
    // to 113.
    const QString suffix = QLatin1Char('_') + payload.date.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".pdf");
    QString name = QStringLiteral("Invoice_") + shop;
    // Cut to 255 bytes with the stamp kept, never inside a character.
    while ((name + suffix).toUtf8().size() > 255)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name + suffix;
}

QString InvoiceService::invoicesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kiv/Invoices");
}

QString InvoiceService::messageText(const InvoicePayload& payload)
{
    QString text = QStringLiteral("Hello ") + payload.shopName + QStringLiteral(", please find your Kiv invoice attached.\nTotal: ")
        + money(payload.totalAmount);
    // A sale of 500 with 300 collected reads as 200 outstanding. An overpaid one reads as fully
    // paid, without the credit that the PDF shows.
    if (payload.totalAmount - payload.amountCollected > 0)
        text += QStringLiteral(" | Outstanding: ") + money(payload.outstandingDebt());
    else
        text += QStringLiteral(" | Fully Paid ✓");
    return text;
}

std::optional<QUrl> InvoiceService::messageLink(const InvoicePayload& payload)
{
    // Keeps the ASCII digits only, so "+00 12-34" gives "001234". Digits of other scripts are
    // dropped, and toLatin1 below therefore loses nothing.
    QString digits;
    for (const QChar c : payload.shopPhone)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        return std::nullopt;
    // Every character of the text but the unreserved ones is percent-encoded, "&", "+", "#" and
    // "%" included, so that nothing of it is read as a part of the address.
    const QByteArray encoded = QUrl::toPercentEncoding(messageText(payload));
    // The pieces are already encoded, so they are joined as bytes and parsed as they are; building
    // the address from plain text could encode the percent signs again.
    return QUrl::fromEncoded(QByteArrayLiteral("https://api.whatsapp.com/send?phone=") + digits.toLatin1()
                                 + QByteArrayLiteral("&text=") + encoded,
                             QUrl::StrictMode);
}

// The payload is taken by value and lives in the coroutine, so the work can go on after the dialog
// that started it has closed.
QCoro::Task<std::optional<QString>> InvoiceService::generateAndShare(InvoicePayload payload)
{
    try {
        // Runs before the first co_await, on the caller's thread; the worker then gets only copies
        // of the family names and the payload.
        const Fonts fonts = registerFonts();
        const QByteArray pdf = co_await runWorkerJob([payload, fonts] { return buildPdf(payload, fonts); });
        const QString folder = invoicesFolder();
        const QString path = folder + QLatin1Char('/') + savedFileName(payload);
        // Answers false for a folder, open, write or flush failure. Comparing the written count
        // with the size catches a partly written file, and the flush reports errors still held
        // back by buffering.
        const bool saved = co_await runWorkerJob([folder, path, pdf] {
            if (!QDir().mkpath(folder))
                return false;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pdf) != pdf.size())
                return false;
            return file.flush();
        });
        if (!saved) {
            logLine(kTag, QStringLiteral("❌ The invoice could not be saved in ") + folder);
            co_return std::nullopt;
        }
        logLine(kTag, QStringLiteral("✅ Invoice saved: ") + QFileInfo(path).fileName());
        // Comes after the save because the share sheet is given the file's path. If it throws, the
        // message below is not opened and the caller gets none.
        co_await ShareSheet::instance().share(path);
        // A shop without digits in its phone skips this step. A message that does not open is only
        // logged, and the path is still returned.
        if (const std::optional<QUrl> link = messageLink(payload)) {
            const bool opened = UrlOpener::instance().open(*link);
            // The query holds the phone number and the message text, so it is removed before the
            // link is logged.
            logLine(kTag, QStringLiteral("WhatsApp message ") + (opened ? QStringLiteral("opened: ") : QStringLiteral("not opened: "))
                              + link->toString(QUrl::RemoveQuery));
        }
        co_return path;
    } catch (...) {
        logLine(kTag, QStringLiteral("❌ Invoice failed: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

}  // namespace kiv
