#pragma once
// The colours of the console's one light theme and of its dark admin and notice surfaces. Widgets
// that paint themselves take their colours from here; standard widgets get them through the
// palette and the stylesheet (AppTheme).

#include <QColor>

namespace kiv::AppColors {

inline const QColor primary{0x3B, 0x82, 0xF6};
inline const QColor background{0xF8, 0xFA, 0xFC};
inline const QColor surface{0xFF, 0xFF, 0xFF};
inline const QColor textStrong{0x0F, 0x17, 0x2A};
inline const QColor textMuted{0x64, 0x74, 0x8B};
inline const QColor iconDark{0x1E, 0x29, 0x3B};
inline const QColor border{0xE2, 0xE8, 0xF0};
inline const QColor borderStrong{0xCB, 0xD5, 0xE1};
inline const QColor selectedRow{0xF1, 0xF5, 0xF9};

// Dark surfaces: full-page notices and the admin console.
inline const QColor darkPage{0x0F, 0x17, 0x2A};
inline const QColor adminCard{0x1E, 0x29, 0x3B};
inline const QColor adminBorder{0x33, 0x41, 0x55};
inline const QColor adminLabel{0x94, 0xA3, 0xB8};
inline const QColor adminTrack{0x47, 0x55, 0x69};
inline const QColor neutralGrey{0x9E, 0x9E, 0x9E};
inline const QColor filterBorder{0xD1, 0xD5, 0xDB};
inline const QColor indigo{0x63, 0x66, 0xF1};

inline const QColor redAccent{0xFF, 0x52, 0x52};
inline const QColor blueAccent{0x44, 0x8A, 0xFF};
inline const QColor amber{0xF5, 0x9E, 0x0B};
inline const QColor success{0x05, 0x96, 0x69};
inline const QColor danger{0xDC, 0x26, 0x26};
inline const QColor info{0x25, 0x63, 0xEB};
inline const QColor white{0xFF, 0xFF, 0xFF};

// The cards hub: its crimson accent, the online (push) and offline (PDF only) modes, and the
// grey of unselected pane segments.
inline const QColor crimson{0x80, 0x00, 0x20};
inline const QColor onlineGreen{0x2E, 0x7D, 0x32};
inline const QColor offlineOrange{0xE6, 0x51, 0x00};
inline const QColor grey600{0x75, 0x75, 0x75};
inline const QColor blueGrey{0x60, 0x7D, 0x8B};

// Material greys and reds of the blueprint vault's light cards and delete buttons.
inline const QColor grey500{0x9E, 0x9E, 0x9E};
inline const QColor grey700{0x61, 0x61, 0x61};
inline const QColor red200{0xEF, 0x9A, 0x9A};
inline const QColor red400{0xEF, 0x53, 0x50};

// The Live Inventory tab: the inventory section's violet, a low stock's red and dark red, and
// the amber of cards not yet on the router.
inline const QColor violet{0x7C, 0x3A, 0xED};
inline const QColor lowStockRed{0xE5, 0x39, 0x35};
inline const QColor restockRed{0xD3, 0x2F, 0x2F};
inline const QColor syncAmber{0xD9, 0x77, 0x06};

// The soft shadow of cards: black at 5 %, 2 down, blur 10.
inline const QColor softShadow{0, 0, 0, 13};

// The live metrics band: its metallic gradient, borders and crimson underline; the tiles' light
// gradient and texts; the caption pills (live, warning, plain) and the bars' track.
inline const QColor bandSteel1{0xC8, 0xCD, 0xD4};
inline const QColor bandSteel2{0xE2, 0xE6, 0xEC};
inline const QColor bandSteel3{0xCF, 0xD4, 0xDC};
inline const QColor bandSteel4{0xB8, 0xBF, 0xC8};
inline const QColor bandTopBorder{0xB0, 0xB7, 0xC0};
inline const QColor bandBottomBorder{0xA3, 0xAB, 0xB6};
inline const QColor bandUnderline{0x7A, 0x12, 0x24};
inline const QColor tileTop{0xF8, 0xFA, 0xFC};
inline const QColor tileBottom{0xEE, 0xF2, 0xF7};
inline const QColor tileEdge{0xFF, 0xFF, 0xFF, 224};
inline const QColor tileLabel{0x33, 0x41, 0x55};
inline const QColor pillLive{0xD1, 0xFA, 0xE5};
inline const QColor pillLiveText{0x04, 0x78, 0x57};
inline const QColor pillWarning{0xFE, 0xF3, 0xC7};
inline const QColor pillWarningText{0xB4, 0x53, 0x09};
inline const QColor pillPlain{0xE2, 0xE8, 0xF0};
inline const QColor pillPlainText{0x47, 0x55, 0x69};

}  // namespace kiv::AppColors
