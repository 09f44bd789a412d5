#pragma once
// The card holder's part in the owner's clean slate: it empties its templates, subscriber cards
// and stock figures in memory and notifies (the clean slate removes the stored copies itself).

namespace kiv {

class ResettableInventory {
public:
    virtual ~ResettableInventory() = default;
    virtual void clearForReset() = 0;
};

}  // namespace kiv
