#pragma once
// Which elements a card sheet prints beside the PIN, which is always printed.

namespace kiv {

struct CardPrintOptions {
    bool network = true;
    bool dataLimit = true;
    bool timeLimit = true;
    bool period = true;
    bool cardType = true;
    bool qr = true;
    bool barcode = true;

    bool all() const { return network && dataLimit && timeLimit && period && cardType && qr && barcode; }
    static CardPrintOptions every(bool on) { return {on, on, on, on, on, on, on}; }
    bool operator==(const CardPrintOptions&) const = default;
};

}  // namespace kiv
