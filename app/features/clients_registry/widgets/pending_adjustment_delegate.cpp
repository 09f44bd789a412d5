/*
 * Lays out and measures list entries with one hidden widget tree, the stamp, which is refilled for
 * each row. stampFor copies a row's model data into the stamp's labels and buttons, and the row
 * stamp base class works from the widget it returns. sizeHint keeps measured sizes by entry key,
 * together with a string of what the height depends on. Whatever affects the height but is not in
 * that string (the texts, the owner flag, the font, the style) has to clear the kept sizes
 * instead.
 */
#include "pending_adjustment_delegate.h"

#include "features/clients_registry/models/pending_adjustments_model.h"
#include "widgets/form_parts.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The role property is there for style sheet selectors. Plain text format keeps a shop name with
// markup characters from being rendered as rich text. The label has no parent until its layout
// joins the stamp's.
QLabel* label(const char* role, bool wrap = true)
{
    auto* l = new QLabel;
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A line that opens with a name (a shop's, a card type's) reads in the entry's direction: the
// mark sets it, the name keeps its own.
QString asLine(const QString& text, bool rtl) { return QChar(rtl ? 0x200F : 0x200E) + text; }

// A caption over its figures, aligned to one end of the amounts row.
QVBoxLayout* figureColumn(QLabel* caption, QLabel* figures, Qt::Alignment end)
{
    // Returned without a parent; adding it to the amounts row hands the layout and both labels to
    // the stamp.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(caption, 0, end);
    column->addWidget(figures, 0, end);
    return column;
}

}  // namespace

PendingAdjustmentDelegate::PendingAdjustmentDelegate(QAbstractItemView* view)
    : RowStampDelegate(view, PendingAdjustmentsModel::KeyRole)
{
    // The stamp hangs under the view for its style sheet, font and direction; it is never shown.
    // One layout lays out all of it (the box behind the entry's column, in the same cell): a
    // widget that is never shown lays out its own children only when shown.
    m_stamp = new QWidget(view);
    m_stamp->hide();
    m_outer = new QGridLayout(m_stamp);
    m_outer->setSpacing(0);
    m_box = new QFrame;
    m_box->setProperty("role", QStringLiteral("adjustmentBox"));
    // Added before the column's widgets, because later siblings stack above earlier ones; added
    // last, the box would cover the texts.
    m_outer->addWidget(m_box, 0, 0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    m_outer->addLayout(column, 0, 0);

    m_heading = label("adjustmentHeading");
    m_subject = label("adjustmentSubject");
    column->addWidget(m_heading);
    column->addWidget(m_subject);
    m_changes = new QVBoxLayout;
    m_changes->setSpacing(2);
    column->addLayout(m_changes);

    auto* amounts = new QHBoxLayout;
    amounts->setContentsMargins(0, 4, 0, 0);
    m_soldCaption = label("adjustmentCaption", false);
    m_sold = label("adjustmentSold", false);
    m_collectedCaption = label("adjustmentCaption", false);
    m_collected = label("adjustmentCollected", false);
    column->addLayout(amounts);
    amounts->addLayout(figureColumn(m_soldCaption, m_sold, Qt::AlignLeading));
    amounts->addStretch(1);
    amounts->addLayout(figureColumn(m_collectedCaption, m_collected, Qt::AlignTrailing));

    m_error = label("adjustmentError");
    m_error->setObjectName(QStringLiteral("adjustment_error"));
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(8);
    column->addLayout(buttons);
    m_rejectButton = compactButton(kReject, "dangerOutlined");
    m_approveButton = compactButton(kApprove, "success");
    buttons->addWidget(m_rejectButton, 1);
    buttons->addWidget(m_approveButton, 1);
    m_waiting = label("adjustmentWaiting");
    column->addWidget(m_waiting);
}

// Also keeps the strings, since stampFor picks the heading and the text direction per row. The
// kept sizes go because captions and button texts are not part of their content string, so an old
// size could otherwise be taken for a current one.
void PendingAdjustmentDelegate::setTexts(const AppStrings& s)
{
    m_strings = s;
    m_sizes.clear();
    m_soldCaption->setText(s.sold());
    m_collectedCaption->setText(s.collectedLabel());
    m_rejectButton->setText(s.reject());
    m_approveButton->setText(s.approve());
    m_waiting->setText(s.aprWaitingOwner());
}

void PendingAdjustmentDelegate::setOwner(bool owner)
{
    // The buttons and the waiting line can differ in height and the flag is not in the content
    // string. Clearing only on a real change lets repeated calls with the same value keep the
    // measured sizes.
    if (owner != m_owner)
        m_sizes.clear();
    m_owner = owner;
}

// Looks the entry up by key and reuses its size only while the content string is unchanged;
// otherwise the base class measures it and the result replaces the old one.
QSize PendingAdjustmentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString key = index.data(PendingAdjustmentsModel::KeyRole).toString();
    // Everything the stamp's height follows; the deciding mark only greys the buttons.
    const QChar sep(0x1F);
    // The separator keeps neighbouring fields apart, so that "1" and "23" do not read like "12"
    // and "3". The last-row flag belongs here because stampFor drops the gap below the last entry:
    // when a row is appended, the former last one grows by 10 px. Any new row data that changes
    // the height must be added too.
    QString content = QString::number(view()->viewport()->width()) + sep
                      + QString::number(int(view()->layoutDirection())) + sep
                      + QString::number(index.row() == index.model()->rowCount() - 1) + sep
                      + QString::number(index.data(PendingAdjustmentsModel::ShopDetailsRole).toBool()) + sep
                      + index.data().toString() + sep
                      + index.data(PendingAdjustmentsModel::ChangesRole).toStringList().join(sep) + sep
                      + index.data(PendingAdjustmentsModel::SoldRole).toString() + sep
                      + index.data(PendingAdjustmentsModel::CollectedRole).toString() + sep
                      + index.data(PendingAdjustmentsModel::ErrorRole).toString();
    const auto kept = m_sizes.constFind(key);
    if (kept != m_sizes.cend() && kept->content == content)
        return kept->size;
    const QSize size = RowStampDelegate::sizeHint(option, index);
    // Entries decided long ago leave their sizes behind; forget them now and then.
    if (m_sizes.size() > 2 * index.model()->rowCount() + 64)
        m_sizes.clear();
    // Comes after the clean-up, so the fresh size survives it. With 10 rows the table is emptied
    // once it holds more than 84 sizes, and the rows still present are measured again when asked
    // for.
    m_sizes.insert(key, {std::move(content), size});
    return size;
}

