/*
 * Reads a scanned text as a page or a single card and finds the batch it belongs to. The compact
 * form has no separator between batch key and number, so a key ending in digits allows several
 * readings. Parsing keeps them all as splits in order of preference, and resolveScannedCode
 * settles on one by comparing them with the stored batch ids. Text the compact readers refuse is
 * tried in the form separated by colons.
 */
#include "scanned_code.h"

#include "core/data/local/vouchers_database.h"
#include "core/utils/number_text.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr int kPrintedKey = 20;
constexpr int kMaxKey = 25;
constexpr int kMaxCardDigits = 6;

// Written out for ASCII because QChar's own tests also accept letters and digits of other scripts.
bool isAsciiAlnum(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Empty text fails, so a missing key or number is refused without a separate check.
bool allOf(QStringView text, bool (*test)(QChar)) { return !text.isEmpty() && std::all_of(text.begin(), text.end(), test); }

std::optional<std::int64_t> digitsValue(QStringView digits)
{
    // Digits too large for 64 bits clear the flag and give no value instead of a wrong one.
    bool ok = false;
    const std::int64_t value = digits.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The printed key length first, then the others from the longest.
void orderSplits(std::vector<std::pair<int, CodeSplit>>& splits)
{
    // Key lengths 18, 20 and 21 come out as 20, 21, 18.
    std::stable_sort(splits.begin(), splits.end(), [](const auto& a, const auto& b) {
        const bool aPrinted = a.first == kPrintedKey, bPrinted = b.first == kPrintedKey;
        if (aPrinted != bPrinted)
            return aPrinted;
        return a.first > b.first;
    });
}

std::optional<ScannedCode> withSplits(ScannedCode::Kind kind, std::vector<std::pair<int, CodeSplit>> splits)
{
    // Splits marked invalid cannot make a code on their own; they only go along with a valid one.
    if (std::none_of(splits.begin(), splits.end(), [](const auto& s) { return s.second.valid; }))
        return std::nullopt;
    orderSplits(splits);
    ScannedCode code;
    code.kind = kind;
    for (auto& s : splits)
        code.splits.push_back(std::move(s.second));
    return code;
}

std::optional<ScannedCode> parsePage(QStringView body)
{
    if (!allOf(body, isAsciiAlnum))
        return std::nullopt;
    // The last "TO" is taken, so a key may contain these letters itself. At least two characters
    // must precede it, one for the key and one for the first number.
    const qsizetype to = body.lastIndexOf(u"TO", -1, Qt::CaseInsensitive);
    if (to < 2)
        return std::nullopt;
    const QStringView lastDigits = body.mid(to + 2);
    const std::optional<std::int64_t> last = allOf(lastDigits, isAsciiDigit) ? digitsValue(lastDigits) : std::nullopt;
    if (!last)
        return std::nullopt;
    const QStringView middle = body.left(to);
    std::vector<std::pair<int, CodeSplit>> splits;
    // k is the key's length. "AB12TO15" gives key "AB" with 12 to 15 and key "AB1" with 2 to 15; k
    // = 1 is passed over because "B12" is not all digits.
    for (int k = 1; k <= std::min<qsizetype>(kMaxKey, middle.size() - 1); ++k) {
        const QStringView firstDigits = middle.mid(k);
        if (!allOf(firstDigits, isAsciiDigit))
            continue;
        if (const auto first = digitsValue(firstDigits))
            splits.push_back({k, {middle.left(k).toString(), *first, *last}});
    }
    return withSplits(ScannedCode::Kind::page, std::move(splits));
}

std::optional<ScannedCode> parseCard(QStringView body)
{
    if (!allOf(body, isAsciiAlnum))
        return std::nullopt;
    std::vector<std::pair<int, CodeSplit>> splits;
    for (int k = 1; k <= std::min<qsizetype>(kMaxKey, body.size() - 1); ++k) {
        const QStringView digits = body.mid(k);
        // A tail that is too long or not numeric only rules out this key length; a longer key may
        // still leave a fitting number.
        if (digits.size() > kMaxCardDigits || !allOf(digits, isAsciiDigit))
            continue;
        const std::int64_t n = digitsValue(digits).value_or(0);
        // A number 0 is no card; after the printed key it still names the batch (and refuses it).
        if (n > 0 || k == kPrintedKey)
            splits.push_back({k, {body.left(k).toString(), n, n, n > 0}});
    }
    return withSplits(ScannedCode::Kind::card, std::move(splits));
}

std::optional<ScannedCode> parseLegacy(const QString& text)
{
    const QStringList parts = text.split(u':');
    ScannedCode code;
    code.legacy = true;
    // The colons fix the bounds, so there is just one split. A batch text containing a colon
    // changes the number of parts and is refused.
    if (parts.size() == 4 && parts[0].compare(u"PAGE", Qt::CaseInsensitive) == 0) {
        const auto first = NumberText::integer(parts[2]);
        const auto last = NumberText::integer(parts[3]);
        if (!first || !last)
            return std::nullopt;
        code.kind = ScannedCode::Kind::page;
        code.splits.push_back({parts[1], *first, *last});
        return code;
    }
    if (parts.size() == 3 && parts[0].compare(u"CARD", Qt::CaseInsensitive) == 0) {
        const auto n = NumberText::integer(parts[2]);
        if (!n)
            return std::nullopt;
        code.kind = ScannedCode::Kind::card;
        code.splits.push_back({parts[1], *n, *n});
        return code;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ScannedCode> ScannedCode::parse(const QString& text)
{
    const QString t = text.trimmed();
    const QStringView view(t);
    // A failed compact reading must fall through: the colon form begins with the same word, and
    // its colons fail the alphanumeric test.
    if (view.startsWith(u"PAGE", Qt::CaseInsensitive))
        if (auto code = parsePage(view.mid(4)))
            return code;
    if (view.startsWith(u"CARD", Qt::CaseInsensitive))
        if (auto code = parseCard(view.mid(4)))
            return code;
    return parseLegacy(t);
}

std::optional<ResolvedCode> resolveScannedCode(const ScannedCode& code, const QStringList& storedBatchIds)
{
    // The splits are tried in their stored order, and the first one matching a stored batch
    // decides.
    for (const CodeSplit& split : code.splits) {
        if (auto batchId = VouchersDatabase::matchRawBatchId(split.batchText, storedBatchIds)) {
            // Card number 0 of a known batch ends the search; going on could assign the code to
            // another batch through a different split.
            if (!split.valid)
                return std::nullopt;
            return ResolvedCode{split, std::move(batchId)};
        }
    }
    // With no stored batch matching, the preferred valid split is returned without a batch id.
    for (const CodeSplit& split : code.splits)
        if (split.valid)
            return ResolvedCode{split, std::nullopt};
    return std::nullopt;
}

}  // namespace kiv
