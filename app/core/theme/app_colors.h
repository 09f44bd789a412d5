#pragma once
// The colours of the console's one light theme and of its dark admin and notice surfaces, by
// role. The palette and the root stylesheet (AppTheme) are generated from these; widgets that
// paint themselves take their colours from here. No other file of the app names a colour.

#include <QColor>

#include <array>
#include <cstdint>

namespace kiv::AppColors {

// Surfaces and the ink on them.
inline constexpr QColor background{0xF8, 0xFA, 0xFC};
inline constexpr QColor surface{0xFF, 0xFF, 0xFF};
inline constexpr QColor surfaceVariant{0xF1, 0xF5, 0xF9};  // a selected row, a fixed box, a hover
inline constexpr QColor onSurface{0x0F, 0x17, 0x2A};
inline constexpr QColor onSurfaceMuted{0x64, 0x74, 0x8B};
inline constexpr QColor onSurfaceSecondary{0x47, 0x55, 0x69};
inline constexpr QColor onSurfaceLabel{0x33, 0x41, 0x55};
inline constexpr QColor onSurfaceSubtle{0x94, 0xA3, 0xB8};  // disabled text, the admin labels
inline constexpr QColor iconInk{0x1E, 0x29, 0x3B};
inline constexpr QColor outline{0xE2, 0xE8, 0xF0};
inline constexpr QColor outlineStrong{0xCB, 0xD5, 0xE1};
inline constexpr QColor neutral{0x9E, 0x9E, 0x9E};  // captions, an idle status
inline constexpr QColor onAccent{0xFF, 0xFF, 0xFF};  // text and icons on a coloured fill
inline constexpr QColor shadow{0x00, 0x00, 0x00};  // shades and shadows, always at an opacity
// Black at an opacity (0 … 255): shadows, scrims and pressed shades.
constexpr QColor shade(int alpha) { return QColor(0, 0, 0, alpha); }
// The soft shadow of cards: black at 5 %, 2 down, blur 10.
inline constexpr QColor softShadow{0, 0, 0, 13};

// Dark surfaces: full-page notices, the admin console, the device preview.
inline constexpr QColor darkSurface{0x0F, 0x17, 0x2A};
inline constexpr QColor darkSurfaceRaised{0x1E, 0x29, 0x3B};
inline constexpr QColor darkOutline{0x33, 0x41, 0x55};
inline constexpr QColor darkTrack{0x47, 0x55, 0x69};
inline constexpr QColor onDarkSurface{0xE2, 0xE8, 0xF0};
inline constexpr QColor onDarkMuted{0xB0, 0xB7, 0xC3};
inline constexpr QColor darkNotice{0x1E, 0x1E, 0x1E};  // the PC-only notice
inline constexpr QColor deviceBezel{0x02, 0x06, 0x17};
inline constexpr QColor deviceSynced{0x4A, 0xDE, 0x80};

// Primary (blue) and its tints.
inline constexpr QColor primary{0x3B, 0x82, 0xF6};
inline constexpr QColor primaryHover{0x25, 0x63, 0xEB};
inline constexpr QColor primaryContainer{0xEF, 0xF6, 0xFF};
inline constexpr QColor onPrimaryContainer{0x1E, 0x40, 0xAF};
inline constexpr QColor primaryOutline{0xBF, 0xDB, 0xFE};
inline constexpr QColor primaryTint{0xDB, 0xEA, 0xFE};
inline constexpr QColor info{0x25, 0x63, 0xEB};
inline constexpr QColor accentBlue{0x44, 0x8A, 0xFF};
inline constexpr QColor exportAccent{0x0E, 0xA5, 0xE9};
// The console's brand gradient (the navigation rail, the home screen's router tile).
inline constexpr QColor brandDark{0x1E, 0x3A, 0x8A};
inline constexpr QColor brand{0x25, 0x63, 0xEB};
inline constexpr QColor railTop{0xFA, 0xFB, 0xFF};

// Success (green).
inline constexpr QColor success{0x05, 0x96, 0x69};
inline constexpr QColor successStrong{0x04, 0x78, 0x57};
inline constexpr QColor successBright{0x10, 0xB9, 0x81};
inline constexpr QColor successContainer{0xEC, 0xFD, 0xF5};
inline constexpr QColor onSuccessContainer{0x06, 0x5F, 0x46};
inline constexpr QColor successOutline{0xA7, 0xF3, 0xD0};
inline constexpr QColor successTint{0xD1, 0xFA, 0xE5};

// Warning (amber) and critical (orange).
inline constexpr QColor warning{0xF5, 0x9E, 0x0B};
inline constexpr QColor warningStrong{0xD9, 0x77, 0x06};
inline constexpr QColor warningInk{0xB4, 0x53, 0x09};
inline constexpr QColor warningContainer{0xFF, 0xFB, 0xEB};
inline constexpr QColor onWarningContainer{0x92, 0x40, 0x0E};
inline constexpr QColor warningOutline{0xFC, 0xD3, 0x4D};
inline constexpr QColor warningTint{0xFE, 0xF3, 0xC7};
inline constexpr QColor warningDisabled{0xFD, 0xE6, 0x8A};
inline constexpr QColor critical{0xEA, 0x58, 0x0C};

// Danger (red).
inline constexpr QColor danger{0xDC, 0x26, 0x26};
inline constexpr QColor dangerStrong{0xB9, 0x1C, 0x1C};
inline constexpr QColor dangerDeep{0x7F, 0x1D, 0x1D};
inline constexpr QColor dangerBright{0xEF, 0x44, 0x44};
inline constexpr QColor dangerContainer{0xFE, 0xF2, 0xF2};
inline constexpr QColor dangerOutline{0xFE, 0xCA, 0xCA};
inline constexpr QColor dangerOutlineStrong{0xFC, 0xA5, 0xA5};
inline constexpr QColor dangerTint{0xFE, 0xE2, 0xE2};
inline constexpr QColor dangerAccent{0xFF, 0x52, 0x52};

// The pillars of the console (gradient start, gradient end) and their segmented slicers
// (selected, unselected, track, track border; the system slicer also on a dark page).
inline constexpr QColor systemPillar{0x80, 0x00, 0x20};
inline constexpr QColor systemPillarEnd{0xBC, 0x2A, 0x3E};
inline constexpr QColor clientsPillar{0x37, 0x30, 0xA3};
inline constexpr QColor clientsPillarEnd{0x4F, 0x46, 0xE5};
inline constexpr QColor financePillar{0x00, 0x5E, 0x38};
inline constexpr QColor financePillarEnd{0x05, 0x96, 0x69};
inline constexpr std::array<QColor, 4> systemSlicer{
    {{0x7A, 0x0C, 0x1E}, {0x47, 0x55, 0x69}, {0xF6, 0xEF, 0xF1}, {0xE4, 0xD2, 0xD6}}};
inline constexpr std::array<QColor, 2> systemSlicerOnDarkTrack{{{0x16, 0x22, 0x35}, {0x26, 0x35, 0x4D}}};
inline constexpr std::array<QColor, 4> clientsSlicer{
    {{0x15, 0x46, 0xC6}, {0x3B, 0x4D, 0x6B}, {0xEA, 0xF0, 0xFC}, {0xCE, 0xDD, 0xF7}}};
inline constexpr std::array<QColor, 4> financeSlicer{
    {{0x05, 0x5A, 0x35}, {0x2F, 0x4F, 0x42}, {0xE8, 0xF3, 0xEE}, {0xC6, 0xE0, 0xD3}}};

// The router banner's looks (gradient start, end): connected, saved but offline, not set up.
inline constexpr QColor routerConnected{0x06, 0x4E, 0x3B};
inline constexpr QColor routerConnectedEnd{0x05, 0x96, 0x69};
inline constexpr QColor routerSaved{0x1E, 0x3A, 0x8A};
inline constexpr QColor routerSavedEnd{0x25, 0x63, 0xEB};
inline constexpr QColor routerNotConfigured{0x37, 0x41, 0x51};
inline constexpr QColor routerNotConfiguredEnd{0x4B, 0x55, 0x63};

// The cards hub: its crimson accent with hover and tints, the customised blueprints' navy, the
// online (push) and offline (PDF only) modes, and the grey of unselected pane segments.
inline constexpr QColor cardsAccent{0x80, 0x00, 0x20};
inline constexpr QColor cardsAccentHover{0x66, 0x00, 0x1A};
inline constexpr QColor cardsAccentContainer{0xF9, 0xEC, 0xEF};
inline constexpr QColor cardsAccentSurface{0xFB, 0xF3, 0xF5};
inline constexpr QColor cardsAccentOutline{0xF1, 0xD5, 0xDC};
inline constexpr QColor customizedAccent{0x1E, 0x3A, 0x5F};
inline constexpr QColor customizedAccentContainer{0xE8, 0xEE, 0xF5};
inline constexpr QColor online{0x2E, 0x7D, 0x32};
inline constexpr QColor onlineContainer{0xE8, 0xF5, 0xE9};
inline constexpr QColor onlineOutline{0xA5, 0xD6, 0xA7};
inline constexpr QColor offline{0xE6, 0x51, 0x00};
inline constexpr QColor offlineContainer{0xFF, 0xF3, 0xE0};
inline constexpr QColor offlineOutline{0xFF, 0xCC, 0x80};
inline constexpr QColor paneInactive{0x75, 0x75, 0x75};
inline constexpr QColor routerPaneAccent{0x60, 0x7D, 0x8B};
inline constexpr QColor chipSurface{0xF3, 0xF4, 0xF6};
inline constexpr QColor chipOutline{0xE5, 0xE7, 0xEB};
inline constexpr QColor chipInk{0x6B, 0x72, 0x80};
inline constexpr QColor usedInk{0x9C, 0xA3, 0xAF};
inline constexpr QColor filterOutline{0xD1, 0xD5, 0xDB};
inline constexpr QColor filterActive{0x63, 0x66, 0xF1};

// The blueprint vault's light cards and delete buttons.
inline constexpr QColor vaultLightInk{0x61, 0x61, 0x61};
inline constexpr QColor vaultDeleteOutline{0xEF, 0x9A, 0x9A};
inline constexpr QColor vaultDelete{0xEF, 0x53, 0x50};

// The card designer and the A4 sheet: the card's frame and shadow, the alignment guides, the
// rulers, the selected element's outline, the sheet's border and header.
inline constexpr QColor designerCardBorder{0x9E, 0x9E, 0x9E};
inline constexpr QColor designerCardShadow{0, 0, 0, 38};
inline constexpr QColor designerGuide{0xFF, 0x8C, 0x00, 115};
inline constexpr QColor designerGuideGlow{0xFF, 0x8C, 0x00, 71};
inline constexpr QColor designerTick{0x61, 0x61, 0x61};
inline constexpr QColor designerRulerNumber{0x42, 0x42, 0x42};
inline constexpr QColor designerOutline{0x44, 0x8A, 0xFF, 128};
inline constexpr QColor swatchOutline{0xBD, 0xBD, 0xBD};
inline constexpr QColor paper{0xFF, 0xFF, 0xFF};
inline constexpr QColor paperInk{0x00, 0x00, 0x00};
inline constexpr QColor sheetBorder{0xE0, 0xE0, 0xE0};
inline constexpr QColor sheetHeaderFill{0xF1, 0xF1, 0xF1};
inline constexpr QColor sheetHeaderBorder{0x9E, 0x9E, 0x9E};
// The colours a card's background and texts can take in the designer, as stored (ARGB), and
// the ink of a new text element.
inline constexpr std::array<std::uint32_t, 9> cardSwatches{0xFFFFFFFF, 0xFFF3F4F6, 0xFF000000,
                                                           0xFF1E3A5F, 0xFF800020, 0xFF0F766E,
                                                           0xFFF97316, 0xFFF59E0B, 0xFF06B6D4};
inline constexpr std::uint32_t cardInkDefault = 0xFFFFFFFF;
inline constexpr std::uint32_t cardsAccentArgb = 0xFF800020;

// The sales desk: its orange, the badges of available, sold and promotional cards, revenue.
inline constexpr QColor deskAccent{0xBE, 0x55, 0x04};
inline constexpr QColor deskAvailable{0x3B, 0x82, 0xF6};
inline constexpr QColor deskSold{0x10, 0xB9, 0x81};
inline constexpr QColor deskPromotional{0xF5, 0x9E, 0x0B};
inline constexpr QColor deskRevenue{0x00, 0x5E, 0x38};

// The Live Inventory tab: the inventory section's violet and its tints, a low stock's red and
// dark red, the amber of cards not yet on the router, the tiles of synced and waiting templates.
inline constexpr QColor inventory{0x7C, 0x3A, 0xED};
inline constexpr QColor inventoryTint{0xF3, 0xE8, 0xFF};
inline constexpr QColor inventoryTintHover{0xE9, 0xD5, 0xFF};
inline constexpr QColor lowStock{0xE5, 0x39, 0x35};
inline constexpr QColor restock{0xD3, 0x2F, 0x2F};
inline constexpr QColor restockContainer{0xFF, 0xEB, 0xEE};
inline constexpr QColor notSynced{0xD9, 0x77, 0x06};
inline constexpr QColor inventoryTrack{0xE5, 0xE7, 0xEB};
inline constexpr QColor syncedTile{0xEC, 0xFD, 0xF5};
inline constexpr QColor waitingTile{0xF8, 0xFA, 0xFC};

// The SSH console: the terminal's near-black panes and fields, its text and prompt, and the
// colours of the eight macros in their order.
inline constexpr QColor terminalBackground{0x0B, 0x11, 0x1E};
inline constexpr QColor terminalField{0x11, 0x18, 0x27};
inline constexpr QColor terminalOutline{0x1F, 0x29, 0x37};
inline constexpr QColor terminalText{0xE2, 0xE8, 0xF0};
inline constexpr QColor terminalPrompt{0x22, 0xC5, 0x5E};
inline constexpr std::array<QColor, 8> sshMacroColours{primary, successBright, warning, inventory,
                                                       exportAccent, danger, critical, danger};

// Delegated accounts: the tints of the editor and viewer type tiles.
inline constexpr QColor onEditorContainer{0x1D, 0x4E, 0xD8};
inline constexpr QColor viewer{0x8B, 0x5C, 0xF6};
inline constexpr QColor viewerContainer{0xF5, 0xF3, 0xFF};
inline constexpr QColor onViewerContainer{0x6D, 0x28, 0xD9};

// Charts: the grid of the monthly line charts, and the series colours of a row of figures (the
// Live Inventory block's counts, in order).
inline constexpr QColor chartGrid{0x90, 0xA4, 0xAE, 110};
inline constexpr std::array<QColor, 6> chartSeries{inventory, success, danger, warning, filterActive, primary};

// The live metrics band: its metallic gradient, borders and crimson underline; the tiles' light
// gradient and texts; the caption pills (live, warning, plain); the accents of the system hub's
// live tiles, in the order of its figures.
inline constexpr QColor bandSteel1{0xC8, 0xCD, 0xD4};
inline constexpr QColor bandSteel2{0xE2, 0xE6, 0xEC};
inline constexpr QColor bandSteel3{0xCF, 0xD4, 0xDC};
inline constexpr QColor bandSteel4{0xB8, 0xBF, 0xC8};
inline constexpr QColor bandTopBorder{0xB0, 0xB7, 0xC0};
inline constexpr QColor bandBottomBorder{0xA3, 0xAB, 0xB6};
inline constexpr QColor bandUnderline{0x7A, 0x12, 0x24};
inline constexpr QColor tileTop = background;
inline constexpr QColor tileBottom{0xEE, 0xF2, 0xF7};
inline constexpr QColor tileEdge{0xFF, 0xFF, 0xFF, 224};
inline constexpr QColor tileLabel = onSurfaceLabel;
inline constexpr QColor pillLive = successTint;
inline constexpr QColor pillLiveText = successStrong;
inline constexpr QColor pillWarning = warningTint;
inline constexpr QColor pillWarningText = warningInk;
inline constexpr QColor pillPlain = outline;
inline constexpr QColor pillPlainText = onSurfaceSecondary;
inline constexpr std::array<QColor, 8> liveTileAccents{success, info,    warning,      inventory,
                                                       success, primary, systemPillar, danger};

// The risk dashboard: its slate ink (section titles, the export button, the top three ranks) and
// the heading row; the summary cards (all shops, then 95%+ … below 70%); the inactivity tiers
// (3+ weeks, 2 weeks, 1 week); the table's repayment (good from 85 %, fair from 60 %, poor), a
// settled due, free cards (cost, share), best and worst months, a missing figure and the second
// row's fill, and its headings' tints (due, free cards, best, worst).
inline constexpr QColor riskSlate = iconInk;
inline constexpr QColor riskHeading = onSurface;
inline constexpr std::array<QColor, 6> riskSummaryCards{
    {{0x60, 0x7D, 0x8B}, {0x22, 0xC5, 0x5E}, {0x3B, 0x82, 0xF6}, {0xFF, 0x98, 0x00}, {0xFF, 0x57, 0x22}, {0xF4, 0x43, 0x36}}};
inline constexpr std::array<QColor, 3> riskTiers{{dangerStrong, {0xC2, 0x41, 0x0C}, warningInk}};
inline constexpr QColor riskInactiveSection{0xFF, 0x98, 0x00};
inline constexpr QColor riskGood{0x16, 0xA3, 0x4A};
inline constexpr QColor riskFair{0xFF, 0x98, 0x00};
inline constexpr QColor riskPoor = danger;
inline constexpr QColor riskFreeCost{0x67, 0x3A, 0xB7};
inline constexpr QColor riskFreeShare{0x9C, 0x27, 0xB0};
inline constexpr QColor riskBestMonth = riskGood;
inline constexpr QColor riskWorstMonth{0xFF, 0x57, 0x22};
inline constexpr QColor riskNone = neutral;
inline constexpr QColor riskRowAlternate = background;
inline constexpr std::array<QColor, 4> riskHeadingTints{
    {dangerOutlineStrong, {0xD8, 0xB4, 0xFE}, {0x86, 0xEF, 0xAC}, {0xFD, 0xBA, 0x74}}};

// The network analytics screen: the live bar's tile accents by what they show; the dashboard's
// users (blue) and data (green) cards with their tints; its period pills; the trend chart's
// baseline, no-data stubs, bucket labels, empty text and the AM / PM band of a day; the loop
// alarm's critical and warning looks (accent, background, border).
inline constexpr QColor analyticsUsers = primary;
inline constexpr QColor analyticsUsersContainer = primaryContainer;
inline constexpr QColor analyticsData = successBright;
inline constexpr QColor analyticsDataContainer = successContainer;
inline constexpr QColor analyticsCpu = inventory;
inline constexpr QColor analyticsThroughput{0x08, 0x91, 0xB2};
inline constexpr QColor analyticsUptime = viewer;
inline constexpr QColor analyticsAlert = dangerBright;
inline constexpr QColor analyticsPillSelected = primary;
inline constexpr QColor analyticsPill = surfaceVariant;
inline constexpr QColor analyticsPillText = onSurfaceMuted;
inline constexpr QColor chartBaseline = chipOutline;
inline constexpr QColor chartNoData = filterOutline;
inline constexpr QColor chartBucketLabel = chipInk;
inline constexpr QColor chartEmptyText = swatchOutline;
inline constexpr QColor chartAm{0x0D, 0x94, 0x88};
inline constexpr QColor chartPm = warningInk;
inline constexpr QColor loopCritical = danger;
inline constexpr QColor loopCriticalContainer = dangerContainer;
inline constexpr QColor loopCriticalOutline = dangerOutlineStrong;
inline constexpr QColor loopWarning = warningStrong;
inline constexpr QColor loopWarningContainer = warningContainer;
inline constexpr QColor loopWarningOutline = warningOutline;

// The access-point comparison: the status pills (online, low, offline), the health bands
// (excellent, good, fair, poor), the loop ring's clear look, the uptime pills, the rows (selected,
// odd), the users count, the IP text, the restart button and the drill-down's band and badges.
inline constexpr QColor reportOnline = success;
inline constexpr QColor reportOnlineContainer{0xDC, 0xFC, 0xE7};
inline constexpr QColor reportLow = warningStrong;
inline constexpr QColor reportLowContainer = warningTint;
inline constexpr QColor reportOffline = danger;
inline constexpr QColor reportOfflineContainer = dangerTint;
inline constexpr QColor healthExcellent = success;
inline constexpr QColor healthGood = primary;
inline constexpr QColor healthFair = warningStrong;
inline constexpr QColor healthPoor = danger;
inline constexpr QColor loopClear = success;
inline constexpr QColor loopClearContainer = successTint;
inline constexpr QColor reportRowSelected = primaryContainer;
inline constexpr QColor reportRowOdd{0xFA, 0xFA, 0xFA};
inline constexpr QColor reportUsersIdle = usedInk;
inline constexpr QColor reportIp = analyticsThroughput;
inline constexpr QColor reportLiveDot = successBright;
inline constexpr QColor reportRestart = warning;
inline constexpr QColor reportRestartContainer{0xFF, 0xF7, 0xED};
inline constexpr QColor reportRestartOutline{0xFD, 0xBA, 0x74};
inline constexpr QColor reportLocationSet = success;
inline constexpr QColor reportLocationSetContainer = successContainer;
inline constexpr QColor reportBand = primaryContainer;
inline constexpr QColor reportTrack = outline;
inline constexpr QColor reportZoneChip = primary;
inline constexpr QColor reportZoneChipContainer = primaryTint;
inline constexpr QColor reportUnknownType = chipInk;

// The network operations screen: the status pills (all, active, unknown, pending, failed); the
// usage bars (limit reached, from 85 %, from 60 %, below for data and for time, no limit); the
// watchdog event kinds; the badge of a session without a card; the inner tab's accent.
inline constexpr QColor nopsPillAll = filterActive;
inline constexpr QColor nopsPillActive = successBright;
inline constexpr QColor nopsPillUnknown = warning;
inline constexpr QColor nopsPillPending = viewer;
inline constexpr QColor nopsPillFailed = dangerBright;
inline constexpr QColor nopsLimitReached = lowStock;
inline constexpr QColor nopsLimitHigh = vaultDelete;
inline constexpr QColor nopsLimitWarn{0xFF, 0xA7, 0x26};
inline constexpr QColor nopsLimitDataOk{0x00, 0x96, 0x88};
inline constexpr QColor nopsLimitTimeOk = filterActive;
inline constexpr QColor nopsLimitNone = filterOutline;
inline constexpr QColor nopsEventData = dangerBright;
inline constexpr QColor nopsEventTime = warning;
inline constexpr QColor nopsEventValidity = inventory;
inline constexpr QColor nopsEventBlock = analyticsThroughput;
inline constexpr QColor nopsEventUnblocked = success;
inline constexpr QColor nopsEventPurgeFailed = danger;
inline constexpr QColor nopsEventOther = chipInk;
inline constexpr QColor nopsNoCard = chipInk;
inline constexpr QColor nopsTabAccent = primary;

// The audit log: the badge of an action that removes or fails, adds, changes, warns, or none of
// these; the summary chips of the four severities.
inline constexpr QColor auditRemoved = dangerBright;
inline constexpr QColor auditAdded = successBright;
inline constexpr QColor auditChanged = primary;
inline constexpr QColor auditWarned = warning;
inline constexpr QColor auditOther = onSurfaceSubtle;
inline constexpr QColor severityCritical = dangerBright;
inline constexpr QColor severityWarning = warning;
inline constexpr QColor severitySuccess = successBright;
inline constexpr QColor severityInfo = exportAccent;

// The alerts tab: its sections' accents (GSM, Telegram, SMS, thresholds, cooldown) and the
// threshold groups (CPU, RAM, disk).
inline constexpr QColor alertGsm = successBright;
inline constexpr QColor alertTelegram{0x38, 0xBD, 0xF8};
inline constexpr QColor alertSms = primary;
inline constexpr QColor alertThresholds = warning;
inline constexpr QColor alertCooldown{0xA8, 0x55, 0xF7};
inline constexpr QColor alertPower = dangerBright;
inline constexpr QColor thresholdCpu = warning;
inline constexpr QColor thresholdRam = primary;
inline constexpr QColor thresholdDisk{0x14, 0xB8, 0xA6};

// The financial centre: the anchor tiles (opening teal, closing green), the KPI accents (income,
// expenses, dues, profit), the alert red of a deficit, the figure's ink, the tier header's
// gradient, the action buttons' gradients (income, expense, disabled grey), the dialogs' confirm
// buttons (income, expense, edit) and the expense categories in their declared order.
inline constexpr QColor financeOpening{0x0D, 0x94, 0x88};
inline constexpr QColor financeClosing = successStrong;
inline constexpr QColor financeIncome{0x16, 0xA3, 0x4A};
inline constexpr QColor financeExpense{0xBE, 0x12, 0x3C};
inline constexpr QColor financeDues = warningStrong;
inline constexpr QColor financeProfit = primaryHover;
inline constexpr QColor financeAlert = danger;
inline constexpr QColor financeFigure = onSurface;
inline constexpr QColor financeTierStart = financePillar;
inline constexpr QColor financeTierEnd = successStrong;
inline constexpr std::array<QColor, 2> financeIncomeAction{{financePillar, financePillarEnd}};
inline constexpr std::array<QColor, 2> financeExpenseAction{{systemPillar, systemPillarEnd}};
inline constexpr std::array<QColor, 2> financeActionDisabled{{usedInk, {0xB6, 0xBD, 0xC8}}};
inline constexpr QColor financeIncomeConfirm = successBright;
inline constexpr QColor financeExpenseConfirm = dangerBright;
inline constexpr QColor financeEditConfirm = exportAccent;
inline constexpr QColor financeDonutCentreLabel = onSurfaceSubtle;
inline constexpr std::array<QColor, 14> expenseTypes{{{0x63, 0x66, 0xF1},
                                                      {0xE1, 0x1D, 0x48},
                                                      {0x8B, 0x5C, 0xF6},
                                                      {0x06, 0xB6, 0xD4},
                                                      {0xF5, 0x9E, 0x0B},
                                                      {0x14, 0xB8, 0xA6},
                                                      {0xF9, 0x73, 0x16},
                                                      {0x64, 0x74, 0x8B},
                                                      {0x10, 0xB9, 0x81},
                                                      {0x3B, 0x82, 0xF6},
                                                      {0xEC, 0x48, 0x99},
                                                      {0xEF, 0x44, 0x44},
                                                      {0x0E, 0xA5, 0xE9},
                                                      {0x78, 0x71, 0x6C}}};

// The financial analytics. Charts: income, expenses, profit, dues, the growth chart's income,
// expenses, the trend line, the grid, the axis text and the tooltip's box. The general matrix:
// its header bands (group background / text for the month, income, dues, expenses and net
// groups), the month ink, the empty "-", highlighted cells (income, dues, expenses, gain, loss:
// background / text), the striped rows, the dividers, the bar after December and the summary
// rows' backgrounds. The ratios matrix: the quarters' colours and their label inks, the header
// and annual rows, its figures' inks and the grey "-". The detailed list: the type bar's fills,
// the strip's gradient and muted text, the table's header, striping and the badges' tints.
inline constexpr QColor analyticsIncome{0x10, 0xB9, 0x81};
inline constexpr QColor analyticsExpense{0xEF, 0x44, 0x44};
inline constexpr QColor analyticsProfit{0x25, 0x63, 0xEB};
inline constexpr QColor analyticsDues{0xF5, 0x9E, 0x0B};
inline constexpr QColor analyticsGrowthIncome{0x16, 0xA3, 0x4A};
inline constexpr QColor analyticsGrowthExpense{0xDC, 0x26, 0x26};
inline constexpr QColor analyticsTrend{0x7C, 0x3A, 0xED};
inline constexpr QColor analyticsGrid{0xEE, 0xEE, 0xEE};
inline constexpr QColor analyticsAxisText{0x47, 0x55, 0x69};
inline constexpr QColor analyticsTooltip{0x1E, 0x29, 0x3B};
inline constexpr QColor analyticsLegendText = onSurface;
inline constexpr QColor analyticsDark = onSurface;
inline constexpr QColor analyticsOnDark = surface;
inline constexpr QColor analyticsOnDarkDim{0xFF, 0xFF, 0xFF, 138};
inline constexpr std::array<QColor, 5> analyticsGroupBackground{
    {onSurface, {0x14, 0x53, 0x2D}, {0x92, 0x40, 0x0E}, {0x7F, 0x1D, 0x1D}, {0x78, 0x35, 0x0F}}};
inline constexpr std::array<QColor, 5> analyticsGroupText{
    {surface, {0x86, 0xEF, 0xAC}, {0xFD, 0xE6, 0x8A}, {0xFC, 0xA5, 0xA5}, {0xFF, 0xD7, 0x00}}};
inline constexpr QColor analyticsMonthInk{0x33, 0x41, 0x55};
inline constexpr QColor analyticsEmptyInk{0xCB, 0xD5, 0xE1};
inline constexpr QColor analyticsIncomeCell{0xDC, 0xFC, 0xE7};
inline constexpr QColor analyticsIncomeInk{0x15, 0x80, 0x3D};
inline constexpr QColor analyticsDuesCell{0xFE, 0xF3, 0xC7};
inline constexpr QColor analyticsDuesInk{0xB4, 0x53, 0x09};
inline constexpr QColor analyticsExpenseCell{0xFE, 0xE2, 0xE2};
inline constexpr QColor analyticsExpenseInk{0xDC, 0x26, 0x26};
inline constexpr QColor analyticsGainCell{0xFF, 0xF7, 0xED};
inline constexpr QColor analyticsGainInk{0x92, 0x40, 0x0E};
inline constexpr QColor analyticsStripe{0xF8, 0xFA, 0xFC};
inline constexpr QColor analyticsDivider{0xE2, 0xE8, 0xF0};
inline constexpr QColor analyticsYearBar{0xFB, 0xBF, 0x24};
// ALL MONTHS TOTAL, then AVERAGE PER MONTH: label, income, dues, a category, expenses, gain, loss.
inline constexpr std::array<QColor, 7> analyticsTotalsRow{{onSurface,
                                                          {0x14, 0x53, 0x2D},
                                                          {0xB4, 0x53, 0x09},
                                                          {0x7F, 0x1D, 0x1D},
                                                          {0x5B, 0x14, 0x14},
                                                          {0x78, 0x35, 0x0F},
                                                          {0x45, 0x0A, 0x0A}}};
inline constexpr std::array<QColor, 7> analyticsAveragesRow{{{0x33, 0x41, 0x55},
                                                            {0x15, 0x80, 0x3D},
                                                            {0xD9, 0x77, 0x06},
                                                            {0xB9, 0x1C, 0x1C},
                                                            {0x99, 0x1B, 0x1B},
                                                            {0xB4, 0x53, 0x09},
                                                            {0x7F, 0x1D, 0x1D}}};
inline constexpr std::array<QColor, 4> analyticsQuarters{
    {{0xDC, 0x26, 0x26}, {0x16, 0xA3, 0x4A}, {0xF5, 0x9E, 0x0B}, {0x93, 0x33, 0xEA}}};
inline constexpr std::array<QColor, 4> analyticsQuarterLabels{
    {{0xB9, 0x1C, 0x1C}, {0x15, 0x80, 0x3D}, {0xB4, 0x53, 0x09}, {0x7E, 0x22, 0xCE}}};
inline constexpr QColor analyticsAnnualRow = analyticsTooltip;
inline constexpr QColor analyticsNone{0x94, 0xA3, 0xB8};
inline constexpr QColor analyticsAllType = financePillar;
inline constexpr QColor analyticsSlate{0x64, 0x74, 0x8B};
inline constexpr QColor analyticsChevronOff{0xCB, 0xD5, 0xE1};
inline constexpr QColor analyticsTypeTrack{0xF1, 0xF5, 0xF9};
inline constexpr QColor analyticsIncomeBadge{0xD1, 0xFA, 0xE5};
inline constexpr QColor analyticsExpenseBadge{0xFE, 0xE2, 0xE2};
inline constexpr QColor analyticsStripEnd = analyticsTooltip;
inline constexpr QColor analyticsStripMuted{0xFF, 0xFF, 0xFF, 166};

// The phone's link strip to the PC: searching, syncing, linked, not reached.
inline constexpr QColor lanSearching{0x4F, 0x46, 0xE5};
inline constexpr QColor lanSyncing = info;
inline constexpr QColor lanLinked = success;
inline constexpr QColor lanNotReached = warningStrong;

// The shop reports: the page; the chart cards (title, border, dividers); the trend lines (sales,
// collected) and the rate chip; the card types' colours by their position in the list; the legend
// text; the segmented toggle (track, thumb, idle label); the filter dialog's ticks and Done; the
// zone button. The matrix: heading band and text, highlighted cells, row lines and the second
// rows' fill, the collection rate from 90 %, from 60 % and below, and none. The leaderboard's
// ratio tiers, collections, due and the ledger's sale, free, light "—", credit and export accent.
inline constexpr QColor reportsPage{0xF5, 0xF7, 0xFA};
inline constexpr QColor reportsCardTitle = iconInk;
inline constexpr QColor reportsCardOutline = outline;
inline constexpr QColor reportsCardDivider = surfaceVariant;
inline constexpr QColor reportsSales{0x8B, 0x5C, 0xF6};
inline constexpr QColor reportsCollected{0x14, 0xB8, 0xA6};
inline constexpr QColor reportsRateChip{0x0F, 0x76, 0x6E};
inline constexpr QColor reportsRateChipTint{0xCC, 0xFB, 0xF1};
inline constexpr std::array<QColor, 8> reportsCardTypes{{{0x63, 0x66, 0xF1}, {0x10, 0xB9, 0x81}, {0xF5, 0x9E, 0x0B},
                                                         {0xEF, 0x44, 0x44}, {0x3B, 0x82, 0xF6}, {0x8B, 0x5C, 0xF6},
                                                         {0x14, 0xB8, 0xA6}, {0xF9, 0x73, 0x16}}};
inline constexpr QColor reportsLegendText = onSurfaceMuted;
inline constexpr QColor reportsToggleTrack = surfaceVariant;
inline constexpr QColor reportsToggleOutline = outline;
inline constexpr QColor reportsToggleThumb = iconInk;
inline constexpr QColor reportsToggleIdle = onSurfaceMuted;
inline constexpr QColor reportsFilterTick{0x1D, 0x4E, 0xD8};
inline constexpr QColor reportsZoneButton = exportAccent;
inline constexpr QColor matrixHeading = onSurface;
inline constexpr QColor matrixText = onSurfaceLabel;
inline constexpr QColor matrixHighlight{0xF0, 0xF9, 0xFF};
inline constexpr QColor matrixRowLine = outline;
inline constexpr QColor matrixRowAlternate = background;
inline constexpr QColor matrixRateGood{0x4C, 0xAF, 0x50};
inline constexpr QColor matrixRateFair{0xFF, 0x98, 0x00};
inline constexpr QColor matrixRatePoor{0xF4, 0x43, 0x36};
inline constexpr QColor matrixNone = neutral;
inline constexpr QColor leaderGood = riskGood;
inline constexpr QColor leaderFair = riskFair;
inline constexpr QColor leaderPoor = riskPoor;
inline constexpr QColor leaderNone = neutral;
inline constexpr QColor ledgerSale = riskGood;
inline constexpr QColor ledgerFree{0x7C, 0x3A, 0xED};
inline constexpr QColor ledgerFreeLight{0xC4, 0xB5, 0xFD};
inline constexpr QColor ledgerMuted = onSurfaceSubtle;
inline constexpr QColor ledgerOwed = danger;
inline constexpr QColor ledgerCollectedLight{0x86, 0xEF, 0xAC};
inline constexpr QColor ledgerDueLight{0xFC, 0xA5, 0xA5};
inline constexpr QColor ledgerDimWhite{0xFF, 0xFF, 0xFF, 0x99};
inline constexpr QColor ledgerExport{0xF9, 0x73, 0x16};

// The backup centre: the teal of success and of Drive pushes, the red of a failed Drive test,
// the orange of Drive not configured, the amber of the router's reboot.
inline constexpr QColor backupTeal{0x0D, 0x94, 0x88};
inline constexpr QColor backupTealContainer{0xF0, 0xFD, 0xFA};
inline constexpr QColor backupRed = dangerBright;
inline constexpr QColor backupOrange = critical;
inline constexpr QColor backupAmber = warningStrong;

// The shops registry: its blue accent; the collect rate's tones (good, fair, poor); the due owed,
// settled and in the shop's favour; the collected figures' teal; the serial badge, the star and
// the idle mark of a shop; today's collections on the dark pill; the cards inventory panel's
// stock colours (in stock, low) and its card borders.
inline constexpr QColor registryAccent = info;
inline constexpr QColor rateGood = successBright;
inline constexpr QColor rateFair = warning;
inline constexpr QColor ratePoor = dangerBright;
inline constexpr QColor dueOwed = dangerBright;
inline constexpr QColor dueSettled = onSurface;
inline constexpr QColor dueCredit = successBright;
inline constexpr QColor registryTeal{0x0D, 0x94, 0x88};
// The sale and collection dialog's accent (header, headings, totals, its button and message).
inline constexpr QColor saleAccent{0xBE, 0x55, 0x04};
inline constexpr QColor serialBadge = primaryContainer;
inline constexpr QColor onSerialBadge = onPrimaryContainer;
inline constexpr QColor shopStar = warning;
inline constexpr QColor idleMark = neutral;
inline constexpr QColor todayPill = darkSurface;
inline constexpr QColor todayAbove{0x86, 0xEF, 0xAC};
inline constexpr QColor todayBelow = dangerOutlineStrong;
inline constexpr QColor todayZero = onAccent;
inline constexpr QColor stockOk = successStrong;
inline constexpr QColor stockLow = lowStock;
inline constexpr QColor stockLowBorder = dangerOutline;
inline constexpr QColor stockTrack = inventoryTrack;
inline constexpr QColor pillEmpty = dangerBright;

// Free cards and the registry settings: the free cards' failure red and result indigo, a plain
// message's grey, the settings header's navy and the zone badge.
inline constexpr QColor freeCardsFailed = restock;
inline constexpr QColor freeCardsDistributed{0x30, 0x3F, 0x9F};
inline constexpr QColor plainMessage = darkSurfaceRaised;
inline constexpr QColor settingsHeader = darkSurface;
inline constexpr QColor zoneBadge = primaryContainer;
inline constexpr QColor onZoneBadge = onPrimaryContainer;

// Online vending: the wallets' badges (Jaib, Jawali, M-Floos, Kuraimi, any other), the page's
// grey, the figures' teal and navy, the amounts' green, the stock badges (low, in stock), the
// diagnostic stream's dark box and its ink, a red message.
inline constexpr QColor walletJaib = inventory;
inline constexpr QColor walletJawali = riskGood;
inline constexpr QColor walletMFloos = critical;
inline constexpr QColor walletKuraimi{0x02, 0x84, 0xC7};
inline constexpr QColor walletOther = cardsAccent;
inline constexpr QColor vendingPage{0xF5, 0xF7, 0xFA};
inline constexpr QColor vendingTeal{0x0F, 0x76, 0x6E};
inline constexpr QColor vendingNavy = customizedAccent;
inline constexpr QColor vendingAmount = riskGood;
inline constexpr QColor vendingLowStock = dangerTint;
inline constexpr QColor vendingLowStockInk = dangerStrong;
inline constexpr QColor vendingInStock = customizedAccentContainer;
inline constexpr QColor vendingStream = darkSurface;
inline constexpr QColor vendingStreamInk = alertTelegram;
inline constexpr QColor vendingNoBlueprintInk{0x99, 0x1B, 0x1B};
inline constexpr QColor vendingFailure = restock;

}  // namespace kiv::AppColors
