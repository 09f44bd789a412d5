// Every record of the string tables against its getter, and the rules every text keeps.

#include "core/locale/app_strings.h"
#include "support/screen_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

using kiv::AppStrings;
using kiv::test::shown;

namespace {

using ProbeCall = QString (*)(const AppStrings&, const QStringList&);
// One row for each getter that can be called by key. The function pointer gives getters with
// different parameters a single shape: every argument arrives as text, in parameter order.
struct Probe {
    const char* key;
    const char* kind;
    // The parameter types are separated by commas and empty when there are none. The last but one
    // test derives the number of arguments from them.
    const char* types;
    ProbeCall call;
};
// The included rows fill the fields by position, so reordering the members of Probe would put
// values in the wrong place or stop the build.
const Probe kProbes[] = {
#include "kiv_strings/app_strings_probes.inc"
};

const QChar kLrm(0x200E);

// One entry of a JSON table, along with what its checks need from the table around it: the file
// name for messages and the list of Latin words.
struct Record {
    QString table;
    QJsonObject entry;
    // These words may stay Latin in any Arabic text of the table. An entry can add its own through
    // its "latin" field.
    QStringList tableLatin;
    QString key() const { return entry.value(QLatin1String("key")).toString(); }
    // A missing field and one that isn't a string both give an empty text. Use has() where absence
    // means something, as for the optional count forms.
    QString str(const char* field) const { return entry.value(QLatin1String(field)).toString(); }
    bool has(const char* field) const { return entry.contains(QLatin1String(field)); }
};

// The tables are read once, on the first call, and shared by the tests afterwards. The reference
// stays valid until the program ends.
const std::vector<Record>& records()
{
    static const std::vector<Record> all = [] {
        std::vector<Record> out;
        const QDir dir(QStringLiteral(KIV_STRING_TABLES_DIR));
        // Sorting by name keeps the order of the records, and so of the reported faults, the same
        // on every run.
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            // ADD_FAILURE records the failure without leaving the loop. Reading the unopened file
            // then yields no bytes, so the table adds no records and the others are still loaded.
            if (!f.open(QIODevice::ReadOnly))
                ADD_FAILURE() << "cannot read " << name.toStdString();
            // Text that doesn't parse as JSON becomes an empty object and adds no records. That
            // lowers the total, which the first test requires to exceed 1400.
            const QJsonObject table = QJsonDocument::fromJson(f.readAll()).object();
            QStringList latin;
            for (const QJsonValue v : table.value(QLatin1String("latin")).toArray())
                latin << v.toString();
            for (const QJsonValue e : table.value(QLatin1String("entries")).toArray())
                out.push_back({name, e.toObject(), latin});
        }
        return out;
    }();
    return all;
}

// Looks up a getter by its table key, giving null when there is none. The map holds pointers into
// kProbes, which lives as long as the program.
const Probe* probe(const QString& key)
{
    static const std::map<QString, const Probe*> byKey = [] {
        std::map<QString, const Probe*> m;
        for (const Probe& p : kProbes)
            m[QString::fromLatin1(p.key)] = &p;
        return m;
    }();
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second;
}

// A key without a getter gives a marker text instead of a crash. The comparison then fails and the
// fault list names the key.
QString call(const QString& code, const QString& key, const QStringList& args)
{
    const Probe* p = probe(key);
    return p ? p->call(AppStrings::forCode(code), args) : QStringLiteral("<no getter %1>").arg(key);
}

// Matches {name} and {name|filter}. The first capture is the parameter and the second, empty
// without a bar, the key of the getter that answers for it: "{type|cbPinType}" gives "type" and
// "cbPinType".
const QRegularExpression& placeholderPattern()
{
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z][A-Za-z0-9]*)(?:\\|([A-Za-z][A-Za-z0-9]*))?\\}"));
    return re;
}

