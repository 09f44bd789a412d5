#pragma once
// What the benchmarks share: milliseconds of a timer, the median of runs, the figure's text
// (two decimals below 10, one above), and waiting for a coroutine on a nested event loop.

#include "core/utils/dart_format.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <vector>

namespace kiv::bench {

inline double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline QString fixed(double value)
{
    return DartFormat::toStringAsFixed(value, value < 10 ? 2 : 1);
}

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

}  // namespace kiv::bench
