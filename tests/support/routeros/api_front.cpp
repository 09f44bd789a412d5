/*
 * Turns one API sentence into a call on the router model and the outcome back into reply
 * sentences. The first word is split into menu and command, the other words become a JSON object
 * of arguments, and the rows, error or new id that come back are written as API words. Nothing is
 * kept between calls; what lasts is in the model.
 */
#include "api_front.h"

namespace kiv::test {

namespace {
QString valueText(const RouterModel::Row& value)
{
    // dump() would put quotes around a string, so strings are taken as they are; a number or
    // boolean becomes its JSON text, such as true.
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

QStringList rowSentence(const char* kind, const RouterModel::Row& row)
{
    QStringList words{QString::fromLatin1(kind)};
    for (auto it = row.begin(); it != row.end(); ++it)
        words << QLatin1Char('=') + QString::fromStdString(it.key()) + QLatin1Char('=') + valueText(it.value());
    return words;
}
}  // namespace

ApiSentences apiTrap(const QString& message)
{
    return {{QStringLiteral("!trap"), QStringLiteral("=message=") + message}, {QStringLiteral("!done")}};
}

bool routerVersionAtLeast(const RouterModel& model, int major, int minor)
{
    const RouterModel::Row resource = model.singleton("system/resource");
    const QString version = QString::fromStdString(resource.value("version", std::string()));
    // "6.42.12 (long-term)" is cut at the space and gives 6 and 42; a missing or non-numeric part
    // counts as 0.
    const QStringList parts = version.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('.'));
    const int have[2] = {parts.value(0).toInt(), parts.value(1).toInt()};
    return have[0] > major || (have[0] == major && have[1] >= minor);
}

ApiSentences answerApi(RouterModel& model, const QStringList& sentence)
{
    const QString path = sentence.value(0);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')) || slash < 0)
        return apiTrap(QStringLiteral("no such command"));
    // Root commands ("/export", "/import") have no menu.
    const std::string menu = slash == 0 ? std::string() : path.mid(1, slash - 1).toStdString();
    // "/ip/hotspot/user/print" gives menu "ip/hotspot/user" and command "print".
    const std::string command = path.mid(slash + 1).toStdString();
    if (menu.empty() && !model.hasCommand(menu, command))
        return apiTrap(QStringLiteral("no such command"));

    RouterModel::Row arguments = RouterModel::Row::object();
    RouterModel::Row query = RouterModel::Row::array();
    for (qsizetype i = 1; i < sentence.size(); ++i) {
        QString word = sentence[i];
        if (word.startsWith(QLatin1Char('='))) {
            // The search starts past the leading '=', so "=comment=a=b" gives "comment" and "a=b".
            // A word without a second '=' or without a name is dropped.
            const qsizetype eq = word.indexOf(QLatin1Char('='), 1);
            if (eq > 1)
                arguments[word.mid(1, eq - 1).toStdString()] = word.mid(eq + 1).toStdString();
        } else if (word.startsWith(QLatin1Char('?'))) {
            // "?name=x" and "?=name=x" both become "name=x".
            word.remove(0, word.startsWith(QStringLiteral("?=")) ? 2 : 1);
            query.push_back(word.toStdString());
        }
    }
    if (!query.empty())
        arguments[".query"] = query;

    const RouterModel::Outcome outcome = model.execute(menu, command, arguments);
    if (!outcome.ok)
        return apiTrap(QString::fromStdString(outcome.error));
    ApiSentences out;
    for (const RouterModel::Row& row : outcome.rows)
        out.push_back(rowSentence("!re", row));
    if (command == "print" && outcome.rows.empty() && routerVersionAtLeast(model, 7, 18))
        out.push_back({QStringLiteral("!empty")});
    QStringList done{QStringLiteral("!done")};
    if (!outcome.id.empty())
        done << QStringLiteral("=ret=") + QString::fromStdString(outcome.id);
    out.push_back(done);
    return out;
}

}  // namespace kiv::test
