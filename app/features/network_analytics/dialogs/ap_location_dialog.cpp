/*
 * Edits the zone and the detailed address of one access point and hands them to the fleet service
 * under the access point's alias key. The constructor picks the starting zone, then builds either
 * the full form or, when no zones are configured, just a notice and Cancel. While the user edits,
 * the combo box keeps `m_selected` current and each change of the address runs `validateDetail`,
 * which enables or disables the Assign button. `assign` checks again, stores the values, tells the
 * caller and closes; Cancel changes nothing.
 */
#include "ap_location_dialog.h"

#include "core/fleet/modem_fleet_service.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/network_analytics/utils/ap_location_rules.h"
#include "features/network_analytics/widgets/report_badges.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kiv {

namespace {

QLabel* iconLabel(const QString& name, const QColor& ink, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcons::icon(name, ink).pixmap(size, size));
    return l;
}

}  // namespace

// `fleet` and `locale` are used again after construction, on validating and assigning, so both
// must outlive the dialog. `stat` is kept as `m_stat` for its key and display name.
ApLocationDialog::ApLocationDialog(const ModemFleetStat& stat, bool hasRealZone, QStringList zones, bool mayAssign,
                                   ModemFleetService& fleet, LocaleProvider& locale, std::function<void()> saved,
                                   QWidget* parent)
    : QDialog(parent), m_stat(stat), m_zones(std::move(zones)), m_mayAssign(mayAssign), m_fleet(fleet), m_locale(locale),
      m_saved(std::move(saved))
{
    const AppStrings s = AppStrings::of(locale);
    const bool ar = locale.isRTL();
    setObjectName(QStringLiteral("ap_location_dialog"));
    setProperty("role", QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(s.rptAssignLocation());
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    setMinimumWidth(320);
    setMaximumWidth(460);
    // Must come before the combo box is built, which reads it to set its first index. An empty
    // string means "no zone" throughout the dialog.
    m_selected = ApLocationRules::initialZone(stat.zone, hasRealZone, m_zones);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(iconLabel(QStringLiteral("location_on"), AppColors::reportLocationSet, 22, this));
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(s.rptAssignLocation(), this);
    title->setFont(uiFont(16, QFont::Bold));
    auto* name = new ElidedLabel(stat.displayName, nullptr, this);
    setInk(name, AppColors::onSurfaceMuted);
    titles->addWidget(title);
    titles->addWidget(name);
    titleRow->addLayout(titles, 1);
    column->addLayout(titleRow);

    // Without zones the combo box, address field and Assign button are not created; the checks on
    // `m_address` and `m_assign` further down depend on this.
    if (m_zones.isEmpty()) {
        m_notice = new QLabel(s.rptNoZonesConfigured(), this);
        m_notice->setObjectName(QStringLiteral("ap_location_no_zones"));
        m_notice->setWordWrap(true);
        m_notice->setAutoFillBackground(true);
        m_notice->setContentsMargins(12, 10, 12, 10);
        QPalette notice = m_notice->palette();
        notice.setColor(QPalette::Window, AppColors::reportRestartContainer);
        notice.setColor(QPalette::WindowText, AppColors::onWarningContainer);
        m_notice->setPalette(notice);
        column->addWidget(m_notice);
    } else {
        auto* zoneLine = new QHBoxLayout;
        zoneLine->addWidget(iconLabel(QStringLiteral("layers"), AppColors::onSurfaceMuted, 16, this));
        auto* zoneTitle = new QLabel(ar ? QStringLiteral("المنطقة") : QStringLiteral("Zone"), this);
        zoneTitle->setFont(uiFont(12.5, QFont::DemiBold));
        zoneLine->addWidget(zoneTitle);
        zoneLine->addWidget(new QLabel(s.rptZonesDefined(m_zones.size()), this));
        zoneLine->addStretch(1);
        column->addLayout(zoneLine);

        m_zone = new QComboBox(this);
        m_zone->setObjectName(QStringLiteral("ap_location_zone"));
        m_zone->setPlaceholderText(s.rptSelectZone());
        // The "no zone" entry sits at index 0 with an empty string as its data, while each real
        // zone carries its own name. The handler below can therefore read the choice from the
        // data, whatever the visible text says.
        m_zone->addItem(MaterialIcons::icon(QStringLiteral("location_off"), AppColors::onSurfaceSubtle), s.rptNoZone(), QString());
        for (const QString& z : m_zones)
            m_zone->addItem(MaterialIcons::icon(QStringLiteral("location_on"), AppColors::reportLocationSet), z, z);
        // Index -1 shows the placeholder instead of the "no zone" entry. With zones A and B and B
        // selected, `findData` returns 2, because entry 0 comes before them.
        m_zone->setCurrentIndex(m_selected.isEmpty() ? -1 : m_zone->findData(m_selected));
        // `activated` fires only when the user picks an entry, so resetting the index in here does
        // not call the handler again. Picking entry 0 yields an empty string, and the box goes
        // back to its placeholder.
        connect(m_zone, &QComboBox::activated, this, [this](int index) {
            m_selected = index < 0 ? QString() : m_zone->itemData(index).toString();
            if (m_selected.isEmpty())
                m_zone->setCurrentIndex(-1);
        });
        column->addWidget(m_zone);

        auto* detailLine = new QHBoxLayout;
        detailLine->addWidget(iconLabel(QStringLiteral("edit_location"), AppColors::onSurfaceMuted, 16, this));
        auto* detailTitle = new QLabel(s.rptDetailedAddress(), this);
        detailTitle->setFont(uiFont(12.5, QFont::DemiBold));
        detailLine->addWidget(detailTitle);
        detailLine->addWidget(new QLabel(s.rptMax5Words(), this));
        detailLine->addStretch(1);
        column->addLayout(detailLine);

        // Filled before `textChanged` is connected, so the stored address does not trigger a check
        // yet; the call at the end of the constructor makes up for it.
        m_address = new QLineEdit(stat.detailedAddress, this);
        m_address->setObjectName(QStringLiteral("ap_location_address"));
        m_address->setPlaceholderText(s.rptAddressHint());
        column->addWidget(m_address);
        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("ap_location_error"));
        setInk(m_error, AppColors::danger);
        m_error->hide();
        column->addWidget(m_error);
        m_wordCount = new QLabel(this);
        m_wordCount->setObjectName(QStringLiteral("ap_location_words"));
        m_wordCount->setFont(uiFont(11, QFont::Normal));
        column->addWidget(m_wordCount);
        connect(m_address, &QLineEdit::textChanged, this, &ApLocationDialog::validateDetail);
        // Enter in the field goes straight to `assign` without passing through the button, so that
        // method has to check for itself whether assigning is allowed.
        connect(m_address, &QLineEdit::returnPressed, this, &ApLocationDialog::assign);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(ar ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("ap_location_cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    if (!m_zones.isEmpty()) {
        m_assign = new QPushButton(s.rptAssign(), this);
        m_assign->setObjectName(QStringLiteral("ap_location_assign"));
        m_assign->setProperty("variant", QStringLiteral("success"));
        m_assign->setDefault(true);
        // Without permission the button is still shown, but `validateDetail` keeps it disabled;
        // the tooltip gives the reason.
        if (!m_mayAssign)
            m_assign->setToolTip(s.aprNoPermission());
        connect(m_assign, &QPushButton::clicked, this, &ApLocationDialog::assign);
        buttons->addWidget(m_assign);
    }
    column->addLayout(buttons);
    // The first check runs only now because it also sets the state of the Assign button, which did
    // not exist when the address field was built.
    if (m_address)
        validateDetail();
}

// Brings the error line, the word counter and the Assign button into line with the current text.
// It reads the address field unconditionally, so it may only be called when the form was built.
void ApLocationDialog::validateDetail()
{
    const AppStrings s = AppStrings::of(m_locale);
    const int words = ApLocationRules::wordCount(m_address->text());
    const bool tooMany = words > ApLocationRules::kMaxWords;
    m_error->setText(tooMany ? s.rptMax5WordsError() : QString());
    m_error->setVisible(tooMany);
    m_address->setProperty("invalid", tooMany);
    m_wordCount->setText(s.rptWordCount(words));
    // The counter changes colour at a literal 6, separately from `kMaxWords`, so a new limit has
    // to be entered here as well. Five words stay muted, six turn red.
    setInk(m_wordCount, words >= 6 ? AppColors::danger : AppColors::onSurfaceMuted);
    // The button is created after the text signal is connected, hence the null check. Correcting
    // the text never enables it for a user who may not assign.
    if (m_assign)
        m_assign->setEnabled(!tooMany && m_mayAssign);
}

void ApLocationDialog::assign()
{
    // Stops the Enter key from saving when the button is missing or disabled, be it for too many
    // words or for lack of permission.
    if (!m_assign || !m_assign->isEnabled() || !m_mayAssign)
        return;
    // Spaces around the address are dropped, and the word limit is checked once more on exactly
    // the text that is stored.
    const QString detail = m_address->text().trimmed();
    if (ApLocationRules::tooManyWords(detail))
        return;
    // Only zone and address come from the form; the display name is passed on unchanged. An empty
    // `m_selected` is handed over when no zone is chosen.
    m_fleet.updateAlias(m_stat.apKey, m_stat.displayName, m_selected, detail);
    // Called after the update and before the dialog closes, so the callback still runs with the
    // dialog open. Calling an empty `std::function` would throw, hence the check.
    if (m_saved)
        m_saved();
    accept();
}

ApLocationDialog* showApLocationDialog(QWidget* parent, const ModemFleetStat& stat, bool hasRealZone, QStringList zones,
                                       bool mayAssign, ModemFleetService& fleet, LocaleProvider& locale,
                                       std::function<void()> saved)
{
    auto* dialog = new ApLocationDialog(stat, hasRealZone, std::move(zones), mayAssign, fleet, locale, std::move(saved), parent);
    // The dialog deletes itself once closed, by Assign or by Cancel, so the returned pointer is
    // valid only until then; a caller that keeps it longer needs a `QPointer`.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace kiv
