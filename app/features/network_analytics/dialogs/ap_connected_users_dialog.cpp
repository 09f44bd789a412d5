/*
 * Reads one access point's sessions once, works out a card type for each, and builds a dialog from
 * the result that never refreshes itself. The free coroutine at the end does the gathering: it
 * copies the sessions, waits for the stored cards, resolves the types and passes finished rows to
 * the constructor, which lays them out as table lines or phone cards. The outcome travels back
 * through `m_chosen`: an Action button sets it and accepts, and the `finished` handler reads it
 * and calls the caller's function. Closing any other way leaves it empty, so nothing is called.
 */
#include "ap_connected_users_dialog.h"

#include "core/data/local/tables/vouchers_table.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/utils/card_profile_color_helper.h"
#include "features/network_analytics/utils/ap_connected_users.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "features/network_analytics/widgets/report_badges.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <exception>

namespace kiv {

namespace {

QFont monoFont()
{
    // The style hint makes Qt pick another fixed-width font where no family called "monospace" is
    // installed, so the characters of MAC and IP addresses still line up between rows.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(8.5);
    return mono;
}

// `parent` may be null: the row builders pass null and the cell or row that takes the label adopts
// it.
QLabel* text(const QString& t, double px, QFont::Weight w, const QColor& ink, QWidget* parent)
{
    auto* l = new QLabel(t, parent);
    l->setFont(uiFont(px, w));
    setInk(l, ink);
    return l;
}

// The card type's pill in its colour, or grey with the fallback label.
ReportPill* cardTypeBadge(const std::optional<QString>& type, const QString& fallback, QWidget* parent)
{
    auto* pill = new ReportPill(parent);
    pill->setObjectName(QStringLiteral("cardTypeBadge"));
    // A missing type and an empty one are treated alike: both end in the grey pill with the
    // fallback text.
    if (type && !type->isEmpty()) {
        const QColor colour = QColor::fromRgba(CardProfileColorHelper::getColor(*type));
        QColor fill = colour;
        fill.setAlphaF(0.10f);
        pill->set(ApConnectedUsers::badgeText(*type), colour, fill, true, {}, true);
        // The tooltip holds the type exactly as resolved, whatever form `badgeText` gives it on
        // the pill. The grey pill gets no tooltip.
        pill->setToolTip(*type);
    } else {
        QColor fill = AppColors::reportUnknownType;
        fill.setAlphaF(0.08f);
        pill->set(fallback, AppColors::reportUnknownType, fill, true, {}, true);
    }
    return pill;
}

// The live dot and the card's user name.
QWidget* userCell(const QString& username)
{
    // Created without a parent, so the caller must put it into a row or cell, which then owns it.
    auto* user = new QWidget;
    auto* u = new QHBoxLayout(user);
    u->setContentsMargins(0, 0, 0, 0);
    auto* dot = new PulsingDot(AppColors::reportLiveDot, user);
    dot->setFixedSize(8, 8);
    u->addWidget(dot);
    auto* name = new ElidedLabel(username, nullptr, user);
    name->setFont(uiFont(12, QFont::Bold));
    // The stretch gives the name all the width the 8 px dot leaves; a longer name is elided
    // instead of widening the cell.
    u->addWidget(name, 1);
    return user;
}

// A labelled cell of a phone card.
QWidget* phoneCell(const QString& label, QWidget* value, QWidget* parent)
{
    auto* c = new QWidget(parent);
    // Ignoring the width hint lets the stretch factors given by the caller divide the card's
    // width, so a long value cannot push its neighbours aside.
    c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(text(label, 10, QFont::Normal, AppColors::onSurfaceMuted, c));
    // The cell takes ownership here, which is why values can be created without a parent.
    value->setParent(c);
    // The cap keeps the values of one line equally low; 22 is also the height of the compact
    // Action button, so that one still fits.
    value->setMaximumHeight(22);
    v->addWidget(value);
    return c;
}

}  // namespace

// Everything is built here from `m_rows`, which is moved in and not changed afterwards. `phone` is
// not stored: it only decides the layout during construction.
ApConnectedUsersDialog::ApConnectedUsersDialog(const ModemFleetStat& stat, std::vector<Row> rows, bool phone,
                                               LocaleProvider& locale, QWidget* parent)
    : QDialog(parent), m_rows(std::move(rows)), m_ar(locale.isRTL())
{
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("ap_connected_users_dialog"));
    setProperty("role", QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(stat.displayName);
    // A dialog is a window of its own, and Qt does not pass a widget's layout direction on to
    // child windows. Without this copy it would follow the application's direction instead of the
    // parent's.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    setMaximumSize(780, phone ? 680 : 520);
    setMinimumWidth(phone ? 300 : 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* router = new QLabel(this);
    router->setPixmap(MaterialIcons::icon(QStringLiteral("router"), AppColors::primary).pixmap(22, 22));
    header->addWidget(router);
    auto* titles = new QVBoxLayout;
    titles->addWidget(text(stat.displayName, 15, QFont::Bold, AppColors::onSurface, this));
    // U+2066 and U+2069 isolate the MAC address as left-to-right text, so its groups keep their
    // order inside an Arabic sentence. The count is the figure held in `stat`, not the number of
    // rows listed below.
    auto* sub = text(s.rptUsersHeader(stat.users, QChar(0x2066) + stat.macAddress + QChar(0x2069)), 11.5, QFont::Normal,
                     AppColors::onSurfaceMuted, this);
    sub->setObjectName(QStringLiteral("ap_users_header"));
    titles->addWidget(sub);
    header->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("ap_users_close"));
    close->setProperty("role", QStringLiteral("dialogClose"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::onSurfaceMuted));
    close->setAccessibleName(s.close());
    // Rejecting leaves `m_chosen` empty, which the `finished` handler takes as "no user picked".
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // With no sessions, a centred icon and message take the place of the scroll area, and no
    // column headings are built.
    if (m_rows.empty()) {
        auto* empty = new QWidget(this);
        auto* e = new QVBoxLayout(empty);
        auto* icon = new QLabel(empty);
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("group"), AppColors::onSurfaceSubtle).pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        e->addWidget(icon);
        auto* msg = text(s.rptNoUsersAp(), 13, QFont::Normal, AppColors::onSurfaceMuted, empty);
        msg->setObjectName(QStringLiteral("ap_users_empty"));
        msg->setAlignment(Qt::AlignCenter);
        msg->setWordWrap(true);
        e->addWidget(msg);
        column->addWidget(empty, 1);
    } else {
        auto* scroll = new QScrollArea(this);
        // The body follows the width of the viewport, which gives the columns a definite width to
        // share; otherwise it would keep its own size hint.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget(scroll);
        auto* list = new QVBoxLayout(body);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(phone ? 8 : 0);
        if (!phone) {
            const QStringList heads{s.rptColCardSerial(), m_ar ? QStringLiteral("عنوان MAC") : QStringLiteral("MAC Address"),
                                    m_ar ? QStringLiteral("عنوان IP") : QStringLiteral("IP Address"), s.crdAfcCardTypeCol(),
                                    s.rptColSessionTime(), s.rptColDownloaded(), s.rptColLiveSpeed()};
            auto* headRow = new QWidget(body);
            auto* h = new QHBoxLayout(headRow);
            h->setContentsMargins(8, 6, 8, 6);
            // One weight per heading, in the same order as the cells in `tableRow`, which repeats
            // these numbers; change both together or headings and values drift apart. They add up
            // to 15: of 600 px left after the margins, gaps and Action column, the card column
            // gets 3/15 = 120 px and each of the other six 80 px.
            const int weights[] = {3, 2, 2, 2, 2, 2, 2};
            for (int i = 0; i < heads.size(); ++i) {
                QLabel* l = text(heads.at(i), 11, QFont::Bold, AppColors::onSurfaceMuted, headRow);
                // Needed for the weights to hold: with its normal size hint, a long translated
                // heading would claim more than its share.
                l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                h->addWidget(l, weights[i]);
            }
            QLabel* action = text(m_ar ? QStringLiteral("الإجراء") : QStringLiteral("Action"), 11, QFont::Bold,
                                  AppColors::onSurfaceMuted, headRow);
            // The Action column stays outside the weights, and its 72 px must equal the button
            // width set in `tableRow`.
            action->setFixedWidth(72);
            action->setAlignment(Qt::AlignCenter);
            h->addWidget(action);
            list->addWidget(headRow);
        }
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            list->addWidget(phone ? phoneCard(m_rows[i], s) : tableRow(m_rows[i], int(i), s));
        // Takes up the spare height, so a few rows stay together at the top instead of spreading
        // over the dialog.
        list->addStretch(1);
        scroll->setWidget(body);
        column->addWidget(scroll, 1);
    }