// Filters are dropped and repeats merged. Two texts therefore count as having the same
// placeholders even if one uses a value twice or sends it through a filter.
QSet<QString> placeholders(const QString& text)
{
    QSet<QString> names;
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// A parameter is written "name:type"; this keeps the part before the first colon, so "n:int" gives
// "n".
QStringList paramNames(const Record& r)
{
    QStringList names;
    for (const QJsonValue p : r.entry.value(QLatin1String("params")).toArray())
        names << p.toString().section(QLatin1Char(':'), 0, 0);
    return names;
}

// Keeps what follows the first colon, in the same order as paramNames, so one index serves both
// lists. Without a colon the type is empty and the value is treated as text.
QStringList paramTypes(const Record& r)
{
    QStringList types;
    for (const QJsonValue p : r.entry.value(QLatin1String("params")).toArray())
        types << p.toString().section(QLatin1Char(':'), 1);
    return types;
}

// True when every occurrence of the value in the text (as a whole word) sits alone in an isolate.
bool isolated(const QString& text, const QString& value)
{
    // Stays false when the value never occurs as a whole word, so absence counts as not isolated.
    // Callers check first that the text contains it.
    bool found = false;
    for (qsizetype i = text.indexOf(value); i >= 0; i = text.indexOf(value, i + 1)) {
        // At either end of the text a null character stands in for the neighbour. It matches no
        // isolate character, so a value at the very edge counts as bare.
        const QChar before = i > 0 ? text.at(i - 1) : QChar();
        const QChar after = i + value.size() < text.size() ? text.at(i + value.size()) : QChar();
        // This hit is only the start of a longer value, such as "v_name" inside "v_name2", and
        // says nothing about the value sought.
        if (after.isLetterOrNumber() || after == QLatin1Char('_'))
            continue;
        // One bare occurrence is enough to fail, even if others are isolated. Either opening
        // character will do, but the value must fill the isolate alone.
        if ((before != QChar(0x2066) && before != QChar(0x2068)) || after != QChar(0x2069))
            return false;
        found = true;
    }
    return found;
}

// The text a template should give for these values, as shown (without isolates), filters
// answered by their own getters.
QString expand(const QString& code, QString tmpl, const QStringList& names, const QStringList& values)
{
    // The mark becomes the real character because it takes part in the comparison. The isolate
    // tags disappear, since the getter's text is compared after shown() has taken its isolates
    // out.
    tmpl.replace(QLatin1String("<lrm>"), QString(kLrm));
    tmpl.remove(QLatin1String("<lri>"));
    tmpl.remove(QLatin1String("<pdi>"));
    QString out;
    qsizetype pos = 0;
    // Values go into a separate output and never back into the template, so braces inside a value
    // are not expanded again.
    for (auto it = placeholderPattern().globalMatch(tmpl); it.hasNext();) {
        const auto m = it.next();
        out += tmpl.mid(pos, m.capturedStart() - pos);
        // A name that isn't a parameter has index -1, for which value() returns an empty text
        // rather than failing.
        const QString value = values.value(names.indexOf(m.captured(1)));
        // A filter is called in the same language as the template, so an Arabic sentence receives
        // the translated value.
        out += m.captured(2).isEmpty() ? value : shown(call(code, m.captured(2), {value}));
        pos = m.capturedEnd();
    }
    return out + tmpl.mid(pos);
}

bool containsWord(const QString& text, const QString& word)
{
    // Only ASCII letters, digits and underscores count as part of a word. "IP" is not found in
    // "IPv4", yet it is found with an Arabic letter joined to it. Escaping keeps signs in the word
    // from acting as pattern syntax.
    const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])").arg(QRegularExpression::escape(word)));
    return re.match(text).hasMatch();
}

// Each English text with the Arabic text that translates it.
std::vector<std::pair<QString, QString>> textPairs(const Record& r)
{
    std::vector<std::pair<QString, QString>> pairs;
    // The singular is paired with the same Arabic text as the plural, so both must keep the Latin
    // words they share with it.
    for (const char* en : {"en", "en_one"})
        if (r.has(en))
            pairs.emplace_back(r.str(en), r.str("ar"));
    // A map row holds the value, its English text and its Arabic text, while a list item holds
    // just the two texts. Hence the different indexes.
    for (const QJsonValue row : r.entry.value(QLatin1String("map")).toArray())
        pairs.emplace_back(row.toArray().at(1).toString(), row.toArray().at(2).toString());
    for (const QJsonValue item : r.entry.value(QLatin1String("items")).toArray())
        pairs.emplace_back(item.toArray().at(0).toString(), item.toArray().at(1).toString());
    return pairs;
}

