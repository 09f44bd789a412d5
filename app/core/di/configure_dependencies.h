#pragma once
// Fills the service locator with the process-wide services. Nothing is built here: each lazy
// singleton is created at its first lookup, resolving its own dependencies then.

#include <QCoro/QCoroTask>

namespace kiv {

class ServiceLocator;

QCoro::Task<void> configureDependencies();
void registerDependencies(ServiceLocator& locator);

}  // namespace kiv