    // Stands outside the branch above, so the wide layout shows the hint and the text button even
    // with no sessions. The phone layout leaves them out and relies on the close icon in the
    // header.
    if (!phone) {
        auto* footer = new QHBoxLayout;
        auto* info = new QLabel(this);
        info->setPixmap(MaterialIcons::icon(QStringLiteral("info"), AppColors::onSurfaceMuted).pixmap(14, 14));
        footer->addWidget(info);
        QLabel* hint = text(s.rptUserActivityHint(), 11, QFont::Normal, AppColors::onSurfaceMuted, this);
        hint->setWordWrap(true);
        footer->addWidget(hint, 1);
        auto* closeText = new QPushButton(s.close(), this);
        closeText->setObjectName(QStringLiteral("ap_users_close_text"));
        closeText->setProperty("variant", QStringLiteral("text"));
        connect(closeText, &QPushButton::clicked, this, &QDialog::reject);
        footer->addWidget(closeText);
        column->addLayout(footer);
    }
}

QWidget* ApConnectedUsersDialog::actionButton(const QString& username, bool compact, const AppStrings&)
{
    const QString label = m_ar ? QStringLiteral("الإجراء") : QStringLiteral("Action");
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("ap_users_action"));
    // The buttons of all rows share one object name; this property tells which session a button
    // belongs to.
    b->setProperty("username", username);
    b->setIcon(MaterialIcons::icon(QStringLiteral("open_in_new"), AppColors::primary));
    b->setToolTip(label);
    b->setAccessibleName(label);
    // The compact form shows only the icon, so the tooltip and accessible name set above are what
    // carry the label.
    if (compact) {
        b->setFixedSize(32, 22);
    } else {
        b->setText(label);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setCursor(Qt::PointingHandCursor);
    // The name is captured by value because the reference passed in need not live as long as the
    // button. `m_chosen` has to be set before `accept()`, which emits `finished` before it
    // returns; the other way round, the handler would find no choice.
    connect(b, &QToolButton::clicked, this, [this, username] {
        m_chosen = username;
        accept();
    });
    return b;
}

