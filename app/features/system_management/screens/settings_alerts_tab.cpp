/*
 * Builds the alerts form in code, fills it from AlertSettingsStore and writes it back through the
 * same store. The constructor creates the widgets without texts, then applyTexts() words them,
 * relayout() arranges them for the current width, and load() fills in the stored values. From
 * there on, user actions change only the fields and a few flags; updatePowerCard() and
 * updateSaveButton() redraw from those flags, so they must run after a flag changes. save() takes
 * a snapshot of the fields and passes it on with two marks telling which secrets the form really
 * knows. load() and save() are coroutines that can outlast the widget, so both check that it still
 * exists before touching members again.
 */
#include "settings_alerts_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/services/power_state_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/services/alert_settings_store.h"
#include "widgets/floating_message.h"
#include "widgets/notice_banner.h"
#include "widgets/password_field.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace kiv {

namespace {

// Lowest tab widths, inclusive, at which each row goes side by side. A tab 700 wide passes 420 and
// 640, so the GSM fields and the threshold groups stand in rows, while the channel boxes and the
// session limit still stack.
constexpr int kGsmWide = 420;
constexpr int kGroupsWide = 640;
constexpr int kPairsWide = 760;
constexpr int kThresholdRow = 960;

// The colour at an opacity, as a style sheet reads it.
QString faded(QColor colour, double opacity)
{
    // The colour came in by value, so the shared palette colour keeps its own alpha. HexArgb puts
    // the alpha first, as Qt style sheets expect: opacity 0.08 gives #14 followed by the six
    // colour digits.
    colour.setAlphaF(float(opacity));
    return colour.name(QColor::HexArgb);
}

// The edit has no parent yet; the layout it is added to later takes it into the widget tree. The
// same holds for the other small makers below.
QLineEdit* lineEdit(const QString& key, const QString& hint)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    edit->setPlaceholderText(hint);
    return edit;
}

// Like lineEdit(), but returns the derived type, because the callers need the eye action and the
// shown state.
PasswordField* secretEdit(const QString& key, const QString& hint)
{
    auto* edit = new PasswordField;
    edit->setObjectName(key);
    edit->setPlaceholderText(hint);
    return edit;
}

// The icon is rendered once into a pixmap of the given size and colour, so a later change of
// either needs a new pixmap.
QLabel* iconOf(const QString& name, const QColor& colour, int size)
{
    auto* label = new QLabel;
    label->setPixmap(MaterialIcons::icon(name, colour).pixmap(size, size));
    return label;
}

// Small muted text under a heading. The notes made here are the ones relayout() hides on a phone.
QLabel* note(const QString& key)
{
    auto* label = new QLabel;
    label->setObjectName(key);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::onDarkMuted.name()));
    return label;
}

// Turns an existing box between a row and a column without moving its widgets to another layout,
// so their text, focus and stretch factors survive.
void setSideBySide(QBoxLayout* layout, bool wide, int gap, int verticalGap)
{
    // Qt mirrors a left-to-right box itself in a right-to-left layout.
    layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // A box layout has one spacing, used along its direction, so it has to change together with
    // the direction.
    layout->setSpacing(wide ? gap : verticalGap);
}

}  // namespace

