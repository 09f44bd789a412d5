/*
 * Keeps two hidden card widgets, a wide and a narrow one, built once by the same function with a
 * few branches for the narrow arrangement. For each row stampFor picks one by the mobile flag,
 * fill overwrites its contents from the model's roles, and the widget is returned as the row's
 * picture. As the cards are reused, fill has to set or reset every property that differs between
 * accounts. Fixed button texts come from setTexts, while those of the resend button depend on the
 * row and are set in fill.
 */
#include "delegated_account_delegate.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/accounts/models/delegated_accounts_model.h"
#include "widgets/form_parts.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// An account may hold every pillar, each with its badge, and be pending its first sign-in.
constexpr int kMostBadges = 6;

// Labels take their colour from WindowText and buttons from ButtonText, so setting both lets one
// helper serve either kind. The rest of the widget's palette is kept.
void accountDelegateSetTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

// A short text in its colour on a light tint of it.
class Badge : public QLabel {
public:
    // Font and margins are fixed here because they are the same for every badge; fill changes only
    // the text, colour and visibility.
    Badge()
    {
        setObjectName(QStringLiteral("uad_badge"));
        setContentsMargins(8, 2, 8, 2);
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        setFont(f);
    }
    // The same badge is filled for row after row, often in the same colour, and the early return
    // saves a palette change each time. The first real colour gets through because a new QColor is
    // invalid and equals no valid one.
    void setColour(const QColor& colour)
    {
        if (colour == m_colour)
            return;
        m_colour = colour;
        accountDelegateSetTextColour(this, colour);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_colour, edge = m_colour;
        fill.setAlphaF(0.10f);
        edge.setAlphaF(0.30f);
        painter.setPen(edge);
        painter.setBrush(fill);
        // The half pixel inset puts the one pixel pen on pixel centres: a badge 40 by 18 is
        // outlined from 0.5 to 39.5 and from 0.5 to 17.5, so the edge is not cut off at the
        // widget's border.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // QLabel::paintEvent opens its own painter on this widget, and Qt allows only one active
        // painter on a device, so this one has to end first. The text then lands on top of the
        // tint.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_colour;
};

}  // namespace

// Both cards are built in the initialiser list, after the base class, since build calls view().
// The flag and the tip strings are declared after the cards and do not exist yet at that moment,
// so build must not use them.
DelegatedAccountDelegate::DelegatedAccountDelegate(QAbstractItemView* view)
    : RowStampDelegate(view, DelegatedAccountsModel::KeyRole), m_wide(build(false)), m_narrow(build(true))
{
}

// The returned struct holds plain pointers; the widgets themselves belong to the outer widget, and
// that to the view. Copying a Stamp therefore copies references to the same card.
DelegatedAccountDelegate::Stamp DelegatedAccountDelegate::build(bool mobile)
{
    const QColor blue = QColor::fromRgba(accountTypeColor(AccountType::editor));
    const QColor violet = QColor::fromRgba(accountTypeColor(AccountType::viewer));
    Stamp st;
    // Under the view for its style sheet and direction; never shown.
    st.outer = new QWidget(view());
    st.outer->hide();
    st.outerLayout = new QVBoxLayout(st.outer);
    st.outerLayout->setSpacing(0);
    auto* card = new QFrame;
    card->setProperty("role", QStringLiteral("uadCard"));
    st.outerLayout->addWidget(card);
    auto* row = new QHBoxLayout(card);
    // The stripe flush with the start edge, 12 free at the end (as an item, so it mirrors).
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    st.stripe = new QFrame;
    st.stripe->setFixedWidth(4);
    // The stripe is painted from the Window colour of its palette, which fill replaces with the
    // pillar's colour. Without automatic filling that colour would not be drawn.
    st.stripe->setAutoFillBackground(true);
    row->addWidget(st.stripe);
    st.icon = new QLabel;
    st.icon->setFixedSize(28, 28);
    row->addWidget(st.icon, 0, Qt::AlignVCenter);

    auto* info = new QVBoxLayout;
    info->setContentsMargins(0, 12, 0, 12);
    info->setSpacing(4);
    // Narrow cards stack the badges under the name, one a line.
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    st.name = roleLabel("titleMedium", QStringLiteral("uad_card_name"));
    st.name->setWordWrap(mobile);
    st.name->setTextFormat(Qt::PlainText);
    QFont bold = st.name->font();
    bold.setBold(true);
    st.name->setFont(bold);
    nameRow->addWidget(st.name);
    // Null on wide cards, where the badges go into the name's row instead. The leading alignment
    // used in the column keeps each badge as wide as its text rather than as wide as the card.
    auto* badgeColumn = mobile ? new QVBoxLayout : nullptr;
    if (badgeColumn)
        badgeColumn->setSpacing(4);
    // All the badges are created up front and shown or hidden later, so no widget is made while
    // rows are being filled.
    for (int i = 0; i < kMostBadges; ++i) {
        auto* b = new Badge;
        st.badges.push_back(b);
        if (badgeColumn)
            badgeColumn->addWidget(b, 0, Qt::AlignLeading);
        else
            nameRow->addWidget(b);
    }
    nameRow->addStretch();
    info->addLayout(nameRow);
    if (badgeColumn)
        info->addLayout(badgeColumn);
    st.email = roleLabel("bodyMedium", QStringLiteral("uad_card_email"));
    st.email->setTextFormat(Qt::PlainText);
    info->addWidget(st.email);
    st.summary = roleLabel("labelMedium", QStringLiteral("uad_card_summary"));
    info->addWidget(st.summary);
    row->addLayout(info, 1);

    // The buttons go to the end of the card's own row, or on narrow cards to a new row at the foot
    // of the text column. The lambda below captures this pointer by reference, so the choice must
    // be made before its first call.
    QHBoxLayout* actions = row;
    if (mobile) {
        actions = new QHBoxLayout;
        actions->addStretch();
        info->addLayout(actions);
    }
    auto action = [&](const QString& key, const char* icon, const QColor& colour) {
        auto* b = new QToolButton;
        b->setObjectName(key);
        b->setIcon(MaterialIcons::icon(QString::fromLatin1(icon), colour));
        b->setIconSize({22, 22});
        b->setAutoRaise(true);
        actions->addWidget(b);
        return b;
    };
    st.adjust = action(kAdjust, "tune", blue);
    st.show = action(kShow, "key", blue);
    st.resend = action(kResend, "forward_to_inbox", violet);
    st.remove = action(kDelete, "delete", AppColors::danger);
    row->addSpacing(12 - row->spacing());
    return st;
}

