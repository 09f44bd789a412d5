#pragma once
// The rules of the router cleaner tab, the clean slate panel and the router tab that need no
// widgets: the typed confirmations, the width classes of their layouts, and the gateway address
// check.

#include <QString>

#include <optional>

namespace kiv::RouterCleanerRules {

inline const QString kDeleteWord = QStringLiteral("DELETE");
inline const QString kResetWord = QStringLiteral("RESET");

// The typed text, without surrounding blanks, equals the word exactly (capitals included).
bool typedWordMatches(const QString& typed, const QString& word);

// The cleaner's three filters: 3 columns from 720, 2 from 480, else 1.
int filterColumns(int width);
// Each filter's width for that many columns, 16 apart.
int filterWidth(int width, int columns);
// The two retention sliders side by side from 820.
bool slidersSideBySide(int width);
// The preview banner beside the delete button (280 wide) from 760.
bool bannerBesideButton(int width);
// The clean slate's wipe rows in two columns from 640.
int wipeColumns(int width);
// The router tab's four cards two by two from 820.
bool routerCardsTwoByTwo(int width);

// The gateway address after the settings' own clean-up (blanks trimmed, scheme, "/login" and
// trailing slashes removed), or none when it would break the login link printed in every QR
// code: a blank or a control character, "?" or "#" inside.
std::optional<QString> acceptedGateway(const QString& typed);
// Not four dotted digit groups but a web name ("www." or .com, .net, .org, .io, .co, .info,
// .biz followed by a dot or the end).
bool looksExternal(const QString& address);

}  // namespace kiv::RouterCleanerRules
