#pragma once
// One production run as its caller follows it: what it is started with, and what it tells once
// the engine has it. The sheets' files come before the run returns; the push result once, after
// it returned, from the engine's background stage. The caller owns the run: when it is gone
// (its page closed), the engine goes on and tells nobody.

#include "features/cards/services/production_run_params.h"
#include "features/cards/services/push_report.h"

#include <QObject>
#include <QStringList>

#include <optional>

namespace kiv {

class ProductionRun : public QObject {
    Q_OBJECT
public:
    explicit ProductionRun(ProductionRunParams params, QObject* parent = nullptr);

    const ProductionRunParams& params() const { return m_params; }
    // The saved sheets, in order; empty until they are saved.
    const QStringList& sheetFiles() const { return m_sheets; }
    // The push result; none until the background stage has it.
    const std::optional<PushReport>& pushReport() const { return m_push; }

    // The engine's reports; each keeps its value and emits the run's own signal.
    void reportSheetsSaved(const QStringList& files);
    void reportPush(const PushReport& report);

signals:
    void sheetsSaved(const QStringList& files);
    void pushFinished(const kiv::PushReport& report);

private:
    ProductionRunParams m_params;
    QStringList m_sheets;
    std::optional<PushReport> m_push;
};

}  // namespace kiv
