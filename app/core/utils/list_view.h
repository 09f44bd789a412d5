#pragma once
// A list that state holders hand out: replaced whole on every change, never changed in place, so
// that a list taken earlier keeps its contents.

#include <memory>
#include <vector>

namespace kiv {

template <typename T>
using ListView = std::shared_ptr<const std::vector<T>>;

}  // namespace kiv
