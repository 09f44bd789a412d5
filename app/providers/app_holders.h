#pragma once
// The ten state holders of the root view, in their order.

namespace kiv {

class ProviderTree;

void declareAppHolders(ProviderTree& tree);

}  // namespace kiv
