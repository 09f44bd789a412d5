/*
 * Builds the console's texts at run time: makes a string object for the holder's current language,
 * fills argument markers into templates and turns an expense category into its label. The getters
 * in the label table pick their language when they are called, so one table serves both languages.
 */
#include "app_strings.h"

#include "core/locale/locale_provider.h"

namespace kiv {

AppStrings AppStrings::of(const LocaleProvider& locale) { return AppStrings(locale.languageCode()); }

QString AppStrings::fill(QStringView tmpl, std::initializer_list<QStringView> args)
{
    qsizetype size = tmpl.size();
    for (const QStringView a : args)
        size += a.size();
    QString out;
    out.reserve(size);
    const auto count = static_cast<char16_t>(args.size());
    for (const QChar c : tmpl) {
        const char16_t u = c.unicode();
        // The lower bound must be tested first: below U+E000 the difference is a negative int,
        // which would pass the count test and index before the arguments. With two arguments,
        // U+E001 takes the second and U+E002 is copied unchanged.
        if (u >= 0xE000 && u - 0xE000 < count)
            out += args.begin()[u - 0xE000];
        else
            out += c;
    }
    return out;
}

QString AppStrings::expenseLabel(QStringView category) const
{
    using Getter = QString (AppStrings::*)() const;
    // Names match exactly, case included; "Rent" would fall through to the unchanged name.
    static const struct {
        const char16_t* name;
        Getter label;
    } labels[] = {
        {u"salaries", &AppStrings::expenseLabelSalaries},
        {u"labour", &AppStrings::expenseLabelLabour},
        {u"rent", &AppStrings::expenseLabelRent},
        {u"internet", &AppStrings::expenseLabelInternet},
        {u"electricity", &AppStrings::expenseLabelElectricity},
        {u"utilities", &AppStrings::expenseLabelUtilities},
        {u"maintenance", &AppStrings::expenseLabelMaintenance},
        {u"hardware", &AppStrings::expenseLabelHardware},
        {u"development", &AppStrings::expenseLabelDevelopment},
        {u"cardProduction", &AppStrings::expenseLabelCardsPrinting},
        {u"promotion", &AppStrings::expenseLabelCardsPromo},
        {u"cashWithdrawal", &AppStrings::expenseLabelCashWithdraw},
        {u"operational", &AppStrings::expenseLabelOperational},
        {u"other", &AppStrings::expenseLabelOther},
    };
    for (const auto& l : labels)
        if (category == QStringView(l.name))
            return (this->*l.label)();
    return category.toString();
}

}  // namespace kiv
