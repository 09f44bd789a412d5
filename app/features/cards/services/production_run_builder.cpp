/*
 * Copies the request, the computed sheet layout and the template into one parameter object, then
 * adds the logo in a coroutine. `build` calls `params` ahead of its only wait, so the preferences
 * and the engine name are read while the builder still exists. A host or logo that cannot be read
 * becomes a default value instead of an error.
 */
#include "production_run_builder.h"

#include "core/config/preferences.h"
#include "core/models/app_settings.h"
#include "core/repositories/branding_repository.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/utils/generate_run_layout.h"

namespace kiv {

namespace {

// A free function that takes the shared pointer by value: the coroutine's own frame keeps the
// repository alive while the read is pending, whatever happens to the builder.
QCoro::Task<QByteArray> logoOf(std::shared_ptr<BrandingRepository> branding)
{
    if (!branding)
        co_return QByteArray();
    try {
        co_return (co_await branding->getLogoBytes()).value_or(QByteArray());
    } catch (...) {
        // No repository, no stored logo and a failed read all end as the same empty array.
        co_return QByteArray();
    }
}

}  // namespace

ProductionRunBuilder::ProductionRunBuilder(const Preferences& preferences, std::shared_ptr<BrandingRepository> branding,
                                           EngineName engineName)
    : m_preferences(preferences), m_branding(std::move(branding)), m_engineName(std::move(engineName))
{
}

QString ProductionRunBuilder::hotspotHost() const
{
    try {
        return ProductionEngineService::qrHotspotHost(m_preferences.getString(AppSettings::kHotspotDnsKey));
    } catch (...) {
        return ProductionEngineService::kDefaultHotspotHost;
    }
}

ProductionRunParams ProductionRunBuilder::params(const ProductionRequest& request) const
{
    const CardTemplate& t = request.cardTemplate;
    const GenerateRunLayout layout = GenerateRunLayout::compute(request.settings, request.cardsPerPageText);
    ProductionRunParams params;
    params.cardTemplate = t;
    params.count = request.count;
    params.cardsPerPage = layout.cardsPerPage;
    params.localMode = request.offline;
    params.languageCode = request.languageCode;
    // Calling an empty std::function throws, so it is tested first; the fallback is the field
    // default of a fresh AppSettings.
    params.provisioningEngine = m_engineName ? m_engineName() : AppSettings{}.provisioningEngine;

    PdfVoucherBatchParams& pdf = params.printLayout;
    // Must stay ahead of the grid assignments below, so that the computed layout has the last word
    // on the fields it sets.
    pdf.applyPrintLayout(request.settings);
    pdf.gridCols = layout.columns;
    pdf.gridRows = layout.rows;
    pdf.cardWidthPt = layout.cellWidthPt;
    pdf.cardHeightPt = layout.cellHeightPt;
    pdf.marginPt = layout.marginPt;
    pdf.spacingPt = layout.spacingPt;
    // Tests presence, not value: a slot numbered 0 still counts as a preset slot.
    pdf.hasPresetSlot = t.kivTemplateId.has_value();
    const CardPrintOptions& o = request.options;
    pdf.showNetwork = o.network;
    pdf.showData = o.dataLimit;
    pdf.showTimeLimit = o.timeLimit;
    pdf.showPeriod = o.period;
    pdf.showType = o.cardType;
    pdf.showQr = o.qr;
    pdf.showBarcode = o.barcode;

    applyTemplate(pdf, t);
    pdf.showLogo = true;
    pdf.hotspotDns = hotspotHost();
    return params;
}

void ProductionRunBuilder::applyTemplate(PdfVoucherBatchParams& pdf, const CardTemplate& t)
{
    pdf.networkName = t.networkName;
    pdf.cardType = t.cardType;
    pdf.dataLimit = t.dataLimit;
    pdf.dataUnit = t.dataUnit;
    pdf.totalValidity = t.totalValidity;
    pdf.validityUnit = t.validityUnit;
    pdf.activePeriod = t.activePeriod;
    pdf.activePeriodUnit = t.activePeriodUnit;
    pdf.setCardColor(t.cardColor);
}

// The request is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<ProductionRunParams> ProductionRunBuilder::build(ProductionRequest request) const
{
    ProductionRunParams out = params(request);
    // Nothing of this builder is used after the wait: it may be gone by then.
    std::shared_ptr<BrandingRepository> branding = m_branding;
    out.printLayout.logoBytes = co_await logoOf(std::move(branding));
    co_return out;
}

}  // namespace kiv
