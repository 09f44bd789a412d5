/*
 * Gives Qt the application's look in four parts: bundled fonts loaded into the font database, a
 * palette, a base font, and a stylesheet rendered from role names. The rules in kRules name colour
 * roles in place of colour values; renderStyleSheet() looks each name up in kSheetRoles and writes
 * the colour in, and styleSheet() keeps the rendered text for the life of the process.
 * registerFonts() has to run before iconFamily() is read, because it may replace the shared
 * g_iconFamily with the name the loaded file reports. The palette and the sheet draw on the same
 * AppColors constants, so widgets styled by either one agree.
 */
#include "app_theme.h"

#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QRegularExpression>

#include <algorithm>

namespace kiv {

namespace {
// Starts with a default name, so iconFamily() has something to return when the icon file fails to
// load or registerFonts() has not run yet. Only registerFonts() writes it. Code that copied the
// name before that call keeps the default, even if the loaded file reports another one.
QString g_iconFamily = QStringLiteral("Material Symbols Outlined");

// Returns the id the font database gives the file, or a negative id when it cannot be loaded. A
// failure is logged and handed back, not raised, so one bad file does not stop the fonts after it.
// The text font loop ignores the id; the icon font needs it to ask for its family name.
int addFont(const QString& file)
{
    // The font database needs a QGuiApplication, so this must not run before one exists. Nothing
    // here removes the font again, so it stays registered while the application runs.
    const int id = QFontDatabase::addApplicationFont(file);
    // Zero is a valid id, so the test has to be for a negative number. Treating 0 as a failure
    // would report a font that did load.
    if (id < 0)
        logLine(QStringLiteral("AppTheme"), QStringLiteral("font not loaded: %1").arg(file));
    return id;
}
}  // namespace

// Loads the text fonts and then the icon font, at most once per process. It reports nothing to the
// caller: a font that fails shows up only in the log, and g_iconFamily then keeps its default.
void AppTheme::registerFonts()
{
    // Survives between calls, so calling registerFonts() from several places does not add the same
    // files to the font database again. It is a plain flag without a lock, which suits calls made
    // from the GUI thread.
    static bool done = false;
    if (done)
        return;
    // Set before the loading starts, not after it succeeds. A later call therefore does not retry
    // a font that failed, and the log gets one line per failed file at the most.
    done = true;
    // The ":/" prefix reads from the resources built into the program, not from disk. The filter
    // has to match the whole file name, so "*.woff" leaves out a ".woff2" file, and without a
    // subdirectory flag only files directly in this folder are found. A new weight placed there
    // under a matching name is picked up with no change here.
    QDirIterator it(QStringLiteral(":/fonts/tajawal"), {QStringLiteral("*.woff")}, QDir::Files);
    // next() returns the full path including the folder, which is the form addFont() needs. An
    // empty or absent folder gives no entries, so the loop does nothing and logs nothing.
    while (it.hasNext())
        addFont(it.next());
    // Named directly and not found by a search, because its id is needed below to read the family
    // name. The id is meaningless to the caller when it is negative, so the next step checks it
    // first.
    const int icons = addFont(QStringLiteral(":/fonts/material-symbols/material-symbols-outlined.woff2"));
    // The family stored inside the file can differ from the default text in g_iconFamily, and Qt
    // finds a font by the stored name. Both checks are needed: a negative id has no families to
    // ask for, and constFirst() must not be called on an empty list. If either check fails, the
    // default name stays.
    if (icons >= 0 && !QFontDatabase::applicationFontFamilies(icons).isEmpty())
        g_iconFamily = QFontDatabase::applicationFontFamilies(icons).constFirst();
}

// Returns a copy, so a caller cannot change the shared name through it. Call registerFonts()
// first, or the answer is the default and not the name read from the file.
QString AppTheme::iconFamily() { return g_iconFamily; }

// Builds a new palette on each call from the AppColors constants. It serves what the stylesheet
// leaves open: a widget that matches no colour rule, or a part of a widget for which the rule
// gives no colour, falls back to these roles. When a role is changed here, look for the matching
// rule in kRules, since a rule that sets the same colour wins over the palette.
QPalette AppTheme::palette()
{
    using namespace AppColors;
    // Starts with no roles set. Those not assigned below are left for Qt to fill in from its own
    // defaults, so this is a partial palette by design of the class.
    QPalette p;
    // setColor() without a group writes the active, inactive and disabled groups together. That is
    // why the disabled overrides come last: if they stood above these lines, the general calls
    // would overwrite them.
    p.setColor(QPalette::Window, background);
    // Reaches labels that match no colour rule in the sheet, for instance a QLabel without a role
    // property. The rules for titles and body text set their own colour and do not read this one.
    p.setColor(QPalette::WindowText, onSurface);
    // The fill behind editable text and item views. The QLineEdit and QTableView rules paint
    // $surface too, so a field looks the same whether the rule or the palette supplies its fill.
    p.setColor(QPalette::Base, surface);
    // Matches the alternate-background-color of the QTableView rule, which is also $background.
    // Change the two together, or striped tables and other striped views will differ.
    p.setColor(QPalette::AlternateBase, background);
    // The general QLineEdit rule sets a background, border and padding but no text colour, so
    // typed text takes its colour from here.
    p.setColor(QPalette::Text, onSurface);
    // No rule in the sheet colours placeholder text, so this line decides it. It is the same muted
    // role that disabled text gets below, and it keeps a hint distinct from a value the user
    // typed.
    p.setColor(QPalette::PlaceholderText, onSurfaceMuted);
    // The sheet paints every QPushButton by rule, $primary by default, so this value is left for
    // controls that the sheet does not restyle, such as a QComboBox without a role property. It
    // pairs with the ButtonText colour on the next line.
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, onSurface);
    // Selected text in an input field uses this pair, since the sheet gives inputs no selection
    // colours. Tables do not: their rule sets selection-background-color to $surfaceVariant and
    // keeps $onSurface for the text. Keep the two roles readable against each other.
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onAccent);
    // Turns the usual pairing round: the colour used for text in a window becomes the tooltip's
    // fill, and the text on it takes the colour meant for accent fills. The two lines belong
    // together, because changing only one can leave the text hard to read.
    p.setColor(QPalette::ToolTipBase, onSurface);
    p.setColor(QPalette::ToolTipText, onAccent);
    // Links inside a rich text label take this role even when a rule colours the rest of the
    // label. It equals the default button fill, so both kinds of action share one colour.
    p.setColor(QPalette::Link, primary);
    // The shade some styles use for frame lines. It is the same role that the card and divider
    // rules use, so a frame drawn by the style fits in with one drawn by the sheet.
    p.setColor(QPalette::Mid, outline);
    // From here on only the disabled group changes; the active and inactive groups keep the values
    // set above. The three text roles are needed separately because input text, label text and
    // button text are read from different ones. The fills are not dimmed, so a disabled control
    // that relies on the palette is told apart by its text alone.
    p.setColor(QPalette::Disabled, QPalette::Text, onSurfaceMuted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, onSurfaceMuted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, onSurfaceMuted);
    return p;
}

