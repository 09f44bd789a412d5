#pragma once
// The one place where a production run's parameters are made: from the operator's request (the
// template, the count, the print layout and elements), the provisioning engine the settings
// name, the hotspot address in the preference store (as the QR codes' host) and the branding's
// logo. The figures of the sheet are those of GenerateRunLayout.

#include "features/cards/services/production_request.h"
#include "features/cards/services/production_run_params.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kiv {

class BrandingRepository;
class Preferences;

class ProductionRunBuilder {
public:
    using EngineName = std::function<QString()>;

    // `branding`: none prints no logo. `engineName`: the settings' provisioning engine when
    // asked; "usermanager" without one.
    ProductionRunBuilder(const Preferences& preferences, std::shared_ptr<BrandingRepository> branding, EngineName engineName);

    // Everything but the logo, now.
    ProductionRunParams params(const ProductionRequest& request) const;
    // With the logo, read from the database; a failed read prints none.
    QCoro::Task<ProductionRunParams> build(ProductionRequest request) const;
    // The QR codes' host from the stored hotspot address; the default address when there is
    // none or it cannot be read.
    QString hotspotHost() const;
    // The template's printed values on the sheets: network, type, limits and colour.
    static void applyTemplate(PdfVoucherBatchParams& pdf, const CardTemplate& t);

private:
    const Preferences& m_preferences;
    std::shared_ptr<BrandingRepository> m_branding;
    EngineName m_engineName;
};

}  // namespace kiv