QWidget* ApConnectedUsersDialog::tableRow(const Row& row, int index, const AppStrings& s)
{
    const ActiveSession& a = row.session;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ap_users_row"));
    // Without this, Qt would not paint the palette's window colour and the banding would be
    // invisible.
    w->setAutoFillBackground(true);
    QPalette band = w->palette();
    // The index counts from 0, so the first row has the plain surface colour, the second the
    // odd-row colour, and so on.
    band.setColor(QPalette::Window, index % 2 == 1 ? AppColors::reportRowOdd : AppColors::surface);
    w->setPalette(band);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(8, 6, 8, 6);
    // Adopts a cell and makes its weight the only thing that decides its width, as in the heading
    // row. The calls below must keep the order and weights of the headings: 3, then six times 2.
    const auto add = [&](QWidget* cell, int weight) {
        cell->setParent(w);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(cell, weight);
    };
    add(userCell(a.username), 3);
    // The dash stands for a session without a MAC address; an address that is present but empty is
    // shown as it is.
    auto* mac = new QLabel(a.macAddress.value_or(QStringLiteral("—")));
    mac->setFont(monoFont());
    // Keeps the address reading from left to right when the dialog itself is laid out from right
    // to left.
    mac->setLayoutDirection(Qt::LeftToRight);
    add(mac, 2);
    auto* ip = new QLabel(a.ipAddress);
    ip->setFont(monoFont());
    ip->setLayoutDirection(Qt::LeftToRight);
    add(ip, 2);
    // The box takes the column's width and the stretch after the pill absorbs what is left over,
    // so the pill keeps its natural size instead of filling the column.
    auto* badgeBox = new QWidget;
    auto* bb = new QHBoxLayout(badgeBox);
    bb->setContentsMargins(0, 0, 0, 0);
    bb->addWidget(cardTypeBadge(row.cardType, s.nopsStatusUnknown(), badgeBox));
    bb->addStretch(1);
    add(badgeBox, 2);
    add(text(a.formattedUptime(), 12, QFont::Normal, AppColors::onSurface, nullptr), 2);
    add(text(a.formattedDownload(), 12, QFont::DemiBold, AppColors::primary, nullptr), 2);
    add(text(a.formattedDownloadSpeed(), 12, QFont::DemiBold, AppColors::reportOnline, nullptr), 2);
    // Added without the `add` helper because it has a fixed width and no weight, matching the 72
    // px heading.
    QWidget* action = actionButton(a.username, false, s);
    action->setParent(w);
    action->setFixedWidth(72);
    h->addWidget(action);
    return w;
}

