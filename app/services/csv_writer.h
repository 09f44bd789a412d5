#pragma once
// CSV as RFC 4180 writes it: fields separated by ",", records by CR LF with none after the last,
// UTF-8 without a byte-order mark. A field holding a comma, a double quote, a CR or a LF is
// enclosed in double quotes (quotes inside doubled), so every reader keeps the record whole.
// A text field that a spreadsheet would run as a formula (it starts with =, +, -, @, a tab or a
// CR) gets a leading apostrophe: exported tables carry outside text such as shop names and
// audit details. Numbers are never changed, nor texts that are a plain decimal number with an
// optional "%" ("-1500", "-500.00", "-12.5%") or a lone "-": no spreadsheet runs those.

#include "services/export_table.h"

#include <QByteArray>

namespace kiv {

class CsvWriter {
public:
    static QByteArray build(const QStringList& headers, const ExportRows& rows);

    // One field as it appears in the text.
    static QString field(const ExportValue& value);
    static QString textField(const QString& text);
};

}  // namespace kiv
