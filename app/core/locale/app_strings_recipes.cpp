// The entries whose shape the tables cannot hold: marks around Latin values shown alone,
// amounts, texts chosen by a flag or a missing value, lists joined by the language's comma, and
// the text for each router connection result. Their fixed texts still come from the tables.

#include "core/locale/app_strings.h"

#include "core/domain/router_session/router_auto_connect_result.h"
#include "core/utils/dart_format.h"

namespace kiv {

namespace {
// The invisible left-to-right mark. It gives neutral characters beside it, such as signs and
// spaces, a left-to-right neighbour inside Arabic text.
constexpr QChar kLrm(0x200E);
}

QString AppStrings::smLtrLocal(const QString& value) const { return isArabic() ? kLrm + value : value; }

// Marked on both sides, so that punctuation at the end of the value also keeps its place;
// smLtrLocal marks the front alone.
QString AppStrings::bkLtr(const QString& value) const { return isArabic() ? kLrm + value + kLrm : value; }

QString AppStrings::ovYer(double amount) const
{
    // Rounded to a whole amount first: 1499.6 reads "1500 YER".
    const QString text = QString::number(DartFormat::round(amount)) + QStringLiteral(" YER");
    return isArabic() ? kLrm + text + kLrm : text;
}

double AppStrings::ovSpacing(double spacing) const { return isArabic() ? 0.0 : spacing; }

QString AppStrings::ciSyncChip(qint64 n, bool synced) const
{
    return synced ? ciSyncChipSynced(n) : ciSyncChipNotSynced(n);
}

QString AppStrings::rptZoneTip(const QString& zone, const QString& address) const
{
    return address.isEmpty() ? rptZoneTipZone(zone) : rptZoneTipZone(zone) + rptZoneTipAddress(address);
}

QString AppStrings::ovPhone(const std::optional<QString>& phone, const QString& time) const
{
    // The replacement text stands in for an absent phone alone; a phone that is present but empty
    // goes into the line as it is. ovPin treats its value the same way.
    return ovPhoneLine(phone ? *phone : ovPhoneMissing(), time);
}

QString AppStrings::ovPin(const std::optional<QString>& pin) const
{
    return ovPinLine(pin ? *pin : ovPinMissing());
}

QString AppStrings::crdScanAddedSkipped(qint64 n, const QStringList& reasons) const
{
    return crdScanAddedSkippedText(n, reasons.join(crdScanReasonSeparator()));
}

QString AppStrings::crdAfcDistributed(const QString& breakdown, const QString& comment, bool expenseLogged,
                                      qint64 count, const QString& cost) const
{
    // The sentence grows in a fixed order: head, comment if there is one, then the expense note.
    // The cost appears only when the expense was logged.
    QString text = crdAfcDistHead(breakdown, count);
    if (!comment.isEmpty())
        text += crdAfcDistComment(comment);
    text += expenseLogged ? crdAfcDistLogged(cost) : crdAfcDistNotLogged();
    return text;
}

std::optional<QString> AppStrings::aprRouterConnectMsg(RouterAutoConnectResult result) const
{
    // No value means there is nothing to report, because the router is connected. The switch has
    // no default, so a compiler that checks enum switches can point out a result added later; a
    // plain failure, or a value outside the enum, leaves the switch for the general text below.
    switch (result) {
    case RouterAutoConnectResult::connected:
    case RouterAutoConnectResult::alreadyConnected:
        return std::nullopt;
    case RouterAutoConnectResult::notConfigured:
        return aprRouterNotConfigured();
    case RouterAutoConnectResult::certificateChanged:
        return aprRouterCertChanged();
    case RouterAutoConnectResult::timedOut:
        return connectionTimedOut();
    case RouterAutoConnectResult::failed:
        break;
    }
    return autoConnectFailed();
}

}  // namespace kiv
