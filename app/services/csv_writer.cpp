#include "csv_writer.h"

namespace kiv {

namespace {

bool startsLikeFormula(const QString& text)
{
    if (text.isEmpty())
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
