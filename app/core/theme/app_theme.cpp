#include "app_theme.h"

#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"

#include <QDirIterator>
#include <QFontDatabase>

namespace kiv {

namespace {
QString g_iconFamily = QStringLiteral("Material Symbols Outlined");

int addFont(const QString& file)
{
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0)
        logLine(QStringLiteral("AppTheme"), QStringLiteral("font not loaded: %1").arg(file));
    return id;
}
}  // namespace

void AppTheme::registerFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QDirIterator it(QStringLiteral(":/fonts/tajawal"), {QStringLiteral("*.woff")}, QDir::Files);
    while (it.hasNext())
        addFont(it.next());
    const int icons = addFont(QStringLiteral(":/fonts/material-symbols/material-symbols-outlined.woff2"));
    if (icons >= 0 && !QFontDatabase::applicationFontFamilies(icons).isEmpty())
        g_iconFamily = QFontDatabase::applicationFontFamilies(icons).constFirst();
}

QString AppTheme::iconFamily() { return g_iconFamily; }

QPalette AppTheme::palette()
{
    using namespace AppColors;
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, textStrong);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, background);
    p.setColor(QPalette::Text, textStrong);
    p.setColor(QPalette::PlaceholderText, textMuted);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, textStrong);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::ToolTipBase, textStrong);
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::Mid, border);
    p.setColor(QPalette::Disabled, QPalette::Text, textMuted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, textMuted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, textMuted);
    return p;
}

QFont AppTheme::font(bool arabic)
{
    QFont f;
    f.setFamilies({arabic ? kArabicFamily : kLatinFamily, kArabicFallback});
    f.setPixelSize(14);
    return f;
}

