#pragma once
// The codes printed on the card sheets, read back:
//   page header   "PAGE" + batch key + first + "TO" + last     PAGE250101120000A1B2C3D41TO51
//   card          "CARD" + batch key + sequence number (1–6 digits, above 0)
//   legacy page   "PAGE:<batch text>:<first>:<last>"
//   legacy card   "CARD:<batch text>:<sequence number>"
// "PAGE", "CARD" and "TO" in any case; blanks around the text ignored.
//
// The batch key (1 to 25 letters and digits) runs straight into the numbers, and may itself end
// in digits. The sheets print the last 20 letters and digits of the batch id, so the 20
// characters after "PAGE"/"CARD" are tried first; when the text is too short for that, or those
// 20 name no stored batch, the other splits are tried, longest key first.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct CodeSplit {
    QString batchText;  // as printed
    std::int64_t first = 0;
    std::int64_t last = 0;
    // False for a split whose numbers break the form (a card number 0 after the printed key):
    // such a code is refused when its key names a stored batch.
    bool valid = true;

    bool operator==(const CodeSplit&) const = default;
};

struct ScannedCode {
    enum class Kind { page, card };
    Kind kind = Kind::card;
    bool legacy = false;
    // The splits to try, in order (a legacy code has exactly one).
    std::vector<CodeSplit> splits;

    // The text as a code; none when it fits no form.
    static std::optional<ScannedCode> parse(const QString& text);
};

// What a code names among the stored batch ids.
struct ResolvedCode {
    // The split taken: the first valid one whose key names a stored batch, else the first valid.
    CodeSplit split;
    std::optional<QString> batchId;  // none: no stored batch
};

// None when the code is refused (its printed key names a stored batch but its numbers break
// the form).
std::optional<ResolvedCode> resolveScannedCode(const ScannedCode& code, const QStringList& storedBatchIds);

}  // namespace kiv