// The five services are kept as references, so they must outlive the tab.
SettingsAlertsTab::SettingsAlertsTab(LocaleProvider& locale, const RbacProvider& rbac, Preferences& preferences,
                                     SecureStore& secrets, PowerStateService& powerState, QWidget* parent)
    : QWidget(parent),
      m_locale(locale),
      m_rbac(rbac),
      m_preferences(preferences),
      m_secrets(secrets),
      m_powerState(powerState)
{
    setObjectName(QStringLiteral("settings_alerts_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("alerts_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport. With the horizontal bar switched off, nothing
    // can be reached sideways, which is why rows have to turn into columns on a narrow tab.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildContent());
    outer->addWidget(scroll);

    // A language change rewrites the labels in place; the widgets and what the user typed stay.
    connect(&m_locale, &LocaleProvider::changed, this, &SettingsAlertsTab::applyTexts);
    applyTexts();
    relayout(true);
    updatePowerCard();
    updateSaveButton();
    // Comes last because a QCoro task starts running at the call, and its result is written into
    // widgets that must already exist. Until it finishes, the save button stays disabled.
    detach(load());
}

// Creates the whole widget tree and stores the pointers the other methods work on, so it must run
// before any of them. The scroll area takes ownership of the returned widget.
QWidget* SettingsAlertsTab::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("alerts_content"));
    content->setAttribute(Qt::WA_StyledBackground);
    // The background rule names this one widget by its object name, while the QLabel and QLineEdit
    // rules reach all such widgets inside it. Sheets set on single widgets further down add to
    // these or override them.
    content->setStyleSheet(QStringLiteral("#alerts_content { background: %1; } QLabel { color: %2; }"
                                          " QLineEdit { background: %3; color: %2; border: 1px solid %4;"
                                          " border-radius: 8px; padding: 6px 8px; }")
                               .arg(AppColors::darkSurface.name(), AppColors::onDarkSurface.name(),
                                    AppColors::darkSurfaceRaised.name(), AppColors::darkOutline.name()));
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(16);

    m_info = new NoticeBanner;
    m_info->setObjectName(QStringLiteral("alerts_info"));
    m_column->addWidget(m_info);

    // GSM modem.
    QVBoxLayout* body = nullptr;
    // section() returns the title label and the body layout through its last two arguments. The
    // variable body is pointed at a new layout by each later call, so a section's content must be
    // added before the next section is made.
    QFrame* gsm = section(QStringLiteral("alerts_gsm"), QStringLiteral("sim_card"), AppColors::alertGsm, &m_gsmTitle, &body);
    m_comPort = lineEdit(QStringLiteral("alerts_com_port"), QStringLiteral("COM3"));
    m_gsmTo = lineEdit(QStringLiteral("alerts_gsm_to"), QStringLiteral("+9641XXXXXXXX"));
    m_gsmRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_gsmRow->addWidget(field(m_comPort, QStringLiteral("alerts_com_port_label"), &m_comPortLabel), 1);
    m_gsmRow->addWidget(field(m_gsmTo, QStringLiteral("alerts_gsm_to_label"), &m_gsmToLabel), 1);
    body->addLayout(m_gsmRow);
    m_gsmNote = note(QStringLiteral("alerts_gsm_note"));
    body->addWidget(m_gsmNote);
    m_column->addWidget(gsm);

    // Telegram and SMS.
    QFrame* telegram = section(QStringLiteral("alerts_telegram"), QStringLiteral("send"), AppColors::alertTelegram, &m_tgTitle, &body);
    m_tgDesc = note(QStringLiteral("alerts_telegram_desc"));
    body->addWidget(m_tgDesc);
    m_botToken = secretEdit(QStringLiteral("alerts_bot_token"), QStringLiteral("123456789:ABCdefGhIJKlmNoPQRstu-vwxyz"));
    m_chatId = lineEdit(QStringLiteral("alerts_chat_id"), QString());
    body->addWidget(field(m_botToken, QStringLiteral("alerts_bot_token_label"), &m_botTokenLabel));
    body->addWidget(field(m_chatId, QStringLiteral("alerts_chat_id_label"), &m_chatIdLabel));
    // Takes up the spare height, so the fields stay at the top when the neighbouring box is
    // taller.
    body->addStretch();
    QFrame* sms = section(QStringLiteral("alerts_sms"), QStringLiteral("sms"), AppColors::alertSms, &m_smsTitle, &body);
    m_accountSid = lineEdit(QStringLiteral("alerts_account_sid"), QStringLiteral("ACxxxxxxxx"));
    m_authToken = secretEdit(QStringLiteral("alerts_auth_token"), QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"));
    m_fromNumber = lineEdit(QStringLiteral("alerts_from_number"), QStringLiteral("+1XXXXXXXXXX"));
    m_toNumber = lineEdit(QStringLiteral("alerts_to_number"), QStringLiteral("+9641XXXXXXXX"));
    auto* smsRow1 = new QHBoxLayout;
    smsRow1->setSpacing(12);
    smsRow1->addWidget(field(m_accountSid, QStringLiteral("alerts_account_sid_label"), &m_sidLabel), 1);
    smsRow1->addWidget(field(m_authToken, QStringLiteral("alerts_auth_token_label"), &m_authLabel), 1);
    auto* smsRow2 = new QHBoxLayout;
    smsRow2->setSpacing(12);
    smsRow2->addWidget(field(m_fromNumber, QStringLiteral("alerts_from_number_label"), &m_fromLabel), 1);
    smsRow2->addWidget(field(m_toNumber, QStringLiteral("alerts_to_number_label"), &m_toLabel), 1);
    body->addLayout(smsRow1);
    body->addLayout(smsRow2);
    body->addStretch();
    m_channelsRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_channelsRow->addWidget(telegram, 1);
    m_channelsRow->addWidget(sms, 1);
    m_column->addLayout(m_channelsRow);

    // The reveal flag is one for both secrets; only the owner has the eye.
    const bool owner = m_rbac.isOwner();
    // The role is read once, while the tab is being built; a later change of role does not alter
    // the eyes of an open tab. Toggling either field goes through setRevealed(), which brings the
    // other one into line.
    for (PasswordField* secret : {m_botToken, m_authToken}) {
        secret->eyeAction()->setVisible(owner);
        connect(secret, &PasswordField::shownToggled, this, &SettingsAlertsTab::setRevealed);
    }
    // textEdited fires for typing but not for setText(), so filling the form from the store does
    // not count as an edit. The bot token and the chat ID share one flag because save() passes
    // them on as one group.
    connect(m_botToken, &QLineEdit::textEdited, this, [this] { m_telegramEdited = true; });
    connect(m_chatId, &QLineEdit::textEdited, this, [this] { m_telegramEdited = true; });
    connect(m_authToken, &QLineEdit::textEdited, this, [this] { m_smsTokenEdited = true; });

    // Thresholds.
    QFrame* thresholds = section(QStringLiteral("alerts_thresholds"), QStringLiteral("tune"), AppColors::alertThresholds, &m_thrTitle, &body);
    m_maxSessions = lineEdit(QStringLiteral("alerts_max_sessions"), QStringLiteral("200"));
    m_cpuWarn = lineEdit(QStringLiteral("alerts_cpu_warn"), QStringLiteral("1\u2013100"));
    m_cpuCrit = lineEdit(QStringLiteral("alerts_cpu_crit"), QStringLiteral("1\u2013100"));
    m_ramWarn = lineEdit(QStringLiteral("alerts_ram_warn"), QStringLiteral("1\u2013100"));
    m_ramCrit = lineEdit(QStringLiteral("alerts_ram_crit"), QStringLiteral("1\u2013100"));
    m_disk = lineEdit(QStringLiteral("alerts_disk"), QStringLiteral("1\u2013100"));
    auto* group = new QFrame;
    group->setObjectName(QStringLiteral("alerts_sys_thresholds"));
    // Also limited by object name, so the border and tint do not spread to the frames and labels
    // inside.
    group->setStyleSheet(QStringLiteral("#alerts_sys_thresholds { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(faded(AppColors::alertThresholds, 0.08), faded(AppColors::alertThresholds, 0.3)));
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(14, 12, 14, 12);
    groupColumn->setSpacing(8);
    m_sysThrTitle = new QLabel;
    m_sysThrTitle->setObjectName(QStringLiteral("alerts_sys_thr_title"));
    m_sysThrTitle->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::alertThresholds.name()));
    m_sysThrTitle->setWordWrap(true);
    m_sysThrNote = note(QStringLiteral("alerts_sys_thr_note"));
    groupColumn->addWidget(m_sysThrTitle);
    groupColumn->addWidget(m_sysThrNote);
    m_groupsRow = new QBoxLayout(QBoxLayout::LeftToRight);
    // The group titles CPU, RAM and Disk are fixed text, so applyTexts() has no entry for them;
    // the field labels inside are translated and are therefore handed back through pointers.
    m_groupsRow->addWidget(thresholdGroup(QStringLiteral("alerts_group_cpu"), QStringLiteral("memory"), AppColors::thresholdCpu, QStringLiteral("CPU"),
                                          {thresholdField(m_cpuWarn, QStringLiteral("alerts_cpu_warn_label"), AppColors::warning, &m_cpuWarnLabel),
                                           thresholdField(m_cpuCrit, QStringLiteral("alerts_cpu_crit_label"), AppColors::dangerBright, &m_cpuCritLabel)}),
                           1);
    m_groupsRow->addWidget(thresholdGroup(QStringLiteral("alerts_group_ram"), QStringLiteral("storage"), AppColors::thresholdRam, QStringLiteral("RAM"),
                                          {thresholdField(m_ramWarn, QStringLiteral("alerts_ram_warn_label"), AppColors::warning, &m_ramWarnLabel),
                                           thresholdField(m_ramCrit, QStringLiteral("alerts_ram_crit_label"), AppColors::dangerBright, &m_ramCritLabel)}),
                           1);
    m_groupsRow->addWidget(thresholdGroup(QStringLiteral("alerts_group_disk"), QStringLiteral("album"), AppColors::thresholdDisk, QStringLiteral("Disk"),
                                          {thresholdField(m_disk, QStringLiteral("alerts_disk_label"), AppColors::thresholdDisk, &m_diskLabel)}),
                           1);
    groupColumn->addLayout(m_groupsRow);
    // In a row, the session limit and the thresholds box share the width 2 to 5: 840 free pixels
    // become 240 and 600. AlignTop keeps the session field at its natural height beside the taller
    // box.
    m_thresholdBlock = new QBoxLayout(QBoxLayout::LeftToRight);
    m_thresholdBlock->addWidget(field(m_maxSessions, QStringLiteral("alerts_max_sessions_label"), &m_maxSessionsLabel), 2, Qt::AlignTop);
    m_thresholdBlock->addWidget(group, 5);
    body->addLayout(m_thresholdBlock);
    m_column->addWidget(thresholds);

    // Mains power loss.
    m_acCard = new QFrame;
    m_acCard->setObjectName(QStringLiteral("alerts_ac_card"));
    auto* acColumn = new QVBoxLayout(m_acCard);
    acColumn->setContentsMargins(16, 14, 16, 14);
    acColumn->setSpacing(8);
    auto* acHeader = new QHBoxLayout;
    acHeader->addWidget(iconOf(QStringLiteral("power_off"), AppColors::alertPower, 20));
    m_acTitle = new QLabel;
    m_acTitle->setObjectName(QStringLiteral("alerts_ac_title"));
    m_acTitle->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::alertPower.name()));
    m_acTitle->setWordWrap(true);
    acHeader->addWidget(m_acTitle, 1);
    // Shown only while the power service runs, which updatePowerCard() asks the service itself.
    m_activeBadge = new QLabel;
    m_activeBadge->setObjectName(QStringLiteral("alerts_ac_active"));
    m_activeBadge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 2px 8px; font-size: 11px; font-weight: 700;")
                                     .arg(AppColors::successBright.name(), AppColors::onAccent.name()));
    acHeader->addWidget(m_activeBadge);
    acColumn->addLayout(acHeader);
    m_acDesc = note(QStringLiteral("alerts_ac_desc"));
    acColumn->addWidget(m_acDesc);
    auto* switchRow = new QPushButton;  // a tap anywhere on the row turns the flag over
    switchRow->setObjectName(QStringLiteral("alerts_ac_row"));
    switchRow->setFlat(true);
    // Keeps the row out of the keyboard order, so the switch inside it is the one focus stop for
    // this setting.
    switchRow->setFocusPolicy(Qt::NoFocus);
    switchRow->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"));
    auto* rowLayout = new QHBoxLayout(switchRow);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    auto* rowTexts = new QVBoxLayout;
    m_acSwitchLabel = new QLabel;
    m_acSwitchLabel->setObjectName(QStringLiteral("alerts_ac_switch_label"));
    m_acSwitchLabel->setWordWrap(true);
    m_acState = new QLabel;
    m_acState->setObjectName(QStringLiteral("alerts_ac_state"));
    m_acState->setWordWrap(true);
    m_acState->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::onDarkMuted.name()));
    rowTexts->addWidget(m_acSwitchLabel);
    rowTexts->addWidget(m_acState);
    rowLayout->addLayout(rowTexts, 1);
    m_acSwitch = new QCheckBox;
    m_acSwitch->setObjectName(QStringLiteral("alerts_ac_switch"));
    // A switch: a grey track, red while on.
    m_acSwitch->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 38px; height: 20px; border-radius: 10px;"
                                             " border: 1px solid %1; background: %2; }"
                                             " QCheckBox::indicator:checked { background: %3; border-color: %3; }")
                                  .arg(AppColors::onDarkMuted.name(), AppColors::darkTrack.name(), AppColors::alertPower.name()));
    rowLayout->addWidget(m_acSwitch);
    // A QPushButton takes its size hint from its own text and icon and ignores a layout placed
    // inside it. This one has neither, so without a minimum height the two labels would be
    // squeezed.
    switchRow->setMinimumHeight(56);
    acColumn->addWidget(switchRow);
    acColumn->addStretch();
    // The row inverts the current flag, while the switch passes its new state. A click that the
    // switch takes does not go on to the row, so the flag turns over once per click. Both use
    // clicked, which setChecked() does not emit, so redrawing the card cannot call back into
    // setAcLoss().
    connect(switchRow, &QPushButton::clicked, this, [this] { setAcLoss(!m_acLoss); });
    connect(m_acSwitch, &QCheckBox::clicked, this, [this](bool on) { setAcLoss(on); });

    // Cooldown.
    QLabel* coolTitle = nullptr;
    QFrame* cooldown = section(QStringLiteral("alerts_cooldown"), QStringLiteral("timer"), AppColors::alertCooldown, &coolTitle, &body);
    m_coolTitle = coolTitle;
    m_coolDesc = note(QStringLiteral("alerts_cool_desc"));
    body->addWidget(m_coolDesc);
    m_cooldown = lineEdit(QStringLiteral("alerts_cooldown_minutes"), QStringLiteral("30"));
    // Asks an on-screen keyboard for its digit layout.
    m_cooldown->setInputMethodHints(Qt::ImhDigitsOnly);
    m_cooldown->addAction(MaterialIcons::icon(QStringLiteral("hourglass_empty"), AppColors::alertCooldown), QLineEdit::LeadingPosition);
    auto* coolRow = new QHBoxLayout;
    coolRow->addWidget(field(m_cooldown, QStringLiteral("alerts_cooldown_label"), &m_cooldownLabel), 1);
    m_minUnit = new QLabel;
    m_minUnit->setObjectName(QStringLiteral("alerts_cooldown_unit"));
    // Aligned to the bottom, so the unit stands beside the edit and not beside the label above it.
    coolRow->addWidget(m_minUnit, 0, Qt::AlignBottom);
    body->addLayout(coolRow);
    body->addStretch();
    m_bottomRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_bottomRow->addWidget(m_acCard, 1);
    m_bottomRow->addWidget(cooldown, 1);
    m_column->addLayout(m_bottomRow);

    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("alerts_save"));
    m_save->setMinimumHeight(44);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; font-weight: 700; }"
                                         " QPushButton:disabled { background: %3; }")
                              .arg(AppColors::warning.name(), AppColors::onSurface.name(), AppColors::warningDisabled.name()));
    // A click starts the coroutine and returns at once; save() itself turns away a second start
    // while one is running.
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save()); });
    m_column->addWidget(m_save);
    m_column->addStretch();

    // Reading order: the fields top to bottom, the save button last.
    const std::vector<QWidget*> order{m_comPort, m_gsmTo, m_botToken, m_chatId, m_accountSid, m_authToken,
                                      m_fromNumber, m_toNumber, m_maxSessions, m_cpuWarn, m_cpuCrit, m_ramWarn,
                                      m_ramCrit, m_disk, m_acSwitch, m_cooldown, m_save};
    // Each call links one neighbour to the next, so the chain must be set from front to back. It
    // is done here because setTabOrder() needs both widgets in the same window, and by now the
    // layouts have put all of them under the content widget. A new field belongs in this list and
    // in the one below.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Return in a field presses the save button. click() does nothing on a disabled button, so
    // Return has no effect before the load is done or during a save. The casts give the braced
    // list one element type, which the loop needs.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(m_comPort), m_gsmTo, static_cast<QLineEdit*>(m_botToken), m_chatId,
                            m_accountSid, static_cast<QLineEdit*>(m_authToken), m_fromNumber, m_toNumber, m_maxSessions,
                            m_cpuWarn, m_cpuCrit, m_ramWarn, m_ramCrit, m_disk, m_cooldown})
        connect(edit, &QLineEdit::returnPressed, m_save, &QPushButton::click);
    return content;
}

