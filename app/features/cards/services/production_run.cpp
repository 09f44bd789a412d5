/*
 * Each report is stored before its signal goes out, so a slot that reads the run's getters already
 * finds the new value.
 */
#include "production_run.h"

namespace kiv {

ProductionRun::ProductionRun(ProductionRunParams params, QObject* parent) : QObject(parent), m_params(std::move(params)) {}

void ProductionRun::reportSheetsSaved(const QStringList& files)
{
    m_sheets = files;
    emit sheetsSaved(m_sheets);
}

void ProductionRun::reportPush(const PushReport& report)
{
    m_push = report;
    emit pushFinished(report);
}

}  // namespace kiv
