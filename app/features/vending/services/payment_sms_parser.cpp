#include "payment_sms_parser.h"

#include <QRegularExpression>

#include <cmath>

namespace kiv {

namespace {

// ECMAScript's \s.
const QString kBlank = QStringLiteral(
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");
// ECMAScript's \b: a boundary between an ASCII word character and anything else.
const QString kWordBoundary = QStringLiteral(
    "(?:(?<=[0-9A-Za-z_])(?![0-9A-Za-z_])|(?<![0-9A-Za-z_])(?=[0-9A-Za-z_]))");
// A number is the longer of its two forms at the place it starts, taken whole: grouped
// ("1,500.50", "1،500") when at least one group follows, else plain ("5000", "95.5"). Atomic, so
// a later part of a pattern can never make it give back digits ("5000" never reads 500).
const QString kNumber = QStringLiteral("((?>[0-9]{1,3}(?:[,\\x{060C}][0-9]{3})+(?:\\.[0-9]+)?|[0-9]+(?:\\.[0-9]+)?))");
const QString kReferenceToken = QStringLiteral("([0-9A-Za-z\\-_#]+)");

// "Ref" → "[Rr][Ee][Ff]": ASCII case only (PCRE's caseless mode would fold other letters in).
QString latinWord(const QString& word)
{
    QString out;
    for (QChar c : word)
        out += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
    return out;
}

// A Latin keyword counts only as a whole word: "Refill" and "preferred" hold no "Ref".
QString wholeLatinWord(const QString& word)
{
    return QStringLiteral("(?<![A-Za-z])") + latinWord(word) + QStringLiteral("(?![A-Za-z])");
}

QString separator()
{
    return kBlank + QStringLiteral("*[:=]?") + kBlank + QStringLiteral("*");
}

struct Patterns {
    QRegularExpression amountAfterWord{QStringLiteral("(?:مبلغ|استلام|استلمت|تحويل|قيمة)") + separator() + kNumber};
    QRegularExpression amountBeforeCurrency{kNumber + kBlank + QStringLiteral("*(?:ريال|ر\\.ي|") + latinWord(QStringLiteral("YER")) +
                                            QLatin1Char('|') + latinWord(QStringLiteral("YR")) + QLatin1Char(')')};
    QRegularExpression amountAfterTotal{QStringLiteral("(?:بمبلغ|المبلغ)") + separator() + kNumber};

    QRegularExpression phoneAfterWord{QStringLiteral("(?:من|الرقم|حساب|هاتف)") + separator() + QStringLiteral("(7[01378][0-9]{7})")};
    QRegularExpression phoneAlone{QStringLiteral("(?:^|[^0-9])(7[01378][0-9]{7})(?:[^0-9]|\\z)")};

    // Keywords longest first, so that "Reference: A1" never reads "erence".
    QRegularExpression referenceAfterKeyword{
        QStringLiteral("(?:الرقم المرجعي|رقم الحوالة|رقم العملية|") + wholeLatinWord(QStringLiteral("Reference")) +
        QStringLiteral("|الإشعار|المرجع|إشعار|مرجع|") + wholeLatinWord(QStringLiteral("Ref")) + QLatin1Char('|') +
        wholeLatinWord(QStringLiteral("Txn")) + QLatin1Char(')') + separator() + kReferenceToken};
    QRegularExpression referenceAfterNumberWord{QStringLiteral("(?:عملية رقم|حوالة رقم)") + separator() + kReferenceToken};
    QRegularExpression bareToken{kWordBoundary + QStringLiteral("[0-9A-Za-z\\-_#]{6,16}") + kWordBoundary};

    Patterns()
    {
        for (QRegularExpression* re : {&amountAfterWord, &amountBeforeCurrency, &amountAfterTotal, &phoneAfterWord, &phoneAlone,
                                       &referenceAfterKeyword, &referenceAfterNumberWord, &bareToken}) {
            Q_ASSERT_X(re->isValid(), "PaymentSmsParser", qPrintable(re->errorString()));
            re->optimize();
        }
    }
};

// Compiled once, on first use.
const Patterns& patterns()
{
    static const Patterns p;
    return p;
}

QString detectWallet(const QString& sender, const QString& text)
{
    const QString upperSender = sender.toUpper();
    if (upperSender.contains(QStringLiteral("JAIB")) || text.contains(QStringLiteral("جيب")))
        return QStringLiteral("Jaib");
    if (upperSender.contains(QStringLiteral("JAWALI")) || text.contains(QStringLiteral("جوالي")))
        return QStringLiteral("Jawali");
    if (upperSender.contains(QStringLiteral("MFLOOS")) || text.contains(QStringLiteral("فلوس")))
        return QStringLiteral("M-Floos");
    if (upperSender.contains(QStringLiteral("KURAIMI")) || text.contains(QStringLiteral("كريمي")))
        return QStringLiteral("Kuraimi");
    if (text.toUpper().contains(QStringLiteral("ONE CASH")) || text.contains(QStringLiteral("ون كاش")))
        return QStringLiteral("OneCash");
    return QStringLiteral("Generic");
}

// The value of the first match of `re`, when that value is a finite number above 0.
std::optional<double> amountBy(const QRegularExpression& re, const QString& text)
{
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString digits = m.captured(1);
    digits.remove(QLatin1Char(',')).remove(QChar(0x060C));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<double> findAmount(const QString& text)
{
    const Patterns& p = patterns();
    for (const QRegularExpression* re : {&p.amountAfterWord, &p.amountBeforeCurrency, &p.amountAfterTotal})
        if (std::optional<double> amount = amountBy(*re, text))
            return amount;
    return std::nullopt;
}

std::optional<QString> findPhone(const QString& text)
{
    const Patterns& p = patterns();
    for (const QRegularExpression* re : {&p.phoneAfterWord, &p.phoneAlone}) {
        const QRegularExpressionMatch m = re->match(text);
        if (m.hasMatch())
            return m.captured(1);
    }
    return std::nullopt;
}

std::optional<QString> findReference(const QString& text, const std::optional<QString>& phone, std::optional<double> amount)
{
    const Patterns& p = patterns();
    for (const QRegularExpression* re : {&p.referenceAfterKeyword, &p.referenceAfterNumberWord}) {
        const QRegularExpressionMatch m = re->match(text);
        if (m.hasMatch())
            return m.captured(1);
    }
    // No keyword: the first bare token of 6 to 16 characters that is neither the phone nor the
    // amount's whole number.
    QString wholeAmount;
    if (amount && *amount < 1e16)
        wholeAmount = QString::number(static_cast<long long>(std::trunc(*amount)));
    QRegularExpressionMatchIterator it = p.bareToken.globalMatch(text);
    while (it.hasNext()) {
        const QString token = it.next().captured(0);
        if (phone && token == *phone)
            continue;
        if (!wholeAmount.isEmpty() && token == wholeAmount)
            continue;
        return token;
    }
    return std::nullopt;
}

}  // namespace

QString PaymentSmsParser::normalizeDigits(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

std::optional<ParsedPaymentSms> PaymentSmsParser::parse(const QString& sender, const QString& rawText)
{
    const QString text = normalizeDigits(rawText);
    const QString wallet = detectWallet(sender, text);
    const std::optional<double> amount = findAmount(text);
    const std::optional<QString> phone = findPhone(text);
    const std::optional<QString> ref = findReference(text, phone, amount);
    if (!amount || !ref)
        return std::nullopt;
    if (wallet == QStringLiteral("Generic") && !phone)
        return std::nullopt;
    return ParsedPaymentSms{wallet, *amount, phone, *ref};
}

}  // namespace kiv