// Puts a label above an edit and hands the label back through the pointer, because its text is set
// only in applyTexts(). The buddy link ties the label to its edit for shortcuts and accessibility.
QWidget* SettingsAlertsTab::field(QLineEdit* edit, const QString& key, QLabel** label)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    *label = new QLabel;
    (*label)->setObjectName(key);
    (*label)->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::onDarkMuted.name()));
    (*label)->setWordWrap(true);
    (*label)->setBuddy(edit);
    column->addWidget(*label);
    column->addWidget(edit);
    return box;
}

// A titled box with a tinted border. The key serves as object name and as the selector in the
// box's own style sheet, so it must be a plain identifier, and each box needs a different one. The
// body handed back is the frame's own column with the header already in it, so whatever the caller
// adds lands below the title.
QFrame* SettingsAlertsTab::section(const QString& key, const QString& icon, const QColor& accent, QLabel** title, QVBoxLayout** body)
{
    auto* frame = new QFrame;
    frame->setObjectName(key);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(key, AppColors::darkSurfaceRaised.name(), faded(accent, 0.3)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconOf(icon, accent, 20));
    *title = new QLabel;
    (*title)->setObjectName(key + QStringLiteral("_title"));
    (*title)->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 15px;").arg(accent.name()));
    (*title)->setWordWrap(true);
    header->addWidget(*title, 1);
    column->addLayout(header);
    *body = column;
    return frame;
}