// An arrow beside Arabic words reads right to left, so "\u2192" points back; within a Latin menu
// path ("WinBox \u2192 IP \u2192 Hotspot") it keeps its left-to-right sense.
bool pointsBackwards(const QString& text)
{
    const auto isArabic = [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; };
    for (qsizetype i = text.indexOf(QChar(0x2192)); i >= 0; i = text.indexOf(QChar(0x2192), i + 1)) {
        // Spaces are skipped on both sides so that the nearest visible character decides. Both
        // searches stop at the ends of the text.
        qsizetype before = i - 1;
        while (before >= 0 && text.at(before).isSpace())
            --before;
        qsizetype after = i + 1;
        while (after < text.size() && text.at(after).isSpace())
            ++after;
        if ((before >= 0 && isArabic(text.at(before))) || (after < text.size() && isArabic(text.at(after))))
            return true;
    }
    return false;
}

// Latin letters left in an Arabic text once its placeholders, marks and the words that stay
// Latin are taken out.
QStringList strayLatinWords(QString text, QStringList allowed)
{
    // Placeholders and tags go first, as their names are Latin letters and would be reported as
    // stray words.
    text.remove(placeholderPattern());
    text.remove(QLatin1String("<lrm>"));
    text.remove(QLatin1String("<lri>"));
    text.remove(QLatin1String("<pdi>"));
    // Longer words come out first. If "Google" went before "Google Drive", the rest of the phrase
    // would no longer match and "Drive" would be reported.
    std::sort(allowed.begin(), allowed.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // A space takes the word's place so that the letters on either side don't join into a new
    // word.
    for (const QString& word : allowed)
        text.replace(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])").arg(QRegularExpression::escape(word))),
                     QStringLiteral(" "));
    QStringList stray;
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]+"));
    for (auto it = latin.globalMatch(text); it.hasNext();)
        stray << it.next().captured();
    return stray;
}

}  // namespace

