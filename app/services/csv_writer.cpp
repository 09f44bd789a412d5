/*
 * Builds CSV text in memory and encodes it as UTF-8 at the end. Headers and cells meet in
 * appendEscaped(), which decides separately on quotes and on the apostrophe against formulas. Text
 * cells and headers ask for that apostrophe; other values do not, so a negative number stays a
 * number.
 */
#include "csv_writer.h"

namespace kiv {

namespace {

// "-1500", "-500.00", "-12.5%": a signed decimal number, which no spreadsheet runs; nor a lone
// "-" (the tables' "nothing").
bool isPlainNegativeNumber(const QString& text)
{
    // The caller has checked that the text starts with "-", so a single character is the lone
    // dash.
    if (text.size() == 1)
        return true;
    qsizetype i = 1;  // after the "-"
    const qsizetype end = text.endsWith(QLatin1Char('%')) ? text.size() - 1 : text.size();
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < end && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < end && text.at(i) == QLatin1Char('.')) {
        ++i;
        if (!digits())
            return false;
    }
    // Anything left over disqualifies the text: "-12.5%" is read up to the "%" and passes, while
    // "-1+2" stops at the "+" and gets the apostrophe.
    return i == end;
}

bool startsLikeFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    if (text.front() == QLatin1Char('-') && isPlainNegativeNumber(text))
        return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

bool needsQuotes(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

void appendEscaped(QString& out, const QString& text, bool guardFormula)
{
    const bool guard = guardFormula && startsLikeFormula(text);
    if (!needsQuotes(text)) {
        if (guard)
            out += QLatin1Char('\'');
        out += text;
        return;
    }
    out += QLatin1Char('"');
    // The apostrophe goes inside the quotes, where a reader sees it as the field's first
    // character: =A1,B1 becomes "'=A1,B1".
    if (guard)
        out += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

void appendField(QString& out, const ExportValue& value)
{
    if (const QString* text = std::get_if<QString>(&value))
        appendEscaped(out, *text, true);
    else
        appendEscaped(out, exportValueText(value), false);
}

}  // namespace

QString CsvWriter::textField(const QString& text)
{
    QString out;
    appendEscaped(out, text, true);
    return out;
}

QString CsvWriter::field(const ExportValue& value)
{
    QString out;
    appendField(out, value);
    return out;
}

QByteArray CsvWriter::build(const QStringList& headers, const ExportRows& rows)
{
    QString text;
    // A guess of 16 characters per field to save reallocations, not a limit: 3 headers and 9 rows
    // reserve 16 * 4 * 10 = 640.
    text.reserve(qsizetype(16) * (headers.size() + 1) * qsizetype(rows.size() + 1));
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        appendEscaped(text, headers.at(i), true);
    }
    for (const ExportRow& row : rows) {
        text += QLatin1String("\r\n");
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            appendField(text, row[i]);
        }
    }
    return text.toUtf8();
}

}  // namespace kiv