// A percentage field with its label in the level's colour. As in field(), the label is returned
// for applyTexts() to fill.
QWidget* SettingsAlertsTab::thresholdField(QLineEdit* edit, const QString& key, const QColor& colour, QLabel** label)
{
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // Sets only the focus border; the normal look still comes from the sheet on the content
    // widget, since Qt merges the sheets of a widget and its ancestors.
    edit->setStyleSheet(QStringLiteral("QLineEdit:focus { border: 1px solid %1; }").arg(colour.name()));
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    *label = new QLabel;
    (*label)->setObjectName(key);
    (*label)->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(colour.name()));
    (*label)->setWordWrap(true);
    (*label)->setBuddy(edit);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(edit, 1);
    row->addWidget(new QLabel(QStringLiteral("%")));
    column->addWidget(*label);
    column->addLayout(row);
    return box;
}

// A small heading with the given fields beside each other in equal shares. The fields keep sharing
// one row at every width; only the groups themselves are restacked by relayout().
QWidget* SettingsAlertsTab::thresholdGroup(const QString& key, const QString& icon, const QColor& colour, const QString& title,
                                           std::vector<QWidget*> fields)
{
    auto* box = new QWidget;
    box->setObjectName(key);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(iconOf(icon, colour, 16));
    auto* name = new QLabel(title);
    name->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(colour.name()));
    header->addWidget(name, 1);
    column->addLayout(header);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (QWidget* f : fields)
        row->addWidget(f, 1);
    column->addLayout(row);
    return box;
}