// Shows the same seven values as a table row, on two lines with their own labels, since this
// layout has no heading row. A field added to one layout has to be added to the other by hand.
QWidget* ApConnectedUsersDialog::phoneCard(const Row& row, const AppStrings& s)
{
    const ActiveSession& a = row.session;
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("ap_users_card"));
    card->setAutoFillBackground(true);
    QPalette band = card->palette();
    band.setColor(QPalette::Window, AppColors::surfaceVariant);
    card->setPalette(band);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(10, 8, 10, 8);
    auto* first = new QHBoxLayout;
    // The first line is shared 5:3:3, so the user name gets 5/11 of the width that is left after
    // the gaps.
    first->addWidget(phoneCell(s.rptColCardSerial(), userCell(a.username), card), 5);
    // Volume and speed are formatted here from the raw fields, while the table calls the session's
    // own formatting methods; a change of units or rounding has to be checked in both layouts.
    first->addWidget(phoneCell(s.rptColDownloaded(), text(ActiveSession::formatBytes(a.bytesIn), 12, QFont::DemiBold,
                                                          AppColors::primary, nullptr), card), 3);
    first->addWidget(phoneCell(s.rptColLiveSpeed(), text(ActiveSession::formatBps(a.downloadSpeed), 12, QFont::DemiBold,
                                                         AppColors::reportOnline, nullptr), card), 3);
    v->addLayout(first);
    auto* divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, AppColors::outline);
    divider->setPalette(line);
    v->addWidget(divider);
    auto* second = new QHBoxLayout;
    second->addWidget(phoneCell(s.rptColSessionTime(), text(a.formattedUptime(), 12, QFont::Normal, AppColors::onSurface, nullptr), card), 3);
    auto* ip = new QLabel(a.ipAddress);
    ip->setFont(monoFont());
    ip->setLayoutDirection(Qt::LeftToRight);
    second->addWidget(phoneCell(m_ar ? QStringLiteral("عنوان IP") : QStringLiteral("IP Address"), ip, card), 5);
    auto* mac = new QLabel(a.macAddress.value_or(QStringLiteral("—")));
    mac->setFont(monoFont());
    mac->setLayoutDirection(Qt::LeftToRight);
    // The largest share of this line goes to the MAC address: written with colons it takes 17
    // characters, against at most 15 for an IPv4 address.
    second->addWidget(phoneCell(m_ar ? QStringLiteral("عنوان MAC") : QStringLiteral("MAC Address"), mac, card), 6);
    second->addWidget(phoneCell(s.crdAfcCardTypeCol(), cardTypeBadge(row.cardType, s.nopsStatusUnknown(), nullptr), card), 3);
    second->addWidget(phoneCell(m_ar ? QStringLiteral("الإجراء") : QStringLiteral("Action"), actionButton(a.username, true, s), card));
    v->addLayout(second);
    return card;
}