void DelegatedAccountDelegate::setTexts(const AppStrings& s)
{
    // Only kept here: which of the two resend tips applies depends on whether the account has an
    // e-mail, and fill decides that for each row. The other three tips are the same for all rows,
    // so they are set at once on both cards.
    m_resendTip = s.uadTipResend();
    m_resendNoTip = s.uadTipResendNo();
    for (Stamp* st : {&m_wide, &m_narrow}) {
        const std::pair<QToolButton*, QString> tips[] = {
            {st->adjust, s.uadTipAdjust()}, {st->show, s.uadTipShow()}, {st->remove, s.uadDeleteAccount()}};
        for (const auto& [button, tip] : tips) {
            button->setToolTip(tip);
            button->setAccessibleName(tip);
        }
    }
}

// Changes only which card is used from the next stampFor call on. Nothing here asks the view to
// measure or repaint its rows, though the two cards differ in height.
void DelegatedAccountDelegate::setMobile(bool mobile) { m_mobile = mobile; }

void DelegatedAccountDelegate::fill(const Stamp& st, const QModelIndex& index) const
{
    const bool last = index.row() == index.model()->rowCount() - 1;
    // The room below is part of the row's height: 12 between cards and 64 under the last one.
    st.outerLayout->setContentsMargins(0, 0, 0, last ? kRoomBelowLast : kGap);
    const QColor pillar = QColor::fromRgba(index.data(DelegatedAccountsModel::PillarColourRole).toUInt());
    QPalette stripe = st.stripe->palette();
    stripe.setColor(QPalette::Window, pillar);
    st.stripe->setPalette(stripe);
    st.icon->setPixmap(MaterialIcons::icon(index.data(DelegatedAccountsModel::PillarIconRole).toString(), pillar).pixmap(28, 28));
    st.name->setText(index.data().toString());

    // Texts and colours are parallel lists matched by position. With two texts the first two
    // badges show and the other four are hidden; a seventh text would have no badge and be left
    // out. A missing colour reads as 0, which is fully transparent.
    const QStringList texts = index.data(DelegatedAccountsModel::BadgeTextsRole).toStringList();
    const QVariantList colours = index.data(DelegatedAccountsModel::BadgeColoursRole).toList();
    for (int i = 0; i < int(st.badges.size()); ++i) {
        auto* badge = static_cast<Badge*>(st.badges[std::size_t(i)]);
        const bool shown = i < texts.size();
        badge->setVisible(shown);
        if (shown) {
            badge->setText(texts.at(i));
            badge->setColour(QColor::fromRgba(colours.value(i).toUInt()));
        }
    }

    const bool hasEmail = index.data(DelegatedAccountsModel::HasEmailRole).toBool();
    st.email->setText(index.data(DelegatedAccountsModel::EmailRole).toString());
    if (hasEmail) {
        // An empty palette removes the badge-like override set for an account without an address,
        // so the label inherits its colours again. Without it one such row would leave the
        // following addresses in the offline colour.
        st.email->setPalette(QPalette());
        // At the leading side like the name, though the address itself reads left to right.
        const bool rtl = view()->layoutDirection() == Qt::RightToLeft;
        // AlignAbsolute turns off Qt's own mirroring, so the side has to be chosen by hand from
        // the view's direction. The branch below leaves the flag out and lets Qt mirror AlignLeft.
        st.email->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    } else {
        accountDelegateSetTextColour(st.email, AppColors::offline);
        st.email->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    st.summary->setText(index.data(DelegatedAccountsModel::SummaryRole).toString());
    st.resend->setEnabled(hasEmail);
    const QString tip = hasEmail ? m_resendTip : m_resendNoTip;
    st.resend->setToolTip(tip);
    st.resend->setAccessibleName(tip);
}

QWidget* DelegatedAccountDelegate::stampFor(const QModelIndex& index) const
{
    // The card returned is shared and is overwritten by the next call with the same mobile
    // setting, so its contents hold only until then.
    const Stamp& st = m_mobile ? m_narrow : m_wide;
    fill(st, index);
    return st.outer;
}

QString DelegatedAccountDelegate::mainAction(const QModelIndex&) const { return kAdjust; }

}  // namespace kiv