// Sets every translated text again from the current locale. It writes labels and hints but no
// field values, so unsaved input survives a language change. A new translated label must be added
// here, or it stays empty.
void SettingsAlertsTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_info->setNotice(AppColors::warning, QStringLiteral("info"), s.cfgAInfo());
    m_gsmTitle->setText(s.cfgAGsmTitle());
    m_comPortLabel->setText(s.cfgAComPort());
    m_gsmToLabel->setText(s.cfgARecipient());
    m_gsmNote->setText(s.cfgAGsmNote());
    m_tgTitle->setText(s.cfgATgTitle());
    m_tgDesc->setText(s.cfgATgDesc());
    m_botTokenLabel->setText(s.cfgABotToken());
    m_chatIdLabel->setText(s.cfgAChatId());
    // This hint is translated, unlike the sample values of the other fields, so the edit was
    // created with an empty one.
    m_chatId->setPlaceholderText(s.cfgAChatHint());
    m_smsTitle->setText(s.cfgATwTitle());
    m_sidLabel->setText(s.cfgATwSid());
    m_authLabel->setText(s.cfgATwToken());
    m_fromLabel->setText(s.cfgATwFrom());
    m_toLabel->setText(s.cfgATwTo());
    m_thrTitle->setText(s.cfgAThrTitle());
    m_maxSessionsLabel->setText(s.cfgAMaxSessions());
    m_sysThrTitle->setText(s.cfgASysThr());
    m_sysThrNote->setText(s.cfgASysThrNote());
    m_cpuWarnLabel->setText(s.cfgAWarn());
    m_cpuCritLabel->setText(s.cfgACrit());
    m_ramWarnLabel->setText(s.cfgAWarn());
    m_ramCritLabel->setText(s.cfgACrit());
    m_diskLabel->setText(s.cfgADiskLimit());
    m_acTitle->setText(s.cfgAAcTitle());
    m_activeBadge->setText(s.cfgAActive());
    m_acDesc->setText(s.cfgAAcDesc());
    m_acSwitchLabel->setText(s.cfgAAcSwitch());
    m_coolTitle->setText(s.cfgACoolTitle());
    m_coolDesc->setText(s.cfgACoolDesc());
    m_cooldownLabel->setText(s.cfgACoolLabel());
    m_minUnit->setText(s.cfgAMin());
    // The texts of these two parts depend on flags as well as on the language, so their own
    // methods write them.
    updatePowerCard();
    updateSaveButton();
}

void SettingsAlertsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The phone class comes from viewSize() and not from the tab's own width, so it is checked again
// whenever the tab appears, even if no resize came with it.
void SettingsAlertsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

// Works out the layout class for the current size and applies it only when it differs from the
// last one. At width 800 the GSM fields, the threshold groups and the paired boxes stand side by
// side, but the session limit stays above the thresholds box, as 800 is below 960.
void SettingsAlertsTab::relayout(bool force)
{
    const int w = width();
    LayoutClass next;
    next.phone = AndroidUi::isPhone(viewSize(this));
    next.gsmWide = w >= kGsmWide;
    next.pairsWide = w >= kPairsWide;
    next.thresholdRow = w >= kThresholdRow;
    next.groupsWide = w >= kGroupsWide;
    // Resize events come in quick succession, and most cross no limit; leaving here spares the
    // layouts needless work. force skips the comparison.
    if (!force && m_classSet && next == m_class)
        return;
    m_class = next;
    m_classSet = true;
    const int margin = next.phone ? 12 : 20;
    m_column->setContentsMargins(margin, margin, margin, margin);
    setSideBySide(m_gsmRow, next.gsmWide, 12, 12);
    setSideBySide(m_channelsRow, next.pairsWide, 16, 16);
    setSideBySide(m_bottomRow, next.pairsWide, 16, 16);
    setSideBySide(m_thresholdBlock, next.thresholdRow, 16, 12);
    setSideBySide(m_groupsRow, next.groupsWide, 14, 10);
    // A phone has little height to spare, so the explanatory notes go and the fields remain.
    for (QLabel* hidden : {m_gsmNote, m_tgDesc, m_sysThrNote, m_acDesc, m_coolDesc})
        hidden->setVisible(!next.phone);
}