// Sizes are logical pixels. No rule names a font family: the family is the application font,
// which the language switch replaces.
QString AppTheme::styleSheet()
{
    return QStringLiteral(R"(
QWidget[role="page"] { background: #F8FAFC; }
QWidget[role="darkPage"] { background: #0F172A; }

QLabel[role="headlineLarge"] { font-size: 32px; font-weight: 800; color: #0F172A; }
QLabel[role="headlineMedium"] { font-size: 24px; font-weight: 700; color: #0F172A; }
QLabel[role="headlineSmall"] { font-size: 20px; font-weight: 600; color: #0F172A; }
QLabel[role="titleLarge"] { font-size: 18px; font-weight: 600; color: #0F172A; }
QLabel[role="titleMedium"] { font-size: 16px; font-weight: 500; color: #0F172A; }
QLabel[role="bodyLarge"] { font-size: 16px; color: #0F172A; }
QLabel[role="titleSmall"] { font-size: 14px; font-weight: 600; color: #64748B; }
QLabel[role="bodyMedium"] { font-size: 14px; color: #64748B; }
QLabel[role="labelMedium"] { font-size: 12px; font-weight: 500; color: #64748B; }

QLabel[role="noticeTitle"] { font-size: 28px; font-weight: 700; color: #FFFFFF; }
QLabel[role="noticeBody"] { font-size: 15px; color: #9E9E9E; }
QLabel[role="emptyMessage"] { color: #64748B; padding: 32px; }
QLabel[role="standInTitle"] { font-size: 20px; font-weight: 600; color: #0F172A; }
QLabel[role="standInRoute"] { font-size: 14px; color: #64748B; }

QFrame[role="card"] { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 16px; }
QFrame[role="divider"] { background: #E2E8F0; border: none; max-height: 1px; min-height: 1px; }

/* text-align: an explicit centre keeps a button's text beside its icon right to left too
   (without one the style draws it at the far side). */
QPushButton { background: #3B82F6; color: #FFFFFF; border: none; border-radius: 12px;
              padding: 16px 24px; font-size: 14px; font-weight: 600; text-align: center; }
QPushButton:hover { background: #2563EB; }
QPushButton:disabled { background: #CBD5E1; color: #64748B; }
QPushButton[variant="accent"] { background: #448AFF; }
QPushButton[variant="outlined"] { background: transparent; color: #3B82F6; border: 1px solid #CBD5E1; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox {
    background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 12px; padding: 16px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus {
    border: 2px solid #3B82F6; padding: 15px; }

QTableView { background: #FFFFFF; border: none; gridline-color: #E2E8F0;
             selection-background-color: #F1F5F9; selection-color: #0F172A;
             alternate-background-color: #F8FAFC; font-size: 14px; font-weight: 500; color: #0F172A; }
QHeaderView::section { background: #F8FAFC; color: #64748B; border: none; border-bottom: 1px solid #E2E8F0;
                       padding: 0 12px; font-size: 12px; font-weight: 600; }
QTableView[role="premiumTable"] QHeaderView::section { background: #0F172A; color: #FFFFFF; font-size: 13px;
                                                       font-weight: 700; }
QTableView[role="premiumTable"][compact="true"] QHeaderView::section { font-size: 12px; padding: 0 8px; }

QFrame[role="adminSectionCard"] { background: #1E293B; border: 1px solid #334155; border-radius: 16px; }
QFrame[role="adminDivider"] { background: #334155; border: none; max-height: 1px; min-height: 1px; }
QLabel[role="adminSectionTitle"] { font-size: 16px; font-weight: 700; }
QLabel[role="adminLabel"] { color: #94A3B8; font-size: 12px; font-weight: 600; }
QLabel[role="adminValue"] { background: #0F172A; border: 1px solid #334155; border-radius: 8px;
                            padding: 8px 12px; min-width: 76px; font-size: 13px; font-weight: 700; color: #FFFFFF; }
QLabel[role="adminValue"][off="true"] { color: #94A3B8; }
QLabel[role="adminValue"][off="false"] { border-color: rgba(245, 158, 11, 128); }
QSlider[role="adminSlider"]::groove:horizontal { height: 6px; border-radius: 3px; background: #475569; }
QSlider[role="adminSlider"]::sub-page:horizontal { height: 6px; border-radius: 3px; background: #F59E0B; }
QSlider[role="adminSlider"]::add-page:horizontal { height: 6px; border-radius: 3px; background: #475569; }
QSlider[role="adminSlider"][rtl="true"]::sub-page:horizontal { background: #475569; }
QSlider[role="adminSlider"][rtl="true"]::add-page:horizontal { background: #F59E0B; }
QSlider[role="adminSlider"]::handle:horizontal { background: #FFFFFF; width: 18px; height: 18px;
                                                 margin: -6px 0; border-radius: 9px; }

QComboBox[role="filter"] { background: #FFFFFF; border: 1px solid #D1D5DB; border-radius: 8px;
                           padding: 4px 10px; font-size: 12px; color: #1E293B; }
QComboBox[role="filter"][active="true"] { border-color: #6366F1; }
QComboBox[role="filter"]::drop-down { border: none; width: 20px; }
QComboBox[role="filter"]::down-arrow { image: none; }
QComboBox[role="filter"] QAbstractItemView { background: #FFFFFF; color: #1E293B; font-size: 12px; }

QLabel[role="offlineText"] { color: #FFFFFF; font-size: 12px; font-weight: 600; }
QWidget[role="offlineStrip"] { background: #F59E0B; }
QWidget[role="previewToolbar"] { background: #0F172A; }
QGraphicsView[role="previewStage"] { background: #1E293B; border: none; }
QToolButton[role="previewTool"] { color: #E2E8F0; font-size: 12px; font-weight: 600; border: none;
  border-radius: 6px; padding: 4px 6px; }
QToolButton[role="previewTool"]:hover, QPushButton[role="previewDevice"]:hover { background: #1E293B; }
QPushButton[role="previewDevice"] { background: transparent; border: none; border-radius: 6px; padding: 0;
  min-height: 32px; }
QLabel[role="previewText"] { color: #E2E8F0; font-size: 13px; font-weight: 600; }
QLabel[role="toastText"] { color: #FFFFFF; font-size: 13px; font-weight: 600; }
QPushButton[variant="toastAction"] { background: transparent; color: #FFFFFF; border: 1px solid #FFFFFF;
  border-radius: 6px; padding: 4px 12px; font-weight: 700; }
QPushButton[variant="toastAction"]:hover { background: rgba(255, 255, 255, 40); }
QFrame[role="pushBar"] { background: #FFFFFF; border-bottom: 1px solid #E2E8F0; }
QLabel[role="pushText"] { color: #0F172A; font-size: 12px; font-weight: 600; }
QLabel[role="pushText"][state="partial"] { color: #B45309; }
QLabel[role="pushText"][state="done"] { color: #047857; }
QProgressBar[role="pushProgress"] { border: none; border-radius: 3px; background: #E2E8F0; max-height: 6px; }
QProgressBar[role="pushProgress"]::chunk { border-radius: 3px; background: #3B82F6; }
QProgressBar[role="pushProgress"][state="partial"]::chunk { background: #D97706; }
QProgressBar[role="pushProgress"][state="done"]::chunk { background: #059669; }
QProgressBar[role="spinner"] { border: none; background: transparent; }

QDialog[role="approvals"] { background: #FFFFFF; }
QFrame[role="approvalTile"] { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 12px; }
QLabel[role="approvalTitle"] { font-size: 15px; font-weight: 700; color: #0F172A; }
QLabel[role="approvalTarget"] { font-size: 12px; font-weight: 600; color: #334155; }
QLabel[role="approvalTarget"][unreadable="true"] { color: #DC2626; }
QLabel[role="approvalApproved"] { font-size: 12px; font-weight: 700; color: #059669; }
QLabel[role="approvalRejected"] { font-size: 12px; font-weight: 700; color: #DC2626; }

QLabel[role="designerHeading"] { color: #800020; }
QLabel[role="designerSwitchLabel"] { font-size: 11px; color: #0F172A; }
QLabel[role="designerFieldLabel"], QLabel[role="designerSliderLabel"] { font-size: 10px; color: #475569; }
QLabel[role="designerValue"] { font-size: 10px; font-weight: 700; color: #800020; }
QLabel[role="designerLoginAddress"] { font-size: 10px; color: #475569; }
QLineEdit[role="designerField"] { padding: 4px 6px; border: 1px solid #CBD5E1; border-radius: 6px; font-size: 12px; }
QLineEdit[role="designerField"]:focus { padding: 4px 6px; border: 1px solid #800020; }
QLineEdit[role="designerField"]:disabled { background: #F1F5F9; color: #94A3B8; }
QSlider[role="designerSlider"]::groove:horizontal { height: 4px; border-radius: 2px; background: #E2E8F0; }
QSlider[role="designerSlider"]::sub-page:horizontal { height: 4px; border-radius: 2px; background: #800020; }
QSlider[role="designerSlider"]::add-page:horizontal { height: 4px; border-radius: 2px; background: #E2E8F0; }
QSlider[role="designerSlider"][rtl="true"]::sub-page:horizontal { background: #E2E8F0; }
QSlider[role="designerSlider"][rtl="true"]::add-page:horizontal { background: #800020; }
QSlider[role="designerSlider"]::handle:horizontal { background: #800020; width: 12px; height: 12px;
                                                    margin: -4px 0; border-radius: 6px; }
QPushButton[role="designerChip"] { background: #F3F4F6; color: #6B7280; border: 1px solid #E5E7EB; border-radius: 8px;
                                   padding: 4px 10px; font-size: 11px; font-weight: 400; }
QPushButton[role="designerChip"]:hover { background: #E5E7EB; }
QPushButton[role="designerChip"]:checked { background: rgba(128, 0, 32, 26); color: #800020; border-color: #800020;
                                           font-weight: 700; }
QPushButton[variant="designerSave"] { background: #800020; border-radius: 8px; padding: 10px; font-size: 12px; }
QPushButton[variant="designerSave"]:hover { background: #66001A; }
QPushButton[variant="designerSaveOutlined"] { background: transparent; color: #800020; border: 1px solid #800020;
                                              border-radius: 8px; padding: 10px; font-size: 12px; }
QPushButton[variant="designerCompact"] { border-radius: 8px; padding: 8px 12px; font-size: 12px; }
QPushButton[variant="designerDanger"] { background: #DC2626; border-radius: 8px; padding: 8px 12px; font-size: 12px; }
QPushButton[variant="designerDanger"]:hover { background: #B91C1C; }
QPushButton[density="compact"] { padding: 8px 16px; border-radius: 10px; font-size: 13px; }
QPushButton[variant="success"] { background: #059669; }
QPushButton[variant="success"]:hover { background: #047857; }
QPushButton[variant="success"]:disabled { background: #A7F3D0; }
QPushButton[variant="dangerOutlined"] { background: transparent; color: #DC2626; border: 1px solid #FCA5A5; }
QPushButton[variant="dangerOutlined"]:disabled { color: #94A3B8; border-color: #E2E8F0; }
QToolButton[role="dialogClose"] { border: none; border-radius: 16px; padding: 6px; background: transparent; }
QToolButton[role="dialogClose"]:hover { background: #F1F5F9; }
QLabel[role="thresholdBadge"] { background: #1E293B; color: #FFFFFF; border-radius: 10px; padding: 6px 12px;
    font-size: 16px; font-weight: 800; }
QLabel[role="thresholdBadge"][changed="true"] { background: #FEF3C7; color: #D97706; }
QLabel[role="thresholdText"] { color: #64748B; font-size: 13px; }
QLabel[role="thresholdText"][changed="true"] { color: #D97706; font-weight: 600; }
QSlider[role="threshold"]::groove:horizontal { height: 4px; background: #DBEAFE; border-radius: 2px; }
QSlider[role="threshold"]::sub-page:horizontal { background: #3B82F6; border-radius: 2px; }
QSlider[role="threshold"]::handle:horizontal { background: #3B82F6; width: 16px; margin: -6px 0; border-radius: 8px; }
QSlider[role="threshold"][changed="true"]::groove:horizontal { background: #FEF3C7; }
QSlider[role="threshold"][changed="true"]::sub-page:horizontal { background: #F59E0B; }
QSlider[role="threshold"][changed="true"]::handle:horizontal { background: #F59E0B; }
QPushButton[variant="amber"] { background: #F59E0B; border-radius: 8px; padding: 8px 14px; }
QPushButton[variant="amber"]:hover { background: #D97706; }
QLabel[role="restockBadge"] { background: #FFEBEE; color: #D32F2F; border-radius: 6px; padding: 2px 8px;
    font-size: 11px; font-weight: 800; }
QFrame[role="vertDivider"] { background: #E2E8F0; border: none; }
QToolButton[role="refreshSquare"] { background: #F3E8FF; border: none; border-radius: 8px; padding: 6px; }
QToolButton[role="refreshSquare"]:hover { background: #E9D5FF; }
QLabel[role="hubIconTile"] { background: #F9ECEF; border-radius: 12px; }
QWidget[role="busyPanel"] { background: #FFFFFF; border-radius: 16px; }
QToolButton[role="cardAction"] { border: none; border-radius: 14px; padding: 4px; background: transparent; }
QToolButton[role="cardAction"]:hover { background: rgba(148, 163, 184, 0.25); }

QWidget[role="setupPane"] { background: #FFFFFF; }
QLabel[role="dangerText"] { color: #DC2626; font-size: 13px; font-weight: 600; }
QLabel[role="captionMuted"] { color: #9E9E9E; font-size: 11px; }
QLabel[role="infoNote"] { color: #1E40AF; background: #EFF6FF; border: 1px solid #BFDBFE; border-radius: 8px;
                          padding: 8px; font-size: 12px; }
QLabel[role="warningNote"] { color: #92400E; background: #FFFBEB; border: 1px solid #FCD34D; border-radius: 8px;
                             padding: 8px; font-size: 12px; }
QFrame[role="printOptions"] { background: #FBF3F5; border: 1px solid #F1D5DC; border-radius: 12px; }
QCheckBox[role="printOption"] { font-size: 12px; color: #0F172A; spacing: 6px; }
QCheckBox[role="printOption"]:disabled { color: #9E9E9E; }
QFrame[role="modeBanner"] { background: #E8F5E9; border: 1px solid #A5D6A7; border-radius: 10px; }
QFrame[role="modeBanner"][offline="true"] { background: #FFF3E0; border-color: #FFCC80; }
QLabel[role="modeText"] { color: #2E7D32; font-size: 12px; font-weight: 700; }
QLabel[role="modeText"][offline="true"] { color: #E65100; }
QPushButton[variant="crimson"] { background: #800020; }
QPushButton[variant="crimson"]:hover { background: #66001A; }
QPushButton[variant="crimson"]:disabled { background: #CBD5E1; color: #64748B; }
QLineEdit[density="compact"] { padding: 8px 10px; border-radius: 10px; }
QLineEdit[density="compact"]:focus { padding: 7px 9px; }

QFrame[role="premiumCard"] { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 8px; }
QLabel[role="premiumCardTitle"] { font-size: 16px; font-weight: 700; color: #0F172A; }
QFrame[role="pcOnlyNotice"] { background: #1E1E1E; border: 1px solid rgba(245, 158, 11, 140); border-radius: 14px; }
QLabel[role="pcOnlyTile"] { background: rgba(245, 158, 11, 41); border: none; border-radius: 10px; }
QLabel[role="pcOnlyTitle"] { color: #FFFFFF; font-size: 15px; font-weight: 700; border: none; }
QLabel[role="pcOnlyBody"] { color: #B0B7C3; font-size: 13px; border: none; }

QLabel[role="bannerIcon"] { background: rgba(255, 255, 255, 38); border-radius: 12px; }
QLabel[role="bannerTitle"] { color: #FFFFFF; font-size: 14px; font-weight: 700; }
QLabel[role="bannerSubtitle"] { color: rgba(255, 255, 255, 191); font-size: 12px; }
QPushButton[variant="bannerFilled"] { background: #FFFFFF; color: #0F172A; }
QPushButton[variant="bannerFilled"]:hover { background: #F1F5F9; }
QPushButton[variant="bannerFilled"]:disabled { background: rgba(255, 255, 255, 153); color: #334155; }
QPushButton[variant="bannerOutlined"] { background: transparent; color: #FFFFFF; border: 1px solid rgba(255, 255, 255, 179); }
QPushButton[variant="bannerOutlined"]:hover { background: rgba(255, 255, 255, 26); }
QScrollArea[role="blueprintForm"] { background: #F8FAFC; }
QFrame[role="blueprintSection"] { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 14px; }
QLabel[role="blueprintSectionTitle"] { font-size: 14px; font-weight: 700; color: #800020; }
QLabel[role="blueprintHint"] { font-size: 12px; color: #64748B; }
QFrame[role="blueprintFixedBox"] { background: #F1F5F9; border: 1px solid #E2E8F0; border-radius: 10px; }
QLabel[role="blueprintColumnTitle"] { font-size: 14px; font-weight: 700; color: #800020; }
QLabel[role="blueprintColumnTitle"][customized="true"] { color: #1E3A5F; }
QLabel[role="blueprintColumnCount"] { font-size: 12px; font-weight: 700; color: #800020; background: #F9ECEF;
                                      border-radius: 9px; padding: 1px 8px; }
QLabel[role="blueprintColumnCount"][customized="true"] { color: #1E3A5F; background: #E8EEF5; }
QComboBox[role="blueprintChoice"] { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 10px; padding: 7px 10px; }
QPushButton[variant="amber"] { background: #F59E0B; }
QPushButton[variant="amber"]:hover { background: #D97706; }
QFrame[role="deskWarning"] { background: #FFFBEB; border: 1px solid #FCD34D; border-radius: 10px; }
QLabel[role="deskWarningText"] { color: #92400E; font-size: 12px; }
QLabel[role="deskHeaderTile"] { background: rgba(190, 85, 4, 26); border-radius: 12px; }
QTabBar[role="deskTabs"]::tab { background: transparent; color: #64748B; border: none; border-bottom: 2px solid transparent;
                                padding: 10px 16px; font-size: 13px; font-weight: 600; }
QTabBar[role="deskTabs"]::tab:selected { color: #BE5504; border-bottom: 2px solid #BE5504; }
QLabel[role="deskBadge"] { border-radius: 10px; padding: 2px 10px; font-size: 11px; font-weight: 700;
                           color: #475569; background: #F1F5F9; }
QLabel[role="deskBadge"][status="available"] { color: #3B82F6; background: #DBEAFE; }
QLabel[role="deskBadge"][status="sold"] { color: #047857; background: #D1FAE5; }
QLabel[role="deskBadge"][status="promotional"] { color: #B45309; background: #FEF3C7; }
QPushButton[variant="deskSell"], QPushButton[variant="deskFree"] { border-radius: 8px; padding: 4px 10px; font-size: 12px; }
QPushButton[variant="deskSell"] { background: #10B981; }
QPushButton[variant="deskFree"] { background: #F59E0B; }

QLineEdit[error="true"] { border: 1px solid #DC2626; }
QPushButton[variant="warning"] { background: #F59E0B; }
QPushButton[variant="warning"]:hover { background: #D97706; }
QPushButton[variant="warning"]:disabled { background: #FDE68A; color: #92400E; }
QDialog[role="confirmDialog"] { background: #FFFFFF; }
QLabel[role="rcStatusDot"] { background: #9E9E9E; border-radius: 4px; }
QLabel[role="rcStatusDot"][on="true"] { background: #059669; }
QLabel[role="rcStatusWord"] { color: #9E9E9E; font-size: 12px; font-weight: 600; }
QLabel[role="rcStatusWord"][on="true"] { color: #059669; }
QLabel[role="rcFieldLabel"] { color: #334155; font-size: 13px; font-weight: 600; }
QLabel[role="rcSwitchTitle"] { font-size: 15px; font-weight: 600; color: #0F172A; }
QFrame[role="rcErrorBox"] { background: #FEF2F2; border: 1px solid #FECACA; border-radius: 12px; }
QFrame[role="rcErrorBox"][tone="warning"] { background: #FFFBEB; border-color: #FCD34D; }
QLabel[role="rcErrorText"] { color: #B91C1C; font-size: 13px; }
QLabel[role="rcErrorText"][tone="warning"] { color: #B45309; }
QLabel[role="rcTipsTitle"] { color: #0F172A; font-size: 13px; font-weight: 700; }
QLabel[role="rcTips"] { color: #475569; font-size: 12px; }
QLabel[role="homeTitle"] { font-size: 26px; font-weight: 800; color: #0F172A; }
QLabel[role="homePhoneTitle"] { font-size: 20px; font-weight: 800; color: #0F172A; }
QFrame[role="statusPill"] { background: #ECFDF5; border: 1px solid #A7F3D0; border-radius: 16px; }
QLabel[role="statusDot"] { background: #10B981; border-radius: 4px; }
QLabel[role="statusPillText"] { color: #047857; font-size: 12px; font-weight: 600; }
QFrame[role="delegateChip"] { background: #ECFDF5; border: 1px solid #A7F3D0; border-radius: 16px; }
QLabel[role="delegateName"] { color: #065F46; font-size: 13px; font-weight: 700; }
QPushButton[variant="textButton"] { background: transparent; color: #DC2626; padding: 4px 10px; font-size: 13px; }
QPushButton[variant="textButton"]:hover { background: #FEE2E2; }

QDialog[role="accessDialog"] { background: #FFFFFF; }
QLabel[role="fieldError"] { color: #DC2626; font-size: 12px; }
QLabel[role="fieldHelper"] { color: #64748B; font-size: 12px; }
QLabel[role="errorBox"] { color: #B91C1C; background: #FEF2F2; border: 1px solid #FECACA; border-radius: 8px;
                          padding: 8px 10px; font-size: 13px; }
QLabel[role="infoBox"] { color: #1E40AF; background: #EFF6FF; border: 1px solid #BFDBFE; border-radius: 8px;
                         padding: 8px 10px; font-size: 13px; }
QLabel[role="successBox"] { color: #065F46; background: #ECFDF5; border: 1px solid #A7F3D0; border-radius: 8px;
                            padding: 8px 10px; font-size: 13px; }
QLabel[role="stepTitle"] { font-size: 14px; font-weight: 700; color: #0F172A; }
QLabel[role="groupTitle"] { font-size: 12px; font-weight: 700; color: #475569; }
QLabel[role="groupTitle"][critical="true"] { color: #EA580C; }
QPushButton[variant="text"] { background: transparent; color: #3B82F6; padding: 6px 8px; border-radius: 8px; }
QPushButton[variant="text"]:hover { background: #EFF6FF; }
QPushButton[variant="text"]:disabled { background: transparent; color: #94A3B8; }
QPushButton[variant="danger"] { background: #DC2626; }
QPushButton[variant="danger"]:hover { background: #B91C1C; }
QPushButton[variant="dialog"] { padding: 10px 18px; border-radius: 10px; }
QFrame[role="permissionBox"] { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 12px; }
QFrame[role="uadCard"] { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 14px; }
QPushButton[role="typeTile"] { background: #FFFFFF; color: #334155; border: 1px solid #E2E8F0; border-radius: 12px;
  padding: 10px 14px; }
QPushButton[role="typeTile"]:hover { background: #F8FAFC; }
QPushButton[role="typeTile"][accountType="editor"]:checked { background: #EFF6FF; color: #1D4ED8; border: 2px solid #3B82F6; }
QPushButton[role="typeTile"][accountType="viewer"]:checked { background: #F5F3FF; color: #6D28D9; border: 2px solid #8B5CF6; }
QPushButton[role="typeTile"]:disabled { background: #F8FAFC; color: #94A3B8; }
QPushButton[role="typeTile"]:checked:disabled { color: #94A3B8; }
)");
}

}  // namespace kiv
