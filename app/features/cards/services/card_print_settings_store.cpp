/*
 * Turns a card layout into flat preference keys and back. load() and saveToPrefix() meet only
 * through the key suffixes below: one prefix is chosen per set, and each suffix is appended to it
 * on both sides. The background path travels apart from the set, through saveCardBackground() and
 * the template's own key, so saving a layout leaves it as it was. Nothing is kept between calls;
 * all state lives in the Preferences object passed in.
 */
#include "card_print_settings_store.h"

#include "core/config/preferences.h"

namespace kiv {

namespace {

// The key suffixes of a stored set.
const QString kLayoutJson = QStringLiteral("layout_json");
// Besides holding a value, this key marks that a template has its own set: load() tests for it
// alone. A set written without it would be passed over in favour of the global one.
const QString kFontScale = QStringLiteral("font_scale");
const QString kPinFont = QStringLiteral("pin_font_pt");
const QString kDataFont = QStringLiteral("data_font_pt");
const QString kNetworkFont = QStringLiteral("network_font_pt");
const QString kTimeLimitFont = QStringLiteral("timelimit_font_pt");
const QString kPeriodFont = QStringLiteral("period_font_pt");
const QString kTypeFont = QStringLiteral("type_font_pt");
const QString kQrSize = QStringLiteral("qr_size_pt");
const QString kBarcodeSize = QStringLiteral("barcode_size_pt");
const QString kDataInHeader = QStringLiteral("data_in_header");
const QString kAutoLayout = QStringLiteral("auto_layout");
const QString kManualMode = QStringLiteral("manual_mode");
const QString kCardWidth = QStringLiteral("card_w_mm");
const QString kCardHeight = QStringLiteral("card_h_mm");
const QString kMargins = QStringLiteral("margins_px");
const QString kSpacing = QStringLiteral("spacing_px");
const QString kDpi = QStringLiteral("print_dpi");
const QString kGridCols = QStringLiteral("grid_cols");
const QString kGridRows = QStringLiteral("grid_rows");
const QString kFontFamily = QStringLiteral("font_family");
const QString kBgFit = QStringLiteral("bg_fit");

}  // namespace

// For the id "7" this gives "pdf_card_7_", so the font scale is kept under
// "pdf_card_7_font_scale". The global card size keys, "pdf_card_w_mm" and "pdf_card_h_mm", begin
// with "pdf_card_" too, so a key search by that start alone would also find them.
QString CardPrintSettingsStore::templatePrefix(const QString& templateId)
{
    return QStringLiteral("pdf_card_") + templateId + QLatin1Char('_');
}

QString CardPrintSettingsStore::backgroundKey(const QString& templateId)
{
    return templatePrefix(templateId) + QStringLiteral("global_bg");
}

// The two sets are not merged. Once a template has its own set, a key missing from it takes the
// built-in default and not the global value: without "pdf_card_7_print_dpi", template 7 gets the
// default dpi even when "pdf_print_dpi" is stored.
CardSettings CardPrintSettingsStore::load(const Preferences& prefs,
                                          const std::optional<QString>& templateId)
{
    QString prefix = kGlobalPrefix;
    if (templateId && prefs.containsKey(templatePrefix(*templateId) + kFontScale))
        prefix = templatePrefix(*templateId);

    // A default-constructed object supplies the fallbacks, so a default changed in CardSettings
    // also changes what is read for keys that are not stored.
    const CardSettings d;
    auto real = [&](const QString& suffix, double fallback) {
        return prefs.getDouble(prefix + suffix).value_or(fallback);
    };
    auto flag = [&](const QString& suffix, bool fallback) {
        return prefs.getBool(prefix + suffix).value_or(fallback);
    };
    auto whole = [&](const QString& suffix, int fallback) {
        // Narrows the stored 64-bit number back to int, the reverse of the widening in
        // saveToPrefix().
        return int(prefs.getInt(prefix + suffix).value_or(fallback));
    };
    auto text = [&](const QString& suffix, const QString& fallback) {
        return prefs.getString(prefix + suffix).value_or(fallback);
    };

    CardSettings s;
    // Read by template id and not through the chosen prefix, so a template that still uses the
    // global layout keeps its own background.
    s.globalBgPath = templateId ? prefs.getString(backgroundKey(*templateId)) : std::nullopt;
    s.layoutJson = text(kLayoutJson, d.layoutJson);
    s.fontScale = real(kFontScale, d.fontScale);
    s.pinFontPt = real(kPinFont, d.pinFontPt);
    s.dataFontPt = real(kDataFont, d.dataFontPt);
    s.networkFontPt = real(kNetworkFont, d.networkFontPt);
    s.timeLimitFontPt = real(kTimeLimitFont, d.timeLimitFontPt);
    s.periodFontPt = real(kPeriodFont, d.periodFontPt);
    s.typeFontPt = real(kTypeFont, d.typeFontPt);
    s.qrSizePt = real(kQrSize, d.qrSizePt);
    s.barcodeSizePt = real(kBarcodeSize, d.barcodeSizePt);
    s.dataInHeader = flag(kDataInHeader, d.dataInHeader);
    s.autoLayout = flag(kAutoLayout, d.autoLayout);
    s.manualMode = flag(kManualMode, d.manualMode);
    s.cardWidthMm = real(kCardWidth, d.cardWidthMm);
    s.cardHeightMm = real(kCardHeight, d.cardHeightMm);
    s.marginsPx = real(kMargins, d.marginsPx);
    s.spacingPx = real(kSpacing, d.spacingPx);
    s.dpi = whole(kDpi, d.dpi);
    s.gridCols = whole(kGridCols, d.gridCols);
    s.gridRows = whole(kGridRows, d.gridRows);
    s.fontFamily = text(kFontFamily, d.fontFamily);
    s.bgFit = text(kBgFit, d.bgFit);
    return s;
}

// Saving under a template's prefix also writes its font scale, and from then on load() uses that
// set: later changes to the global set no longer reach the template. A new setting needs a suffix,
// a line in load() and an entry here, or it falls back to its default on the next load.
void CardPrintSettingsStore::saveToPrefix(Preferences& prefs, const QString& prefix,
                                          const CardSettings& s)
{
    const auto real = [](double v) { return PrefValue(v); };
    const auto whole = [](int v) { return PrefValue(std::int64_t(v)); };
    prefs.setAll({
        {prefix + kLayoutJson, s.layoutJson},
        {prefix + kFontScale, real(s.fontScale)},
        {prefix + kPinFont, real(s.pinFontPt)},
        {prefix + kDataFont, real(s.dataFontPt)},
        {prefix + kNetworkFont, real(s.networkFontPt)},
        {prefix + kTimeLimitFont, real(s.timeLimitFontPt)},
        {prefix + kPeriodFont, real(s.periodFontPt)},
        {prefix + kTypeFont, real(s.typeFontPt)},
        {prefix + kQrSize, real(s.qrSizePt)},
        {prefix + kBarcodeSize, real(s.barcodeSizePt)},
        {prefix + kDataInHeader, s.dataInHeader},
        {prefix + kAutoLayout, s.autoLayout},
        {prefix + kManualMode, s.manualMode},
        {prefix + kCardWidth, real(s.cardWidthMm)},
        {prefix + kCardHeight, real(s.cardHeightMm)},
        {prefix + kMargins, real(s.marginsPx)},
        {prefix + kSpacing, real(s.spacingPx)},
        {prefix + kDpi, whole(s.dpi)},
        {prefix + kGridCols, whole(s.gridCols)},
        {prefix + kGridRows, whole(s.gridRows)},
        {prefix + kFontFamily, s.fontFamily},
        {prefix + kBgFit, s.bgFit},
    });
}

void CardPrintSettingsStore::saveCardBackground(Preferences& prefs, const QString& templateId,
                                                const std::optional<QString>& path)
{
    // Only the background key is touched. Setting a background therefore does not give the
    // template a layout set of its own.
    if (path)
        prefs.setString(backgroundKey(templateId), *path);
    else
        prefs.remove(backgroundKey(templateId));
}

}  // namespace kiv