// Gives both secret fields the same shown state, whichever of them was toggled.
void SettingsAlertsTab::setRevealed(bool shown)
{
    for (PasswordField* secret : {m_botToken, m_authToken})
        if (secret->isShown() != shown) {
            // The toggled field already has the new state and is skipped. For the other, signals
            // are held back during setShown(), so it does not report a toggle of its own and enter
            // this method again.
            const QSignalBlocker quiet(secret);
            secret->setShown(shown);
        }
}

// The watcher is switched before the card is redrawn, because the card's badge reads whether the
// service is running.
void SettingsAlertsTab::setAcLoss(bool on)
{
    m_acLoss = on;
    syncPowerWatcher();
    updatePowerCard();
}

// Makes the service follow m_acLoss. It does not look at the present state: with the flag on,
// load() calls start() and each later save() calls it again, so start() and stop() must both
// accept repeated calls.
void SettingsAlertsTab::syncPowerWatcher()
{
    if (m_acLoss)
        m_powerState.start();
    else
        m_powerState.stop();
}

// Redraws the card from two sources: the switch, the state text and the border follow the flag
// m_acLoss, while the badge follows the service. Whoever changes either must call this afterwards.
void SettingsAlertsTab::updatePowerCard()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_acSwitch->setChecked(m_acLoss);
    m_acState->setText(m_acLoss ? s.cfgAAcOn() : s.cfgAAcOff());
    m_activeBadge->setVisible(m_powerState.isRunning());
    m_acCard->setStyleSheet(QStringLiteral("#alerts_ac_card { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(AppColors::darkSurfaceRaised.name(),
                                     faded(m_acLoss ? AppColors::alertPower : AppColors::neutral, 0.35)));
}

void SettingsAlertsTab::updateSaveButton()
{
    const AppStrings s = AppStrings::of(m_locale);
    // Enabled only between a finished load and the next save. Before the load the fields do not
    // yet show what is stored, and saving them would overwrite it.
    m_save->setEnabled(m_loaded && !m_saving);
    m_save->setText(m_saving ? s.cfgHSaving() : s.cfgASaveAlerts());
    m_save->setIcon(MaterialIcons::icon(m_saving ? QStringLiteral("hourglass_top") : QStringLiteral("save"), AppColors::onSurface));
}

// Uses setText(), which leaves the edited flags alone. The power-loss flag is not a text field, so
// load() sets it separately.
void SettingsAlertsTab::fillFields(const AlertSettingsForm& f)
{
    m_comPort->setText(f.comPort);
    m_gsmTo->setText(f.gsmToNumber);
    m_botToken->setText(f.botToken);
    m_chatId->setText(f.chatId);
    m_accountSid->setText(f.accountSid);
    m_authToken->setText(f.authToken);
    m_fromNumber->setText(f.fromNumber);
    m_toNumber->setText(f.toNumber);
    m_maxSessions->setText(f.maxSessions);
    m_cpuWarn->setText(f.cpuWarn);
    m_cpuCrit->setText(f.cpuCrit);
    m_ramWarn->setText(f.ramWarn);
    m_ramCrit->setText(f.ramCrit);
    m_disk->setText(f.disk);
    m_cooldown->setText(f.cooldown);
}