bool PendingAdjustmentDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // A new font or style sheet measures every entry anew.
    if (watched == view() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        m_sizes.clear();
    // Passed on in every case, so the base class still sees the events that cleared the sizes.
    return RowStampDelegate::eventFilter(watched, event);
}

// Returns the i-th change label, creating labels up to it when needed. They are never removed:
// after an entry with three changes, one with a single change reuses the first label and stampFor
// hides the other two.
QLabel* PendingAdjustmentDelegate::changeLine(std::size_t i) const
{
    while (m_changeLines.size() <= i) {
        QLabel* line = label("adjustmentChange");
        m_changes->addWidget(line);
        m_changeLines.push_back(line);
    }
    return m_changeLines[i];
}

// Since all rows share the stamp, each text, property and visibility that varies by row must be
// set on every call, in both directions; anything skipped would show the value of the row filled
// before.
QWidget* PendingAdjustmentDelegate::stampFor(const QModelIndex& index) const
{
    const bool last = index.row() == index.model()->rowCount() - 1;
    // The gap between entries is part of the entry's own height, as a bottom margin; the last
    // entry has none.
    m_outer->setContentsMargins(0, 0, 0, last ? 0 : kGap);
    const bool shopDetails = index.data(PendingAdjustmentsModel::ShopDetailsRole).toBool();
    const QString kind = shopDetails ? QStringLiteral("shop") : QStringLiteral("sale");
    setStyleProperty(m_box, "kind", kind);
    setStyleProperty(m_heading, "kind", kind);
    m_heading->setText(shopDetails ? m_strings.shopInfoUpdate() : m_strings.financialAdjustment());
    const bool rtl = m_strings.isArabic();
    m_subject->setText(asLine(index.data().toString(), rtl));

    const QStringList changes = index.data(PendingAdjustmentsModel::ChangesRole).toStringList();
    const QVariantList tones = index.data(PendingAdjustmentsModel::ChangeTonesRole).toList();
    for (std::size_t i = 0; i < std::size_t(changes.size()); ++i) {
        QLabel* line = changeLine(i);
        line->setText(asLine(changes[qsizetype(i)], rtl));
        // Tones pair with changes by position. A list shorter than the changes is allowed: the
        // missing tone reads as 0.
        const int tone = tones.value(qsizetype(i)).toInt();
        setStyleProperty(line, "tone",
                         tone == PendingAdjustmentChange::up     ? QStringLiteral("up")
                         : tone == PendingAdjustmentChange::down ? QStringLiteral("down")
                                                                 : QString());
        // An earlier row may have hidden this label. As the stamp itself is hidden, nothing
        // appears on screen; the call only makes the layout count the line again.
        line->setVisible(true);
    }
    for (std::size_t i = std::size_t(changes.size()); i < m_changeLines.size(); ++i)
        m_changeLines[i]->setVisible(false);

    // Hidden widgets take no room in a layout, so a shop-details entry loses the figures' height;
    // the same holds for the error label below.
    for (QLabel* figures : {m_soldCaption, m_sold, m_collectedCaption, m_collected})
        figures->setVisible(!shopDetails);
    m_sold->setText(index.data(PendingAdjustmentsModel::SoldRole).toString());
    m_collected->setText(index.data(PendingAdjustmentsModel::CollectedRole).toString());

    const QString error = index.data(PendingAdjustmentsModel::ErrorRole).toString();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());

    const bool deciding = index.data(PendingAdjustmentsModel::DecidingRole).toBool();
    // Either the two buttons or the waiting line is laid out, never both.
    m_rejectButton->setVisible(m_owner);
    m_approveButton->setVisible(m_owner);
    m_rejectButton->setEnabled(!deciding);
    m_approveButton->setEnabled(!deciding);
    m_waiting->setVisible(!m_owner);
    return m_stamp;
}

}  // namespace kiv