// `stat` and `onUser` are taken by value because the coroutine may be suspended after the caller's
// objects are gone. The three services are references and must outlive the wait.
QCoro::Task<void> showApConnectedUsersDialog(QWidget* parent, ModemFleetStat stat, std::function<void(QString)> onUser,
                                             ModemFleetService& fleet, VoucherProvider& vouchers, LocaleProvider& locale,
                                             bool phone)
{
    // The parent can be destroyed while the cards are being read; the guarded pointer then turns
    // null, where a plain one would dangle.
    QPointer<QWidget> guard = parent;
    // Taken before the wait and kept as a local list, so the names looked up and the rows shown
    // come from the same sessions.
    const std::vector<ActiveSession> sessions = ApConnectedUsers::sortedSessions(fleet.getSessionsForStat(stat));
    QHash<QString, QString> stored;
    // With no sessions there is nothing to look up, so the store is not queried and the dialog
    // opens on its empty message.
    if (!sessions.empty()) {
        try {
            QStringList names;
            for (const ActiveSession& a : sessions)
                names << a.username;
            const std::vector<VoucherRecord> cards = co_await vouchers.getVouchersByUsernames(names);
            // Keys are lower-cased, so "Ab12" and "ab12" share one entry; if two cards collide,
            // the later one in the result wins.
            for (const VoucherRecord& card : cards)
                stored.insert(card.username.toLower(), card.profileName);
        } catch (const std::exception& e) {
            // A failed read is only logged: `stored` stays empty, and the card types are resolved
            // from the sessions and templates alone.
            logLine(QStringLiteral("ApConnectedUsers"), QStringLiteral("Stored cards not read: ") + QString::fromUtf8(e.what()));
        }
    }
    // Ends without a dialog if the parent has gone. A null parent passed by the caller ends here
    // too.
    if (!guard)
        co_return;
    // Read after the wait, so templates that arrived in the meantime count. Names that normalise
    // to the same key keep only the last template.
    QHash<QString, QString> templates;
    for (const CardTemplate& t : vouchers.cardTemplates())
        templates.insert(ApConnectedUsers::normaliseTemplateName(t.cardName), t.cardName);
    std::vector<ApConnectedUsersDialog::Row> rows;
    for (const ActiveSession& a : sessions)
        rows.push_back({a, ApConnectedUsers::resolveCardType(a, stored, templates)});

    // The parent owns the dialog, so it is destroyed along with the parent if that goes first.
    auto* dialog = new ApConnectedUsersDialog(stat, std::move(rows), phone, locale, guard);
    // The result code is ignored; only `chosen()` decides whether the caller is called. The choice
    // is copied out first, and `deleteLater` postpones the deletion to the event loop, so neither
    // the dialog nor this lambda is destroyed while it is still running.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onUser = std::move(onUser)](int) {
        const std::optional<QString> chosen = dialog->chosen();
        dialog->deleteLater();
        if (chosen && onUser)
            onUser(*chosen);
    });
    // Blocks the parent window but returns at once, so the handler above runs long after this
    // coroutine has finished.
    dialog->open();
}

}  // namespace kiv
