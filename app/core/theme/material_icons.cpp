#include "material_icons.h"

#include "core/theme/app_theme.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace kiv {

namespace {

class MaterialIconEngine : public QIconEngine {
public:
    MaterialIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QFont font(MaterialIcons::family());
        font.setPixelSize(std::min(rect.width(), rect.height()));
        font.setHintingPreference(QFont::PreferNoHinting);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font);
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38);
        painter->setPen(color);
        // The name is a ligature of one glyph: it must not be mirrored or reordered.
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->drawText(rect, Qt::AlignCenter, m_name);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new MaterialIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("kiv-material"); }

private:
    QString m_name;
    QColor m_color;
};

}  // namespace

QString MaterialIcons::family()
{
    AppTheme::registerFonts();
    return AppTheme::iconFamily();
}

QIcon MaterialIcons::icon(const QString& name, const QColor& color)
{
    AppTheme::registerFonts();
    return QIcon(new MaterialIconEngine(name, color));
}

QStringList MaterialIcons::usedNames()
{
    return {
        QStringLiteral("lock"),        // access denied
        // The financial centre: its tiles, actions, header and dialogs.
        QStringLiteral("account_balance_wallet"),
        QStringLiteral("receipt_long"),
        QStringLiteral("trending_up"),
        QStringLiteral("add_circle"),
        QStringLiteral("remove_circle"),
        QStringLiteral("analytics"),
        QStringLiteral("edit_note"),
        QStringLiteral("home"),        // return home
        QStringLiteral("wifi_off"),    // offline strip
        QStringLiteral("system_update"),  // the update dialog
        QStringLiteral("radar"),          // the LAN link strip and sheet
        QStringLiteral("wifi_tethering"),
        QStringLiteral("wifi_find"),
        QStringLiteral("cloud_done"),  // offline batches synced
        QStringLiteral("cloud_off"),   // offline batches failed
        QStringLiteral("construction"),  // a page not built yet
        QStringLiteral("filter_list"),  // filter drop-downs
        QStringLiteral("arrow_drop_down"),
        QStringLiteral("tune"),        // section cards in the gallery
        QStringLiteral("check_circle"),  // toasts
        QStringLiteral("error"),
        QStringLiteral("warning"),
        QStringLiteral("info"),
        QStringLiteral("image"),          // card designer
        QStringLiteral("save"),
        QStringLiteral("bookmark"),
        QStringLiteral("check"),
        QStringLiteral("verified_user"),  // approvals dialog
        QStringLiteral("close"),
        QStringLiteral("cancel"),         // a rejected request
        QStringLiteral("smartphone"),     // device preview toolbar
        QStringLiteral("tablet_android"),
        QStringLiteral("unfold_more"),
        QStringLiteral("crop_portrait"),
        QStringLiteral("crop_landscape"),
        QStringLiteral("zoom_in"),
        QStringLiteral("zoom_out"),
        QStringLiteral("sync"),
        QStringLiteral("visibility"),     // cards hub: the preview pane, print and the previews
        QStringLiteral("print"),
        QStringLiteral("upload"),
        QStringLiteral("credit_card"),
        QStringLiteral("picture_as_pdf"),
        QStringLiteral("refresh"),
        QStringLiteral("edit"),           // blueprint vault
        QStringLiteral("delete"),
        QStringLiteral("data_usage"),
        QStringLiteral("pin"),
        QStringLiteral("wifi"),
        QStringLiteral("fullscreen"),     // A4 sheet preview
        QStringLiteral("cell_tower"),     // navigation rail
        QStringLiteral("arrow_back"),
        QStringLiteral("language"),
        QStringLiteral("desktop_windows"),  // PC-only notice
        QStringLiteral("router"),         // home: router banner
        QStringLiteral("settings_input_antenna"),
        QStringLiteral("link_off"),
        QStringLiteral("bolt"),
        QStringLiteral("design_services"),  // blueprint tab
        QStringLiteral("person"),
        QStringLiteral("add"),
        QStringLiteral("schedule"),
        QStringLiteral("storefront"),       // card sales desk
        QStringLiteral("inventory_2"),
        QStringLiteral("history"),
        QStringLiteral("sell"),
        QStringLiteral("card_giftcard"),
        QStringLiteral("payments"),
        QStringLiteral("search"),
        QStringLiteral("filter_alt_off"),
        QStringLiteral("inbox"),
        QStringLiteral("visibility_off"),  // router connection
        QStringLiteral("lock_reset"),
        QStringLiteral("gpp_maybe"),
        QStringLiteral("admin_panel_settings"),  // home: pillars, delegate control and bell
        QStringLiteral("account_balance"),
        QStringLiteral("arrow_forward"),
        QStringLiteral("login"),
        QStringLiteral("notifications_active"),
        QStringLiteral("notifications_none"),
        QStringLiteral("admin_panel_settings"),  // access screens: set-up, unlock, delegated accounts
        QStringLiteral("visibility_off"),
        QStringLiteral("shield"),
        QStringLiteral("lock_open"),
        QStringLiteral("badge"),
        QStringLiteral("person_add"),
        QStringLiteral("alternate_email"),
        QStringLiteral("mail"),
        QStringLiteral("gavel"),
        QStringLiteral("key"),
        QStringLiteral("content_copy"),
        QStringLiteral("forward_to_inbox"),
        QStringLiteral("group_add"),
        QStringLiteral("mark_email_read"),
        QStringLiteral("dashboard"),
        QStringLiteral("settings"),
        QStringLiteral("account_balance"),
        QStringLiteral("notifications"),  // live inventory
        QStringLiteral("cloud_sync"),
        QStringLiteral("inventory_2"),
        QStringLiteral("factory"),        // cards hub header
        QStringLiteral("group"),          // system hub: live band
        QStringLiteral("memory"),
        QStringLiteral("storage"),
        QStringLiteral("lan"),
        QStringLiteral("speed"),
        QStringLiteral("insights"),       // system hub: module cards
        QStringLiteral("style"),
        QStringLiteral("terminal"),
        QStringLiteral("backup"),
        QStringLiteral("shopping_cart"),
        QStringLiteral("emoji_events"),   // risk dashboard
        QStringLiteral("thumb_up"),
        QStringLiteral("trending_flat"),
        QStringLiteral("trending_down"),
        QStringLiteral("location_on"),
        // The free cards dialog and the registry settings' tabs.
        QStringLiteral("notes"),
        QStringLiteral("add_location_alt"),
        QStringLiteral("request_quote"),
        QStringLiteral("assignment_return"),
        QStringLiteral("qr_code_scanner"),
        QStringLiteral("expand_more"),
        QStringLiteral("expand_less"),
        QStringLiteral("download"),
        QStringLiteral("calendar_month"),
        QStringLiteral("donut_large"),
        QStringLiteral("sort"),
        QStringLiteral("route"),        // SSH console macros
        QStringLiteral("network_ping"),
        QStringLiteral("cable"),
        QStringLiteral("list"),
        QStringLiteral("restart_alt"),
        QStringLiteral("send"),         // SSH console command line
        QStringLiteral("dns"),          // hotspot walled garden
        QStringLiteral("chevron_left"),   // shop reports: the ledger's months
        QStringLiteral("chevron_right"),
        QStringLiteral("receipt_long"),
        QStringLiteral("filter_alt"),
        // the access-point comparison: looped view, zones, the users' jump (restart_alt above)
        QStringLiteral("sync_problem"),
        QStringLiteral("layers"),
        QStringLiteral("edit_location"),
        QStringLiteral("location_off"),
        QStringLiteral("open_in_new"),
        QStringLiteral("add_business"),  // shops registry
        QStringLiteral("account_balance_wallet"),
        QStringLiteral("star"),
        QStringLiteral("help"),
        // the network operations view
        QStringLiteral("manage_accounts"),
        QStringLiteral("monitor_heart"),
        QStringLiteral("power_settings_new"),
        QStringLiteral("block"),
        QStringLiteral("help"),
        QStringLiteral("lightbulb"),
        QStringLiteral("replay"),
        QStringLiteral("today"),          // online vending
        QStringLiteral("account_balance_wallet"),
        QStringLiteral("sensors"),
        QStringLiteral("receipt_long"),
        QStringLiteral("developer_mode"),
        QStringLiteral("play_arrow"),
        QStringLiteral("numbers"),
        QStringLiteral("qr_code_scanner"),  // card scanner and the sale dialog
        QStringLiteral("store"),
        QStringLiteral("pie_chart"),      // financial analytics tabs
        QStringLiteral("receipt"),
    };
}

}  // namespace kiv
