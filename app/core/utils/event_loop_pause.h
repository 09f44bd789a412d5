#pragma once
// A pause of a coroutine that keeps the event loop running.

#include <QCoro/QCoroTask>

#include <chrono>

namespace kiv {

QCoro::Task<void> pauseFor(std::chrono::milliseconds duration);

}  // namespace kiv