// Copies the texts as typed, without trimming or parsing. The counterpart of fillFields(): a
// setting added to one must be added to the other, or it is shown but not saved, or the reverse.
AlertSettingsForm SettingsAlertsTab::formOfFields() const
{
    AlertSettingsForm f;
    f.comPort = m_comPort->text();
    f.gsmToNumber = m_gsmTo->text();
    f.botToken = m_botToken->text();
    f.chatId = m_chatId->text();
    f.accountSid = m_accountSid->text();
    f.authToken = m_authToken->text();
    f.fromNumber = m_fromNumber->text();
    f.toNumber = m_toNumber->text();
    f.maxSessions = m_maxSessions->text();
    f.cpuWarn = m_cpuWarn->text();
    f.cpuCrit = m_cpuCrit->text();
    f.ramWarn = m_ramWarn->text();
    f.ramCrit = m_ramCrit->text();
    f.disk = m_disk->text();
    f.cooldown = m_cooldown->text();
    // Taken from the flag and not from the check box, since the flag is what the rest of the class
    // works from.
    f.acLossEnabled = m_acLoss;
    return f;
}

QCoro::Task<void> SettingsAlertsTab::load()
{
    // The tab can be closed while the store is being read. The QPointer then becomes null, and the
    // check after the wait leaves before any member is used.
    QPointer<SettingsAlertsTab> self(this);
    AlertSettingsStore store(m_preferences, m_secrets);
    const AlertSettingsLoad loaded = co_await store.load();
    if (!self)
        co_return;
    fillFields(loaded.form);
    // Remember whether each secret could be read. An empty field alone does not tell an unset
    // secret from an unread one, and save() needs the difference.
    m_telegramRead = loaded.telegramRead;
    m_smsTokenRead = loaded.smsTokenRead;
    m_acLoss = loaded.form.acLossEnabled;
    syncPowerWatcher();
    // Set before the redraws below, since updateSaveButton() reads it to enable the button.
    m_loaded = true;
    updatePowerCard();
    updateSaveButton();
}

QCoro::Task<void> SettingsAlertsTab::save()
{
    // Covers starts that do not come through the enabled button, and keeps two saves from
    // overlapping.
    if (!m_loaded || m_saving)
        co_return;
    QPointer<SettingsAlertsTab> self(this);
    // Set before the first wait, so a second call made while this one is suspended already sees
    // it.
    m_saving = true;
    updateSaveButton();
    const AppStrings s = AppStrings::of(m_locale);
    // A group counts as known if it was read from the store or the user typed into it. With an
    // unread SMS token and no typing, the result is false or false, so the store is told false and
    // the blank field is not presented as a real value; one typed character makes it true.
    const AlertSettingsStore::Secrets secrets{m_telegramRead || m_telegramEdited, m_smsTokenRead || m_smsTokenEdited};
    // Two separate outcomes: secretFailure is a problem with the secrets that the store returns,
    // failure is the text of an exception that ended the save.
    std::optional<QString> secretFailure;
    std::optional<QString> failure;
    try {
        AlertSettingsStore store(m_preferences, m_secrets);
        // The form is read when the call is made, before the wait. Whatever the user types while
        // the save runs is not part of it.
        secretFailure = co_await store.save(formOfFields(), secrets);
    } catch (const std::exception& e) {
        // Only kept here; the message is shown further down, after the saving flag and the button
        // have been reset.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Runs after a failed save too: the watcher follows the switch as it stands now, whether or
    // not the flag reached the store.
    syncPowerWatcher();
    // The read flags only ever go from false to true. A secret typed over an unread one counts as
    // read once it is saved without a secret failure; a group that was left out stays unread, and
    // so does an unread one whose save failed.
    if (!failure) {
        // What was written is now what the store holds.
        m_telegramRead = m_telegramRead || (secrets.telegram && !secretFailure);
        m_smsTokenRead = m_smsTokenRead || (secrets.smsToken && !secretFailure);
    }
    // Cleared on both the success and the failure path, so the button becomes usable again and the
    // user can retry.
    m_saving = false;
    updatePowerCard();
    updateSaveButton();
    // One message per save, the most serious first: an exception hides a secret failure, and
    // success is reported only when neither occurred.
    if (failure)
        FloatingMessages::show({*failure, Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
    else if (secretFailure)
        FloatingMessages::show({s.cfgASecretsNotSaved(*secretFailure), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
    else
        FloatingMessages::show({s.cfgASaved(), Toast::successColor(), Toast::kDuration, QStringLiteral("check_circle")});
}

}  // namespace kiv