// Faults are gathered and reported together, so one run shows every text that needs attention.
TEST(StringTables, EveryRecordKeepsTheRulesOfItsTable)
{
    // With a wrong or empty folder the loops would have nothing to check and would pass, so the
    // test stops here unless the tables were really loaded.
    ASSERT_GT(records().size(), 1400u);
    QStringList faults;
    QSet<QString> keys;
    for (const Record& r : records()) {
        const QString key = r.key();
        const QString where = r.table + QLatin1Char(' ') + key + QLatin1String(": ");
        // Keys must be unique across all tables, not just within one, because getters are looked
        // up by key alone.
        if (keys.contains(key))
            faults << where + QLatin1String("key given twice");
        keys << key;
        const QString kind = r.str("kind");
        // Of a recipe only the key is checked; the rules for texts and placeholders are not
        // applied to it.
        if (kind == QLatin1String("recipe"))
            continue;
        const auto pairs = textPairs(r);
        if (pairs.empty())
            faults << where + QLatin1String("no texts");
        for (const auto& [en, ar] : pairs) {
            if (en.isEmpty() || ar.isEmpty())
                faults << where + QLatin1String("empty text");
            // In the tables the mark is written as the tag <lrm>, and only in Arabic. The raw
            // character can't be seen in an editor, so it is rejected in both languages.
            if (en.contains(kLrm) || en.contains(QLatin1String("<lrm>")) || ar.contains(kLrm))
                faults << where + QLatin1String("a left-to-right mark outside <lrm> in Arabic");
            // A word from the table's list must appear in the Arabic only when the English uses
            // it, as a whole word in both.
            for (const QString& word : r.tableLatin)
                if (containsWord(en, word) && !containsWord(ar, word))
                    faults << where + QLatin1String("the Arabic drops \"%1\"").arg(word);
        }
        QStringList entryLatin;
        // An entry's own Latin words are stricter: each must stand in the main Arabic text,
        // whatever the English says.
        for (const QJsonValue word : r.entry.value(QLatin1String("latin")).toArray()) {
            entryLatin << word.toString();
            if (!containsWord(r.str("ar"), word.toString()))
                faults << where + QLatin1String("the Arabic drops \"%1\"").arg(word.toString());
        }
        QStringList arabicTexts;
        for (const auto& pair : pairs)
            arabicTexts << pair.second;
        // The count forms have no English partner in textPairs, so they are added here for the
        // arrow and Latin word checks.
        for (const char* form : {"ar_one", "ar_two", "ar_few"})
            if (r.has(form))
                arabicTexts << r.str(form);
        for (const QString& ar : arabicTexts) {
            if (pointsBackwards(ar))
                faults << where + QLatin1String("\u2192 beside Arabic words (use \u2190)");
            const QStringList stray = strayLatinWords(ar, r.tableLatin + entryLatin);
            if (!stray.isEmpty())
                faults << where + QLatin1String("Latin words not on the table's list: ") + stray.join(QLatin1Char(' '));
        }

        // These kinds keep their texts in rows rather than in "en" and "ar", so there are no
        // templates to compare with the parameters.
        if (kind == QLatin1String("translator") || kind == QLatin1String("list"))
            continue;
        // The same values in both languages; a plural's Arabic forms for one and two may
        // leave the count out, as they name it in words.
        const QStringList names = paramNames(r);
        const QSet<QString> params(names.begin(), names.end());
        const QSet<QString> english = placeholders(r.str("en"));
        // The sets must be equal, so both an unused parameter and a placeholder without a
        // parameter are faults.
        if (english != params)
            faults << where + QLatin1String("English placeholders differ from the parameters");
        if (r.has("en_one") && placeholders(r.str("en_one")) != english)
            faults << where + QLatin1String("the singular has other placeholders");
        if (placeholders(r.str("ar")) != english)
            faults << where + QLatin1String("Arabic placeholders differ from the English");
        // Only placeholders the English lacks are faults here. A form for one that reads "one user
        // connected" and leaves out {n} passes.
        for (const char* form : {"ar_one", "ar_two", "ar_few"})
            if (r.has(form) && !english.contains(placeholders(r.str(form))))
                faults << where + QLatin1String("an Arabic count form holds an unknown placeholder");
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The wanted text is worked out from the table and compared with what the getter returns, so a
// getter that has drifted from its record shows up here.
TEST(StringTables, EveryGetterAnswersItsTableTextsGivenArabicIncluded)
{
    QStringList faults;
    int givenChecked = 0;
    for (const Record& r : records()) {
        const QString kind = r.str("kind");
        if (r.entry.value(QLatin1String("internal")).toBool() || kind == QLatin1String("recipe") ||
            kind == QLatin1String("list"))
            continue;
        const QString key = r.key();
        const QStringList names = paramNames(r);
        const QStringList types = paramTypes(r);
        // Checks one call three ways: the words as shown, no isolates in English, and isolated
        // text values in Arabic.
        auto check = [&](const QString& code, const QStringList& values, const QString& expected) {
            const QString got = call(code, key, values);
            if (shown(got) != expected)
                faults << QStringLiteral("%1 (%2, %3): got \"%4\", want \"%5\"")
                              .arg(key, code, values.join(QLatin1Char(',')), got, expected);
            // Every text value an Arabic template places stands in its own isolate; English
            // texts hold none.
            if (code == QLatin1String("en") && got != shown(got))
                faults << QStringLiteral("%1 (en): holds an isolate: \"%2\"").arg(key, got);
            // Only the made-up "v_" texts are checked, since a digit could also occur elsewhere in
            // the sentence. A value that a translator replaced no longer appears and is skipped.
            for (const QString& v : values)
                if (code == QLatin1String("ar") && v.startsWith(QLatin1String("v_")) && got.contains(v) && !isolated(got, v))
                    faults << QStringLiteral("%1 (%2): \"%3\" is not isolated in \"%4\"").arg(key, code, v, got);
        };
        if (kind == QLatin1String("translator")) {
            // A second parameter means the translator answers it for unknown values; with one
            // parameter the value itself comes back.
            const bool ownFallback = names.size() == 2;
            for (const QJsonValue row : r.entry.value(QLatin1String("map")).toArray()) {
                const QJsonArray cells = row.toArray();
                QStringList values{cells.at(0).toString()};
                if (ownFallback)
                    values << QStringLiteral("fallback");
                check(QStringLiteral("en"), values, cells.at(1).toString());
                check(QStringLiteral("ar"), values, cells.at(2).toString());
            }
            // The last element is the wanted answer in both cases: "fallback" when there is one,
            // otherwise "zz" itself.
            const QStringList unknown = ownFallback ? QStringList{QStringLiteral("zz"), QStringLiteral("fallback")}
                                                    : QStringList{QStringLiteral("zz")};
            for (const char* code : {"en", "ar"})
                check(QLatin1String(code), unknown, unknown.last());
        } else {
            // Counts that reach every plural form; distinct texts for the other values.
            for (const qint64 count : {0, 1, 2, 3, 10, 11}) {
                QStringList values;
                for (int i = 0; i < names.size(); ++i) {
                    // The plural's count and a first integer get the loop's number, other integers
                    // 40 more. With count 3 a later integer is 43, so two swapped numbers would
                    // show in the text.
                    if (types[i] == QLatin1String("int"))
                        values << QString::number(names[i] == r.str("count") || i == 0 ? count : count + 40);
                    else if (types[i] == QLatin1String("real"))
                        values << QStringLiteral("1499.5");
                    else
                        values << QStringLiteral("v_") + names[i];
                }
                QString en = r.str("en");
                QString ar = r.str("ar");
                if (kind == QLatin1String("plural")) {
                    // The form is chosen by the count parameter's value. A missing Arabic form
                    // falls back to "ar": with all forms present, 3 and 10 take "ar_few", while 0
                    // and 11 keep the main text.
                    const qint64 n = values.value(names.indexOf(r.str("count"))).toLongLong();
                    if (n == 1)
                        en = r.str("en_one");
                    if (n == 1 && r.has("ar_one"))
                        ar = r.str("ar_one");
                    else if (n == 2 && r.has("ar_two"))
                        ar = r.str("ar_two");
                    else if (n >= 3 && n <= 10 && r.has("ar_few"))
                        ar = r.str("ar_few");
                }
                check(QStringLiteral("en"), values, expand(QStringLiteral("en"), en, names, values));
                check(QStringLiteral("ar"), values, expand(QStringLiteral("ar"), ar, names, values));
                // Without an integer parameter each further pass would use the same values, so one
                // is enough.
                if (!types.contains(QLatin1String("int")))
                    break;
            }
        }
        if (r.str("origin") == QLatin1String("given"))
            ++givenChecked;
    }
    // Only the first forty faults are printed, which keeps the message readable when one cause
    // breaks many entries.
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 40).join(QLatin1Char('\n')).toStdString();
    // Makes sure that records marked as given really were among those checked, and not all skipped
    // above.
    EXPECT_GT(givenChecked, 50);
}

TEST(StringTables, EveryCodeButArAnswersEnglishWithoutMarks)
{
    QStringList faults;
    for (const Probe& p : kProbes) {
        // The number of arguments is the commas plus one, so two types have one comma. An empty
        // list needs its own case, or it would count as one argument.
        const int arity = QString::fromLatin1(p.types).isEmpty() ? 0 : QString::fromLatin1(p.types).count(QLatin1Char(',')) + 1;
        QStringList values;
        // "5" can be read as a number as well as a text, so one value serves every parameter type.
        for (int i = 0; i < arity; ++i)
            values << QStringLiteral("5");
        const QString english = p.call(AppStrings::forCode(QStringLiteral("en")), values);
        if (english.contains(kLrm))
            faults << QLatin1String(p.key) + QLatin1String(": English holds U+200E");
        // The codes include near misses such as "AR" and "ar_SA". The texts are compared without
        // shown(), so an isolate that slipped in would count as a difference.
        for (const char* code : {"", "AR", "fr", "ar_SA"})
            if (p.call(AppStrings::forCode(QLatin1String(code)), values) != english)
                faults << QLatin1String(p.key) + QLatin1String(" differs for \"") + QLatin1String(code) + QLatin1Char('"');
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Both getters are called without arguments, so "sameAs" suits only entries that have no
// parameters. If neither key had a getter, the marker texts would still differ, as each names its
// own key.
TEST(StringTables, TwinEntriesAnswerTheSameTexts)
{
    int twins = 0;
    for (const Record& r : records()) {
        if (!r.has("sameAs"))
            continue;
        ++twins;
        for (const char* code : {"en", "ar"})
            EXPECT_EQ(call(QLatin1String(code), r.key(), {}), call(QLatin1String(code), r.str("sameAs"), {}))
                << r.key().toStdString() << " " << code;
    }
    // The exact number catches a "sameAs" field that was lost or misspelt. Adding or removing a
    // twin means changing it here.
    EXPECT_EQ(twins, 5);
}