// Gives the base font for one language. The family names come from the class's own constants, and
// the bool only decides which of them is tried first. The stylesheet names no family, so a change
// of language needs a new font from here but not a new sheet.
QFont AppTheme::font(bool arabic)
{
    QFont f;
    // Qt tries the names in order and moves on when a family is absent or has no glyph for a
    // character. The second name is the same in both cases, so text that mixes scripts has the
    // same last choice whichever language is active.
    f.setFamilies({arabic ? kArabicFamily : kLatinFamily, kArabicFallback});
    // Measured in pixels like the font sizes in the sheet, so the two scale alike; a point size
    // would also depend on the screen's reported DPI. Where this is the application font, 14 is
    // what a rule without a font-size falls back on, as the one for role "saleStock" does.
    f.setPixelSize(14);
    return f;
}

namespace {

// The roles the stylesheet names; a rule writes "$role" for the role's colour and "$role@alpha"
// for it at an opacity (0 … 255, or a fraction).
struct SheetRole {
    // A view of the literal made by KIV_ROLE, with no copy and no allocation. String literals live
    // as long as the program, so the view cannot dangle, and the table can be constexpr.
    QLatin1String name;
    // Used for its red, green and blue parts only. Any opacity stored in the constant is not
    // written to the sheet; a rule that wants one states it after the "@".
    QColor colour;
};
// Makes the text and the colour from a single word: KIV_ROLE(danger) becomes the name "danger" and
// the value AppColors::danger. The two cannot drift apart, and a misspelt entry fails to compile
// because no such constant exists. The macro is undefined after the table to keep it from leaking
// into later code.
#define KIV_ROLE(role) SheetRole{QLatin1String(#role), AppColors::role}
// Every role a rule may use needs an entry here as well as a constant in AppColors. A missing
// entry still compiles and shows up only at run time, as a log line from renderStyleSheet(). The
// search runs from the top and takes the first match, so the entries need no sorting, and they are
// not fully sorted: financePillar stands before filterOutline. Names must be letters only, since
// the token pattern stops at a digit or an underscore. Being constexpr, the table is ready before
// any code runs and cannot change afterwards.
constexpr SheetRole kSheetRoles[] = {
    KIV_ROLE(accentBlue),
    KIV_ROLE(analyticsAllType),
    KIV_ROLE(analyticsDark),
    KIV_ROLE(analyticsExpense),
    KIV_ROLE(analyticsIncome),
    KIV_ROLE(analyticsSlate),
    KIV_ROLE(analyticsTypeTrack),
    KIV_ROLE(background),
    KIV_ROLE(backupOrange),
    KIV_ROLE(backupTeal),
    KIV_ROLE(backupTealContainer),
    KIV_ROLE(cardsAccent),
    KIV_ROLE(cardsAccentContainer),
    KIV_ROLE(cardsAccentHover),
    KIV_ROLE(cardsAccentOutline),
    KIV_ROLE(cardsAccentSurface),
    KIV_ROLE(chipInk),
    KIV_ROLE(chipOutline),
    KIV_ROLE(chipSurface),
    KIV_ROLE(critical),
    KIV_ROLE(customizedAccent),
    KIV_ROLE(customizedAccentContainer),
    KIV_ROLE(danger),
    KIV_ROLE(dangerBright),
    KIV_ROLE(dangerContainer),
    KIV_ROLE(dangerDeep),
    KIV_ROLE(dangerOutline),
    KIV_ROLE(dangerOutlineStrong),
    KIV_ROLE(dangerStrong),
    KIV_ROLE(dangerTint),
    KIV_ROLE(darkNotice),
    KIV_ROLE(darkOutline),
    KIV_ROLE(darkSurface),
    KIV_ROLE(darkSurfaceRaised),
    KIV_ROLE(darkTrack),
    KIV_ROLE(deskAccent),
    KIV_ROLE(exportAccent),
    KIV_ROLE(filterActive),
    KIV_ROLE(financePillar),
    KIV_ROLE(filterOutline),
    KIV_ROLE(iconInk),
    KIV_ROLE(inventoryTint),
    KIV_ROLE(inventoryTintHover),
    KIV_ROLE(neutral),
    KIV_ROLE(offline),
    KIV_ROLE(offlineContainer),
    KIV_ROLE(offlineOutline),
    KIV_ROLE(onAccent),
    KIV_ROLE(onDarkMuted),
    KIV_ROLE(onDarkSurface),
    KIV_ROLE(onEditorContainer),
    KIV_ROLE(onPrimaryContainer),
    KIV_ROLE(onSuccessContainer),
    KIV_ROLE(onSurface),
    KIV_ROLE(onSurfaceLabel),
    KIV_ROLE(onSurfaceMuted),
    KIV_ROLE(onSurfaceSecondary),
    KIV_ROLE(onSurfaceSubtle),
    KIV_ROLE(onViewerContainer),
    KIV_ROLE(onWarningContainer),
    KIV_ROLE(online),
    KIV_ROLE(onlineContainer),
    KIV_ROLE(onlineOutline),
    KIV_ROLE(outline),
    KIV_ROLE(outlineStrong),
    KIV_ROLE(primary),
    KIV_ROLE(primaryContainer),
    KIV_ROLE(primaryHover),
    KIV_ROLE(primaryOutline),
    KIV_ROLE(primaryTint),
    KIV_ROLE(registryAccent),
    KIV_ROLE(restock),
    KIV_ROLE(restockContainer),
    KIV_ROLE(reportsFilterTick),
    KIV_ROLE(reportsPage),
    KIV_ROLE(reportsRateChip),
    KIV_ROLE(reportsRateChipTint),
    KIV_ROLE(reportsZoneButton),
    KIV_ROLE(ledgerExport),
    KIV_ROLE(riskHeading),
    KIV_ROLE(riskSlate),
    KIV_ROLE(saleAccent),
    KIV_ROLE(success),
    KIV_ROLE(settingsHeader),
    KIV_ROLE(successBright),
    KIV_ROLE(successContainer),
    KIV_ROLE(successOutline),
    KIV_ROLE(successStrong),
    KIV_ROLE(successTint),
    KIV_ROLE(surface),
    KIV_ROLE(surfaceVariant),
    KIV_ROLE(todayAbove),
    KIV_ROLE(todayBelow),
    KIV_ROLE(todayPill),
    KIV_ROLE(todayZero),
    KIV_ROLE(usedInk),
    KIV_ROLE(viewer),
    KIV_ROLE(viewerContainer),
    KIV_ROLE(warning),
    KIV_ROLE(warningContainer),
    KIV_ROLE(warningDisabled),
    KIV_ROLE(warningInk),
    KIV_ROLE(warningOutline),
    KIV_ROLE(warningStrong),
    KIV_ROLE(warningTint),
    KIV_ROLE(zoneBadge),
    KIV_ROLE(onZoneBadge),
};
#undef KIV_ROLE

// Sizes are logical pixels. No rule names a font family: the family is the application font,
// which the language switch replaces. No rule names a colour: each names its role.
constexpr QStringView kRules = uR"(
QWidget[role="page"] { background: $background; }
QWidget[role="darkPage"] { background: $darkSurface; }
QWidget[role="settingsHeader"] { background: $settingsHeader; }
QLabel[role="settingsTitle"] { color: $surface; font-size: 18px; font-weight: 700; }
QLabel[role="settingsTitle"][compact="true"] { font-size: 15px; }
QLabel[role="zoneBadge"] { background: $zoneBadge; color: $onZoneBadge; border-radius: 14px; font-weight: 700; }

QLabel[role="headlineLarge"] { font-size: 32px; font-weight: 800; color: $onSurface; }
QLabel[role="headlineMedium"] { font-size: 24px; font-weight: 700; color: $onSurface; }
QLabel[role="headlineSmall"] { font-size: 20px; font-weight: 600; color: $onSurface; }
QLabel[role="titleLarge"] { font-size: 18px; font-weight: 600; color: $onSurface; }
QLabel[role="titleMedium"] { font-size: 16px; font-weight: 500; color: $onSurface; }
QLabel[role="bodyLarge"] { font-size: 16px; color: $onSurface; }
QLabel[role="titleSmall"] { font-size: 14px; font-weight: 600; color: $onSurfaceMuted; }
QLabel[role="bodyMedium"] { font-size: 14px; color: $onSurfaceMuted; }
QLabel[role="labelMedium"] { font-size: 12px; font-weight: 500; color: $onSurfaceMuted; }

QLabel[role="noticeTitle"] { font-size: 28px; font-weight: 700; color: $onAccent; }
QLabel[role="noticeBody"] { font-size: 15px; color: $neutral; }
QLabel[role="emptyMessage"] { color: $onSurfaceMuted; padding: 32px; }
QLabel[role="standInTitle"] { font-size: 20px; font-weight: 600; color: $onSurface; }
QLabel[role="standInRoute"] { font-size: 14px; color: $onSurfaceMuted; }

QFrame[role="card"] { background: $surface; border: 1px solid $outline; border-radius: 16px; }
QFrame[role="divider"] { background: $outline; border: none; max-height: 1px; min-height: 1px; }

/* text-align: an explicit centre keeps a button's text beside its icon right to left too
   (without one the style draws it at the far side). */
QPushButton { background: $primary; color: $onAccent; border: none; border-radius: 12px;
              padding: 16px 24px; font-size: 14px; font-weight: 600; text-align: center; }
QPushButton:hover { background: $primaryHover; }
QPushButton:disabled { background: $outlineStrong; color: $onSurfaceMuted; }
QPushButton[variant="accent"] { background: $accentBlue; }
QPushButton[variant="outlined"] { background: transparent; color: $primary; border: 1px solid $outlineStrong; }
QPushButton[variant="slate"] { background: $riskSlate; border-radius: 10px; padding: 8px 14px; font-size: 13px; }
QPushButton[variant="slate"]:hover { background: $riskHeading; }
QPushButton[variant="slate"]::menu-indicator { image: none; width: 0; }
/* The export menu button: outlined in its accent (the ledger's is orange). */
QPushButton[kivRole="outlinedAccent"] { background: transparent; color: $exportAccent; border: 1px solid $exportAccent;
                                        border-radius: 10px; padding: 7px 14px; font-size: 13px; font-weight: 600; }
QPushButton[kivRole="outlinedAccent"][accent="ledger"] { color: $ledgerExport; border-color: $ledgerExport; }
QPushButton[kivRole="outlinedAccent"]:hover { background: $surfaceVariant; }
QPushButton[kivRole="outlinedAccent"]::menu-indicator { image: none; width: 0; }
/* The shop reports: the page, the zone filter, the filter dialog's actions, the leaderboard's
   details button and the grey icon buttons beside a chart's toggle. */
QWidget[role="reportsPage"] { background: $reportsPage; }
QWidget[role="reportsHeader"] { background: $surface; }
QPushButton[variant="zoneFilter"] { background: transparent; color: $reportsZoneButton; border: 1px solid $reportsZoneButton;
                                    border-radius: 10px; padding: 6px 12px; font-size: 13px; }
QPushButton[variant="zoneFilter"]:hover { background: $primaryContainer; }
QPushButton[variant="zoneFilter"]:checked { background: $primaryContainer; font-weight: 600; }
QPushButton[variant="zoneFilterPhone"] { background: transparent; color: $reportsZoneButton; border: 1px solid $reportsZoneButton;
                                         border-radius: 8px; padding: 3px 8px; font-size: 12px; }
QListView[role="filterList"] { border: none; background: $surface; font-size: 14px; }
QListView[role="filterList"]::item { padding: 0 6px; color: $onSurface; }
QListView[role="filterList"]::item:selected { background: $surfaceVariant; color: $onSurface; }
QPushButton[variant="filterDone"] { background: $reportsFilterTick; padding: 10px 18px; border-radius: 10px; }
QPushButton[variant="filterCancel"] { background: transparent; color: $onSurfaceMuted; padding: 10px 14px; border-radius: 10px; }
QPushButton[variant="filterCancel"]:hover { background: $surfaceVariant; }
QToolButton[variant="chartFilter"] { background: transparent; border: none; border-radius: 8px; padding: 4px; }
QToolButton[variant="chartFilter"]:hover { background: $surfaceVariant; }
QLabel[role="countChip"] { background: $primaryContainer; color: $onPrimaryContainer; border-radius: 12px; padding: 5px 12px;
                           font-size: 12px; font-weight: 600; }
QLabel[role="shopAvatar"] { background: $primaryTint; color: $onPrimaryContainer; border-radius: 24px; }
QLabel[role="shopAvatarSmall"] { background: $primaryTint; color: $onPrimaryContainer; border-radius: 18px; }
QPushButton[variant="rateChip"] { background: $reportsRateChipTint; color: $reportsRateChip; border-radius: 12px;
                                  padding: 4px 10px; font-size: 12px; font-weight: 700; }
QPushButton[variant="rateChip"]:hover { background: $reportsRateChipTint; }
QPushButton[variant="reportsClose"] { background: transparent; border-radius: 10px; padding: 6px; }
QPushButton[variant="reportsClose"]:hover { background: $surfaceVariant; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox {
    background: $surface; border: 1px solid $outline; border-radius: 12px; padding: 16px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus {
    border: 2px solid $primary; padding: 15px; }

QTableView { background: $surface; border: none; gridline-color: $outline;
             selection-background-color: $surfaceVariant; selection-color: $onSurface;
             alternate-background-color: $background; font-size: 14px; font-weight: 500; color: $onSurface; }
QHeaderView::section { background: $background; color: $onSurfaceMuted; border: none; border-bottom: 1px solid $outline;
                       padding: 0 12px; font-size: 12px; font-weight: 600; }
QTableView[role="premiumTable"] QHeaderView::section { background: $darkSurface; color: $onAccent; font-size: 13px;
                                                       font-weight: 700; }
QTableView[role="premiumTable"][compact="true"] QHeaderView::section { font-size: 12px; padding: 0 8px; }

QFrame[role="adminSectionCard"] { background: $darkSurfaceRaised; border: 1px solid $darkOutline; border-radius: 16px; }
QFrame[role="adminDivider"] { background: $darkOutline; border: none; max-height: 1px; min-height: 1px; }
QLabel[role="adminSectionTitle"] { font-size: 16px; font-weight: 700; }
QLabel[role="adminLabel"] { color: $onSurfaceSubtle; font-size: 12px; font-weight: 600; }
QLabel[role="adminValue"] { background: $darkSurface; border: 1px solid $darkOutline; border-radius: 8px;
                            padding: 8px 12px; min-width: 76px; font-size: 13px; font-weight: 700; color: $onAccent; }
QLabel[role="adminValue"][off="true"] { color: $onSurfaceSubtle; }
QLabel[role="adminValue"][off="false"] { border-color: $warning@128; }
QSlider[role="adminSlider"]::groove:horizontal { height: 6px; border-radius: 3px; background: $darkTrack; }
QSlider[role="adminSlider"]::sub-page:horizontal { height: 6px; border-radius: 3px; background: $warning; }
QSlider[role="adminSlider"]::add-page:horizontal { height: 6px; border-radius: 3px; background: $darkTrack; }
QSlider[role="adminSlider"][rtl="true"]::sub-page:horizontal { background: $darkTrack; }
QSlider[role="adminSlider"][rtl="true"]::add-page:horizontal { background: $warning; }
QSlider[role="adminSlider"]::handle:horizontal { background: $surface; width: 18px; height: 18px;
                                                 margin: -6px 0; border-radius: 9px; }

QComboBox[role="filter"] { background: $surface; border: 1px solid $filterOutline; border-radius: 8px;
                           padding: 4px 10px; font-size: 12px; color: $iconInk; }
QComboBox[role="filter"][active="true"] { border-color: $filterActive; }
QComboBox[role="filter"]::drop-down { border: none; width: 20px; }
QComboBox[role="filter"]::down-arrow { image: none; }
QComboBox[role="filter"] QAbstractItemView { background: $surface; color: $iconInk; font-size: 12px; }

QLabel[role="offlineText"] { color: $onAccent; font-size: 12px; font-weight: 600; }
QWidget[role="offlineStrip"] { background: $warning; }
QWidget[role="previewToolbar"] { background: $darkSurface; }
QGraphicsView[role="previewStage"] { background: $darkSurfaceRaised; border: none; }
QToolButton[role="previewTool"] { color: $onDarkSurface; font-size: 12px; font-weight: 600; border: none;
  border-radius: 6px; padding: 4px 6px; }
QToolButton[role="previewTool"]:hover, QPushButton[role="previewDevice"]:hover { background: $darkSurfaceRaised; }
QPushButton[role="previewDevice"] { background: transparent; border: none; border-radius: 6px; padding: 0;
  min-height: 32px; }
QLabel[role="previewText"] { color: $onDarkSurface; font-size: 13px; font-weight: 600; }
QLabel[role="toastText"] { color: $onAccent; font-size: 13px; font-weight: 600; }
QPushButton[variant="toastAction"] { background: transparent; color: $onAccent; border: 1px solid $onAccent;
  border-radius: 6px; padding: 4px 12px; font-weight: 700; }
QPushButton[variant="toastAction"]:hover { background: $onAccent@40; }
QFrame[role="pushBar"] { background: $surface; border-bottom: 1px solid $outline; }
QLabel[role="pushText"] { color: $onSurface; font-size: 12px; font-weight: 600; }
QLabel[role="pushText"][state="partial"] { color: $warningInk; }
QLabel[role="pushText"][state="done"] { color: $successStrong; }
QProgressBar[role="pushProgress"] { border: none; border-radius: 3px; background: $outline; max-height: 6px; }
QProgressBar[role="pushProgress"]::chunk { border-radius: 3px; background: $primary; }
QProgressBar[role="pushProgress"][state="partial"]::chunk { background: $warningStrong; }
QProgressBar[role="pushProgress"][state="done"]::chunk { background: $success; }
QProgressBar[role="spinner"] { border: none; background: transparent; }

QDialog[role="approvals"] { background: $surface; }
QFrame[role="approvalTile"] { background: $background; border: 1px solid $outline; border-radius: 12px; }
QLabel[role="approvalTitle"] { font-size: 15px; font-weight: 700; color: $onSurface; }
QLabel[role="approvalTarget"] { font-size: 12px; font-weight: 600; color: $onSurfaceLabel; }
QLabel[role="approvalTarget"][unreadable="true"] { color: $danger; }
QLabel[role="approvalApproved"] { font-size: 12px; font-weight: 700; color: $success; }
QLabel[role="approvalRejected"] { font-size: 12px; font-weight: 700; color: $danger; }

QLabel[role="queuePill"] { background: $danger; color: $onAccent; border-radius: 10px; padding: 2px 9px; font-size: 12px; font-weight: 700; }
QLabel[role="queueEmpty"] { color: $onSurfaceMuted; padding: 32px 0px; }
QLabel[role="queueEmpty"][embedded="true"] { padding: 24px 0px; }
QFrame[role="adjustmentBox"] { background: $background; border: 1px solid $warning; border-radius: 10px; }
QFrame[role="adjustmentBox"][kind="shop"] { background: $primaryContainer; border-color: $primary; }
QLabel[role="adjustmentHeading"] { font-size: 11px; font-weight: 700; color: $warningStrong; }
QLabel[role="adjustmentHeading"][kind="shop"] { color: $primary; }
QLabel[role="adjustmentSubject"] { font-size: 14px; font-weight: 700; color: $onSurface; }
QLabel[role="adjustmentChange"] { font-size: 12px; color: $onSurfaceSecondary; }
QLabel[role="adjustmentChange"][tone="up"] { color: $success; }
QLabel[role="adjustmentChange"][tone="down"] { color: $danger; }
QLabel[role="adjustmentCaption"] { font-size: 11px; color: $onSurfaceMuted; }
QLabel[role="adjustmentSold"] { font-size: 13px; font-weight: 600; color: $danger; }
QLabel[role="adjustmentCollected"] { font-size: 13px; font-weight: 600; color: $success; }
QLabel[role="adjustmentWaiting"] { font-size: 12px; color: $onSurfaceMuted; }
QLabel[role="adjustmentError"] { font-size: 12px; font-weight: 600; color: $danger; }

QLabel[role="designerHeading"] { color: $cardsAccent; }
QLabel[role="designerSwitchLabel"] { font-size: 11px; color: $onSurface; }
QLabel[role="designerFieldLabel"], QLabel[role="designerSliderLabel"] { font-size: 10px; color: $onSurfaceSecondary; }
QLabel[role="designerValue"] { font-size: 10px; font-weight: 700; color: $cardsAccent; }
QLabel[role="designerLoginAddress"] { font-size: 10px; color: $onSurfaceSecondary; }
QLineEdit[role="designerField"] { padding: 4px 6px; border: 1px solid $outlineStrong; border-radius: 6px; font-size: 12px; }
QLineEdit[role="designerField"]:focus { padding: 4px 6px; border: 1px solid $cardsAccent; }
QLineEdit[role="designerField"]:disabled { background: $surfaceVariant; color: $onSurfaceSubtle; }
QSlider[role="designerSlider"]::groove:horizontal { height: 4px; border-radius: 2px; background: $outline; }
QSlider[role="designerSlider"]::sub-page:horizontal { height: 4px; border-radius: 2px; background: $cardsAccent; }
QSlider[role="designerSlider"]::add-page:horizontal { height: 4px; border-radius: 2px; background: $outline; }
QSlider[role="designerSlider"][rtl="true"]::sub-page:horizontal { background: $outline; }
QSlider[role="designerSlider"][rtl="true"]::add-page:horizontal { background: $cardsAccent; }
QSlider[role="designerSlider"]::handle:horizontal { background: $cardsAccent; width: 12px; height: 12px;
                                                    margin: -4px 0; border-radius: 6px; }
QPushButton[role="designerChip"] { background: $chipSurface; color: $chipInk; border: 1px solid $chipOutline; border-radius: 8px;
                                   padding: 4px 10px; font-size: 11px; font-weight: 400; }
QPushButton[role="designerChip"]:hover { background: $chipOutline; }
QPushButton[role="designerChip"]:checked { background: $cardsAccent@26; color: $cardsAccent; border-color: $cardsAccent;
                                           font-weight: 700; }
QPushButton[variant="designerSave"] { background: $cardsAccent; border-radius: 8px; padding: 10px; font-size: 12px; }
QPushButton[variant="designerSave"]:hover { background: $cardsAccentHover; }
QPushButton[variant="designerSaveOutlined"] { background: transparent; color: $cardsAccent; border: 1px solid $cardsAccent;
                                              border-radius: 8px; padding: 10px; font-size: 12px; }
QPushButton[variant="designerCompact"] { border-radius: 8px; padding: 8px 12px; font-size: 12px; }
QPushButton[variant="designerDanger"] { background: $danger; border-radius: 8px; padding: 8px 12px; font-size: 12px; }
QPushButton[variant="designerDanger"]:hover { background: $dangerStrong; }
QPushButton[density="compact"] { padding: 8px 16px; border-radius: 10px; font-size: 13px; }
QPushButton[variant="success"] { background: $success; }
QPushButton[variant="success"]:hover { background: $successStrong; }
QPushButton[variant="success"]:disabled { background: $successOutline; }
QPushButton[variant="dangerOutlined"] { background: transparent; color: $danger; border: 1px solid $dangerOutlineStrong; }
QPushButton[variant="dangerOutlined"]:disabled { color: $onSurfaceSubtle; border-color: $outline; }
QToolButton[role="dialogClose"] { border: none; border-radius: 16px; padding: 6px; background: transparent; }
QToolButton[role="dialogClose"]:hover { background: $surfaceVariant; }
QLabel[role="thresholdBadge"] { background: $darkSurfaceRaised; color: $onAccent; border-radius: 10px; padding: 6px 12px;
    font-size: 16px; font-weight: 800; }
QLabel[role="thresholdBadge"][changed="true"] { background: $warningTint; color: $warningStrong; }
QLabel[role="thresholdText"] { color: $onSurfaceMuted; font-size: 13px; }
QLabel[role="thresholdText"][changed="true"] { color: $warningStrong; font-weight: 600; }
QSlider[role="threshold"]::groove:horizontal { height: 4px; background: $primaryTint; border-radius: 2px; }
QSlider[role="threshold"]::sub-page:horizontal { background: $primary; border-radius: 2px; }
QSlider[role="threshold"]::handle:horizontal { background: $primary; width: 16px; margin: -6px 0; border-radius: 8px; }
QSlider[role="threshold"][changed="true"]::groove:horizontal { background: $warningTint; }
QSlider[role="threshold"][changed="true"]::sub-page:horizontal { background: $warning; }
QSlider[role="threshold"][changed="true"]::handle:horizontal { background: $warning; }
QPushButton[variant="amber"] { background: $warning; border-radius: 8px; padding: 8px 14px; }
QPushButton[variant="amber"]:hover { background: $warningStrong; }
QLabel[role="restockBadge"] { background: $restockContainer; color: $restock; border-radius: 6px; padding: 2px 8px;
    font-size: 11px; font-weight: 800; }
QFrame[role="vertDivider"] { background: $outline; border: none; }
QToolButton[role="refreshSquare"] { background: $inventoryTint; border: none; border-radius: 8px; padding: 6px; }
QToolButton[role="refreshSquare"]:hover { background: $inventoryTintHover; }
QLabel[role="hubIconTile"] { background: $cardsAccentContainer; border-radius: 12px; }
QWidget[role="busyPanel"] { background: $surface; border-radius: 16px; }
QToolButton[role="cardAction"] { border: none; border-radius: 14px; padding: 4px; background: transparent; }
QToolButton[role="cardAction"]:hover { background: $onSurfaceSubtle@0.25; }

QWidget[role="setupPane"] { background: $surface; }
QLabel[role="dangerText"] { color: $danger; font-size: 13px; font-weight: 600; }
QLabel[role="successText"] { color: $successStrong; font-size: 13px; font-weight: 600; }
QLabel[role="captionMuted"] { color: $neutral; font-size: 11px; }
QFrame[role="nopsBanner"] { background: $dangerContainer; border: 1px solid $dangerOutline; border-radius: 10px; }
QFrame[role="nopsRows"] { background: $background; border: 1px solid $outline; border-radius: 8px; }
QFrame[role="nopsWarnBox"] { background: $dangerContainer; border: 1px solid $dangerOutline; border-radius: 8px; }
QFrame[role="nopsTip"] { background: $warningContainer; border: 1px solid $warningOutline; border-radius: 8px; }
QLabel[role="nopsSectionActive"] { color: $successStrong; font-size: 13px; font-weight: 700;
                                   border-left: 3px solid $successBright; padding-left: 6px; }
QLabel[role="nopsSectionFailed"] { color: $danger; font-size: 13px; font-weight: 700;
                                   border-left: 3px solid $danger; padding-left: 6px; }
QLabel[role="infoNote"] { color: $onPrimaryContainer; background: $primaryContainer; border: 1px solid $primaryOutline; border-radius: 8px;
                          padding: 8px; font-size: 12px; }
QLabel[role="warningNote"] { color: $onWarningContainer; background: $warningContainer; border: 1px solid $warningOutline; border-radius: 8px;
                             padding: 8px; font-size: 12px; }
QFrame[role="printOptions"] { background: $cardsAccentSurface; border: 1px solid $cardsAccentOutline; border-radius: 12px; }
QCheckBox[role="printOption"] { font-size: 12px; color: $onSurface; spacing: 6px; }
QCheckBox[role="printOption"]:disabled { color: $neutral; }
QFrame[role="modeBanner"] { background: $onlineContainer; border: 1px solid $onlineOutline; border-radius: 10px; }
QFrame[role="modeBanner"][offline="true"] { background: $offlineContainer; border-color: $offlineOutline; }
QLabel[role="modeText"] { color: $online; font-size: 12px; font-weight: 700; }
QLabel[role="modeText"][offline="true"] { color: $offline; }
QPushButton[variant="crimson"] { background: $cardsAccent; }
QPushButton[variant="crimson"]:hover { background: $cardsAccentHover; }
QPushButton[variant="crimson"]:disabled { background: $outlineStrong; color: $onSurfaceMuted; }
QLineEdit[density="compact"] { padding: 8px 10px; border-radius: 10px; }
QLineEdit[density="compact"]:focus { padding: 7px 9px; }

QFrame[role="premiumCard"] { background: $surface; border: 1px solid $outline; border-radius: 8px; }
QLabel[role="premiumCardTitle"] { font-size: 16px; font-weight: 700; color: $onSurface; }
QFrame[role="pcOnlyNotice"] { background: $darkNotice; border: 1px solid $warning@140; border-radius: 14px; }
QLabel[role="pcOnlyTile"] { background: $warning@41; border: none; border-radius: 10px; }
QLabel[role="pcOnlyTitle"] { color: $onAccent; font-size: 15px; font-weight: 700; border: none; }
QLabel[role="pcOnlyBody"] { color: $onDarkMuted; font-size: 13px; border: none; }

QLabel[role="bannerIcon"] { background: $onAccent@38; border-radius: 12px; }
QLabel[role="bannerTitle"] { color: $onAccent; font-size: 14px; font-weight: 700; }
QLabel[role="bannerSubtitle"] { color: $onAccent@191; font-size: 12px; }
QPushButton[variant="bannerFilled"] { background: $surface; color: $onSurface; }
QPushButton[variant="bannerFilled"]:hover { background: $surfaceVariant; }
QPushButton[variant="bannerFilled"]:disabled { background: $onAccent@153; color: $onSurfaceLabel; }
QPushButton[variant="bannerOutlined"] { background: transparent; color: $onAccent; border: 1px solid $onAccent@179; }
QPushButton[variant="bannerOutlined"]:hover { background: $onAccent@26; }
QScrollArea[role="blueprintForm"] { background: $background; }
QFrame[role="blueprintSection"] { background: $surface; border: 1px solid $outline; border-radius: 14px; }
QLabel[role="blueprintSectionTitle"] { font-size: 14px; font-weight: 700; color: $cardsAccent; }
QLabel[role="blueprintHint"] { font-size: 12px; color: $onSurfaceMuted; }
QFrame[role="blueprintFixedBox"] { background: $surfaceVariant; border: 1px solid $outline; border-radius: 10px; }
QLabel[role="blueprintColumnTitle"] { font-size: 14px; font-weight: 700; color: $cardsAccent; }
QLabel[role="blueprintColumnTitle"][customized="true"] { color: $customizedAccent; }
QLabel[role="blueprintColumnCount"] { font-size: 12px; font-weight: 700; color: $cardsAccent; background: $cardsAccentContainer;
                                      border-radius: 9px; padding: 1px 8px; }
QLabel[role="blueprintColumnCount"][customized="true"] { color: $customizedAccent; background: $customizedAccentContainer; }
QComboBox[role="blueprintChoice"] { background: $surface; border: 1px solid $outline; border-radius: 10px; padding: 7px 10px; }
QPushButton[variant="amber"] { background: $warning; }
QPushButton[variant="amber"]:hover { background: $warningStrong; }
QFrame[role="deskWarning"] { background: $warningContainer; border: 1px solid $warningOutline; border-radius: 10px; }
QLabel[role="deskWarningText"] { color: $onWarningContainer; font-size: 12px; }
QLabel[role="deskHeaderTile"] { background: $deskAccent@26; border-radius: 12px; }
QTabBar[role="deskTabs"]::tab { background: transparent; color: $onSurfaceMuted; border: none; border-bottom: 2px solid transparent;
                                padding: 10px 16px; font-size: 13px; font-weight: 600; }
QTabBar[role="deskTabs"]::tab:selected { color: $deskAccent; border-bottom: 2px solid $deskAccent; }
QLabel[role="deskBadge"] { border-radius: 10px; padding: 2px 10px; font-size: 11px; font-weight: 700;
                           color: $onSurfaceSecondary; background: $surfaceVariant; }
QLabel[role="deskBadge"][status="available"] { color: $primary; background: $primaryTint; }
QLabel[role="deskBadge"][status="sold"] { color: $successStrong; background: $successTint; }
QLabel[role="deskBadge"][status="promotional"] { color: $warningInk; background: $warningTint; }
QPushButton[variant="deskSell"], QPushButton[variant="deskFree"] { border-radius: 8px; padding: 4px 10px; font-size: 12px; }
QPushButton[variant="deskSell"] { background: $successBright; }
QPushButton[variant="deskFree"] { background: $warning; }

QLineEdit[error="true"] { border: 1px solid $danger; }
QPushButton[variant="warning"] { background: $warning; }
QPushButton[variant="warning"]:hover { background: $warningStrong; }
QPushButton[variant="warning"]:disabled { background: $warningDisabled; color: $onWarningContainer; }
QDialog[role="confirmDialog"] { background: $surface; }
QLabel[role="rcStatusDot"] { background: $neutral; border-radius: 4px; }
QLabel[role="rcStatusDot"][on="true"] { background: $success; }
QLabel[role="rcStatusWord"] { color: $neutral; font-size: 12px; font-weight: 600; }
QLabel[role="rcStatusWord"][on="true"] { color: $success; }
QLabel[role="rcFieldLabel"] { color: $onSurfaceLabel; font-size: 13px; font-weight: 600; }
QLabel[role="rcSwitchTitle"] { font-size: 15px; font-weight: 600; color: $onSurface; }
QFrame[role="rcErrorBox"] { background: $dangerContainer; border: 1px solid $dangerOutline; border-radius: 12px; }
QFrame[role="rcErrorBox"][tone="warning"] { background: $warningContainer; border-color: $warningOutline; }
QLabel[role="rcErrorText"] { color: $dangerStrong; font-size: 13px; }
QLabel[role="rcErrorText"][tone="warning"] { color: $warningInk; }
QLabel[role="rcTipsTitle"] { color: $onSurface; font-size: 13px; font-weight: 700; }
QLabel[role="rcTips"] { color: $onSurfaceSecondary; font-size: 12px; }
QLabel[role="homeTitle"] { font-size: 26px; font-weight: 800; color: $onSurface; }
QLabel[role="homePhoneTitle"] { font-size: 20px; font-weight: 800; color: $onSurface; }
QFrame[role="statusPill"] { background: $successContainer; border: 1px solid $successOutline; border-radius: 16px; }
QLabel[role="statusDot"] { background: $successBright; border-radius: 4px; }
QLabel[role="statusPillText"] { color: $successStrong; font-size: 12px; font-weight: 600; }
QFrame[role="delegateChip"] { background: $successContainer; border: 1px solid $successOutline; border-radius: 16px; }
QLabel[role="delegateName"] { color: $onSuccessContainer; font-size: 13px; font-weight: 700; }
QPushButton[variant="textButton"] { background: transparent; color: $danger; padding: 4px 10px; font-size: 13px; }
QPushButton[variant="textButton"]:hover { background: $dangerTint; }

QDialog[role="accessDialog"] { background: $surface; }
QLabel[role="fieldError"] { color: $danger; font-size: 12px; }

QPushButton[variant="registryTransact"] { background: $registryAccent; border-radius: 8px; padding: 6px 16px; font-size: 13px; }
QPushButton[variant="registryTransact"]:disabled { background: $outlineStrong; color: $onSurfaceMuted; }
QFrame[role="todayPill"] { background: $todayPill; border: none; border-radius: 12px; }
QLabel[role="todayPillText"] { color: $onAccent; font-size: 13px; font-weight: 600; }
QLabel[role="todayAmount"] { color: $todayZero; font-size: 14px; font-weight: 700; }
QLabel[role="todayAmount"][tone="above"] { color: $todayAbove; }
QLabel[role="todayAmount"][tone="below"] { color: $todayBelow; }
QFrame[role="registryDivider"] { background: $outline; border: none; }
QLabel[role="adjustTone"] { color: $onSurfaceMuted; font-size: 13px; font-weight: 600; }
QLabel[role="adjustTone"][tone="positive"] { color: $success; }
QLabel[role="adjustTone"][tone="negative"] { color: $danger; }
QComboBox[role="adjustChoice"][tone="positive"] { color: $successStrong; }
QComboBox[role="adjustChoice"][tone="negative"] { color: $dangerStrong; }
QFrame[role="adjustTotalBox"] { background: $surfaceVariant; border: 1px solid $outline; border-radius: 12px; }
QLabel[role="adjustTotal"] { color: $onSurface; font-size: 22px; font-weight: 700; }
QFrame[role="adjustCountTag"] { background: $surfaceVariant; border: 1px solid $outline; border-radius: 8px; }
QLabel[role="adjustCountName"] { color: $onSurface; font-size: 13px; font-weight: 700; }
QFrame[role="adjustDivider"] { background: $outline; border: none; }
QLabel[role="registrySection"] { font-size: 19px; font-weight: 700; color: $onSurface; }
QLabel[role="registryInventoryEmpty"] { color: $neutral; font-size: 14px; padding: 24px; }
QLabel[role="scannerStatus"] { color: $successStrong; font-size: 13px; font-weight: 600; }
QLabel[role="scannerStatus"][error="true"] { color: $danger; }
QFrame[role="scannerView"] { background: $darkSurface; border-radius: 12px; }
QFrame[role="scannerCart"] { background: $surfaceVariant; border: 1px solid $outline; border-radius: 12px; }
QPushButton[variant="scannerClear"] { background: transparent; color: $danger; }
QPushButton[variant="saleConfirm"] { background: $saleAccent; }
QPushButton[variant="saleScan"] { background: transparent; color: $saleAccent; border: 1px solid $saleAccent; }
QLabel[role="saleTitle"] { color: $saleAccent; font-size: 17px; font-weight: 700; }
QLabel[role="saleHeading"] { color: $saleAccent; font-size: 12px; font-weight: 700; }
QLabel[role="saleTotal"] { color: $saleAccent; font-size: 15px; font-weight: 700; }
QLabel[role="saleZone"] { color: $saleAccent; background: $surfaceVariant; border-radius: 8px; padding: 2px 8px; font-size: 11px; }
QLabel[role="saleStock"] { color: $success; font-weight: 600; }
QLabel[role="saleStock"][low="true"] { color: $danger; }
QLabel[role="fieldHelper"] { color: $onSurfaceMuted; font-size: 12px; }
QLabel[role="errorBox"] { color: $dangerStrong; background: $dangerContainer; border: 1px solid $dangerOutline; border-radius: 8px;
                          padding: 8px 10px; font-size: 13px; }
QLabel[role="infoBox"] { color: $onPrimaryContainer; background: $primaryContainer; border: 1px solid $primaryOutline; border-radius: 8px;
                         padding: 8px 10px; font-size: 13px; }
QLabel[role="successBox"] { color: $onSuccessContainer; background: $successContainer; border: 1px solid $successOutline; border-radius: 8px;
                            padding: 8px 10px; font-size: 13px; }
QLabel[role="stepTitle"] { font-size: 14px; font-weight: 700; color: $onSurface; }
QFrame[role="backupTile"] { background: $surface; border: 1px solid $outline; border-radius: 12px; }
QLabel[role="backupTileIcon"] { background: $primaryContainer; border-radius: 10px; }
QLabel[role="backupTileIcon"][tint="burgundy"] { background: $cardsAccentContainer; }
QLabel[role="backupChip"] { color: $onSurfaceSecondary; background: $surfaceVariant; border-radius: 6px; padding: 1px 6px;
                            font-size: 11px; font-weight: 600; }
QFrame[role="backupPanel"] { background: $surface; border: 1px solid $outline; border-radius: 16px; }
QFrame[role="backupBanner"] { border-radius: 10px; border: 1px solid $primaryOutline; background: $primaryContainer; }
QFrame[role="backupBanner"][tone="error"] { border-color: $dangerOutline; background: $dangerContainer; }
QFrame[role="backupBanner"][tone="amber"] { border-color: $warningOutline; background: $warningContainer; }
QFrame[role="backupBanner"][tone="teal"] { border-color: $successOutline; background: $backupTealContainer; }
QLabel[role="backupBannerText"] { color: $onPrimaryContainer; font-size: 13px; }
QLabel[role="backupBannerText"][tone="error"] { color: $dangerStrong; }
QLabel[role="backupBannerText"][tone="amber"] { color: $onWarningContainer; }
QLabel[role="backupBannerText"][tone="teal"] { color: $backupTeal; }
QLabel[role="backupStatus"] { color: $backupOrange; font-size: 12px; font-weight: 600; }
QLabel[role="backupStatus"][configured="true"] { color: $backupTeal; }
QLabel[role="groupTitle"] { font-size: 12px; font-weight: 700; color: $onSurfaceSecondary; }
QLabel[role="groupTitle"][critical="true"] { color: $critical; }
QPushButton[variant="text"] { background: transparent; color: $primary; padding: 6px 8px; border-radius: 8px; }
QPushButton[variant="text"]:hover { background: $primaryContainer; }
QPushButton[variant="text"]:disabled { background: transparent; color: $onSurfaceSubtle; }
QPushButton[variant="danger"] { background: $danger; }
QPushButton[variant="danger"]:hover { background: $dangerStrong; }
QPushButton[variant="dialog"] { padding: 10px 18px; border-radius: 10px; }
QFrame[role="permissionBox"] { background: $background; border: 1px solid $outline; border-radius: 12px; }
QFrame[role="uadCard"] { background: $surface; border: 1px solid $outline; border-radius: 14px; }
QPushButton[role="typeTile"] { background: $surface; color: $onSurfaceLabel; border: 1px solid $outline; border-radius: 12px;
  padding: 10px 14px; }
QPushButton[role="typeTile"]:hover { background: $background; }
QPushButton[role="typeTile"][accountType="editor"]:checked { background: $primaryContainer; color: $onEditorContainer; border: 2px solid $primary; }
QPushButton[role="typeTile"][accountType="viewer"]:checked { background: $viewerContainer; color: $onViewerContainer; border: 2px solid $viewer; }
QPushButton[role="typeTile"]:disabled { background: $background; color: $onSurfaceSubtle; }
QPushButton[role="typeTile"]:checked:disabled { color: $onSurfaceSubtle; }
QPushButton[finance="income"] { background: $successBright; }
QPushButton[finance="income"]:hover { background: $success; }
QPushButton[finance="expense"] { background: $dangerBright; }
QPushButton[finance="expense"]:hover { background: $danger; }
QPushButton[finance="edit"] { background: $exportAccent; }
QPushButton[finance="edit"]:hover { background: $primaryHover; }
QPushButton[finance]:disabled { background: $outlineStrong; color: $onSurfaceMuted; }
QFrame[role="financeOpeningBox"] { background: $exportAccent@20; border: 1px solid $exportAccent@70; border-radius: 12px; }
QFrame[role="financeAdjustBox"] { background: $dangerContainer; border: 1px solid $dangerOutline; border-radius: 12px; }
QLabel[role="financeEmptyBox"] { background: $surfaceVariant; color: $onSurfaceMuted; border-radius: 10px; padding: 18px; }
QLabel[role="financeDialogTitle"] { font-size: 18px; font-weight: 700; color: $onSurface; }
QLabel[role="financeRowTitle"] { font-size: 14px; font-weight: 600; color: $onSurface; }
QLabel[role="financeRowAmount"] { font-size: 14px; font-weight: 700; color: $dangerBright; }
QLabel[role="financeChartTitle"] { font-size: 16px; font-weight: 700; color: $onSurface; }
QLabel[role="financeLegend"] { font-size: 11px; color: $onSurfaceMuted; }
QFrame[role="analyticsTypeBar"] { background: $analyticsTypeTrack; border-radius: 10px; }
QPushButton[role="analyticsType"] { background: transparent; color: $analyticsSlate; border: none; border-radius: 8px;
  padding: 6px 14px; font-weight: 700; }
QPushButton[role="analyticsType"][compact="true"] { padding: 4px 8px; font-size: 12px; }
QPushButton[role="analyticsType"][segment="all"]:checked { background: $analyticsAllType; color: $surface; }
QPushButton[role="analyticsType"][segment="income"]:checked { background: $analyticsIncome; color: $surface; }
QPushButton[role="analyticsType"][segment="expense"]:checked { background: $analyticsExpense; color: $surface; }
QFrame[role="analyticsStepper"] { background: $surface; border: 1px solid $outline; border-radius: 10px; }
QTableView[role="analyticsLedger"] { alternate-background-color: $background; }
QTableView[role="analyticsLedger"] QHeaderView::section { background: $analyticsDark; color: $surface; font-weight: 700;
  font-size: 12px; border: none; padding: 0 10px; }
QLabel[role="financeBadge"] { background: $financePillar@30; color: $financePillar; border-radius: 12px; padding: 4px 12px; }
QPushButton[role="financeEditIcon"] { background: $exportAccent@30; border: none; border-radius: 8px; padding: 0; min-width: 32px;
  max-width: 32px; min-height: 32px; max-height: 32px; }
QPushButton[role="financeEditIcon"]:hover { background: $exportAccent@60; }
)";

}  // namespace

// Makes one pass over the text, copying what lies between tokens and writing a colour in place of
// each token. It knows nothing of stylesheet syntax, so a token inside a comment or a quoted
// string would be replaced too. For "a: $primary;" the token spans positions 3 to 11: the loop
// copies "a: ", adds the colour, and the tail after the loop adds ";". The view is read
// throughout, so the text behind it must stay alive until the call returns. Empty text gives an
// empty result.
QString AppTheme::renderStyleSheet(QStringView rules)
{
    // Group 1 is the role and group 2 the opacity, without the "@". In "$onAccent@40;" they are
    // "onAccent" and "40", and the semicolon stays outside. The name is matched greedily, so
    // "$surfaceVariant" is read whole and not as "$surface" followed by "Variant"; replacing role
    // after role by plain text search would get that wrong. An "@" with no number after it is not
    // part of the token and stays in the text. Static, so the pattern is compiled once.
    static const QRegularExpression token(QStringLiteral(R"(\$([A-Za-z]+)(?:@([0-9.]+))?)"));
    QString out;
    // Room for a quarter more than the input, so 1000 characters reserve 1250. Tokens with an
    // opacity grow: "$onAccent@40" has 12 characters, while an rgba() value can take 23 or more.
    // Plain ones often shrink, since a hex colour has 7. The figure only saves reallocations; the
    // string still grows if it is too small.
    out.reserve(rules.size() + rules.size() / 4);
    // Index in rules of the first character not yet copied or replaced. It only moves forward, and
    // everything before it is already represented in out.
    qsizetype pos = 0;
    // The iterator refers to the text behind rules and does not own it, so the views taken from
    // each match are valid only while that text is. Matches come in order and do not overlap,
    // which the copying by pos relies on.
    QRegularExpressionMatchIterator it = token.globalMatch(rules);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text between the previous token and this one. The length is 0 when two
        // tokens touch or when the text begins with a token, and nothing is added then.
        out += rules.mid(pos, m.capturedStart() - pos);
        // Moved on before the lookup, so that the unknown role branch, which leaves early through
        // continue, has also stepped past its token. Otherwise the next round would copy that
        // token a second time.
        pos = m.capturedEnd();
        // Leaves out the "$" and any opacity, so it can be compared directly with the names in the
        // table.
        const QStringView name = m.capturedView(1);
        // A linear search for each token, with a comparison that respects case: "$Primary" does
        // not find primary. The cost matters little for kRules, because styleSheet() renders it
        // only once.
        const auto role = std::find_if(std::begin(kSheetRoles), std::end(kSheetRoles),
                                       [&](const SheetRole& r) { return name == r.name; });
        // A role that is not in the table must not be dereferenced, as role then points past the
        // last entry. The loop goes on, so one wrong name does not lose the rest of the sheet.
        if (role == std::end(kSheetRoles)) {
            // Written for each use and not for each name, so a role missing from the table but
            // used in three rules gives three lines in the log.
            logLine(QStringLiteral("AppTheme"), QStringLiteral("unknown colour role: %1").arg(name));
            // Group 0 is the whole token with its "$" and opacity, so the text passes through
            // exactly as the rule wrote it and can be found again by searching the result.
            out += m.capturedView(0);
            continue;
        }
        // A reference into the constant table, so it stays valid and costs no copy.
        const QColor& c = role->colour;
        // Group 2 needs at least one character to match, so its length is above 0 exactly when the
        // rule gave an opacity; a group that took no part has length 0. The opacity is passed on
        // as written, neither converted nor range checked, so both "@40" and "@0.25" reach Qt
        // unchanged. With a white role, "@40" gives "rgba(255, 255, 255, 40)". The chained arg()
        // calls fill %1 to %4 in turn, which works because no inserted value contains a percent
        // sign. Without an opacity the colour becomes a hex value such as "#FF8800".
        if (m.capturedLength(2) > 0)
            out += QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(m.capturedView(2));
        else
            out += c.name(QColor::HexRgb).toUpper();
    }
    // Adds what follows the last token, which for kRules includes at least the closing brace of
    // the last rule. If the text held no token, pos is still 0 and the whole input comes back
    // unchanged.
    out += rules.mid(pos);
    return out;
}

// Returns the finished sheet for kRules. When two rules fit a widget, the more specific one wins
// and a later one wins a tie. A property selector weighs as much as a state, so a variant rule
// placed after "QPushButton:disabled" beats it, and a variant that needs its own disabled look
// must bring its own ":disabled" rule. Property selectors are evaluated when a widget is polished,
// so code that changes role, tone or a similar property afterwards has to have the widget polished
// again.
QString AppTheme::styleSheet()
{
    // Rendered on the first call and kept, which is sound because the rules and the colours are
    // both compile-time constants. Some numbers in the rules depend on each other: a focused input
    // goes from a 1px border with 16px padding to 2px with 15px, 17px either way, so its content
    // does not shift. The compact inputs do the same with 8px and 7px. Change border and padding
    // together.
    static const QString sheet = renderStyleSheet(kRules);
    // QString shares its data, so returning it by value does not copy the text. A caller that
    // edits its own string gets a separate copy and leaves the cached one as it was.
    return sheet;
}

}  // namespace kiv
