/*
 * Rewrites a finished PDF so that its BaseFont names carry the subset tags found in the font
 * descriptors. It collects the tags, reads the cross-reference table to learn where each object
 * starts, then copies the objects in file order, lengthening the names and noting each new offset.
 * A new table is written from those offsets. The checks come before any output is built, so the
 * input can still be returned as it came.
 */
#include "pdf_subset_font_names.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

struct XrefEntry {
    int object;
    qsizetype offset;
    int generation;
};

bool isDelimiter(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/' || c == '>' || c == '<' || c == '['
        || c == ']' || c == '(' || c == ')';
}

}  // namespace

QByteArray PdfSubsetFontNames::apply(const QByteArray& pdf)
{
    // Subset tags by font name, from the descriptors.
    static const QRegularExpression tagged(QStringLiteral(R"(/FontName /([A-Z]{6})\+([^\s/<>\[\]()]+))"));
    QHash<QByteArray, QByteArray> tagByName;
    // Latin-1 maps each byte to one character, so binary stream data cannot upset the decoding and
    // names convert back to the same bytes.
    const QString text = QString::fromLatin1(pdf);
    for (auto it = tagged.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        tagByName.insert(m.captured(2).toLatin1(), m.captured(1).toLatin1());
    }
    if (tagByName.isEmpty())
        return pdf;

    // The classic cross-reference table that the writer emits.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return pdf;
    bool ok = false;
    // The 9 skips the word "startxref" itself; the first line after it must be the table's offset,
    // and the text at that offset must be "xref".
    const qsizetype xrefPos = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xrefPos <= 0 || xrefPos >= startxref || !pdf.mid(xrefPos).startsWith("xref"))
        return pdf;
    const qsizetype trailerPos = pdf.indexOf("trailer", xrefPos);
    if (trailerPos < 0 || trailerPos > startxref)
        return pdf;
    const QList<QByteArray> lines = pdf.mid(xrefPos, trailerPos - xrefPos).split('\n');
    std::vector<XrefEntry> entries;
    int objectNumber = -1;
    int total = 0;
    // Starts at 1 to skip the "xref" line. Two fields such as "0 12" open a subsection, three such
    // as "0000000015 00000 n" are an entry.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].trimmed().split(' ');
        if (parts.size() == 2) {  // a subsection header: first object, count
            objectNumber = parts[0].toInt();
            total = std::max(total, objectNumber + parts[1].toInt());
        } else if (parts.size() == 3 && objectNumber >= 0) {
            // Free entries are not collected, but they still use up an object number.
            if (parts[2] == "n")
                entries.push_back({objectNumber, qsizetype(parts[0].toLongLong()), parts[1].toInt()});
            ++objectNumber;
        }
    }
    // The running number must end where the headers said it would; a table with too few or too
    // many rows is left alone.
    if (entries.empty() || objectNumber != total)
        return pdf;
    // The table is in object order, but an object's end is found from the next one's start, which
    // needs file order.
    std::sort(entries.begin(), entries.end(), [](const XrefEntry& a, const XrefEntry& b) { return a.offset < b.offset; });
    if (entries.front().offset <= 0 || entries.back().offset >= xrefPos)
        return pdf;

    QByteArray out = pdf.left(entries.front().offset);
    out.reserve(pdf.size() + 64 * tagByName.size());
    QHash<int, qsizetype> newOffset;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const qsizetype end = i + 1 < entries.size() ? entries[i + 1].offset : xrefPos;
        QByteArray object = pdf.mid(entries[i].offset, end - entries[i].offset);
        // Objects with stream data are copied as they are. In the others "/BaseFont /Name" becomes
        // "/BaseFont /ABCDEF+Name", 7 bytes longer, which shifts every object after it.
        if (!object.contains("stream") && object.contains("/BaseFont /")) {
            const qsizetype at = object.indexOf("/BaseFont /") + 11;
            qsizetype nameEnd = at;
            while (nameEnd < object.size() && !isDelimiter(object[nameEnd]))
                ++nameEnd;
            const QByteArray name = object.mid(at, nameEnd - at);
            if (const auto tag = tagByName.constFind(name); tag != tagByName.cend())
                object.insert(at, *tag + '+');
        }
        // The size before appending is the object's new offset, so this must come before the copy.
        newOffset.insert(entries[i].object, out.size());
        out += object;
    }

    const qsizetype newXref = out.size();
    out += "xref\n0 " + QByteArray::number(total) + "\n";
    out += "0000000000 65535 f \n";
    // Each row must be exactly 20 bytes, as readers seek by row number: 10 padded digits and 10
    // fixed characters. Numbers without an object are written as free.
    for (int n = 1; n < total; ++n) {
        const auto it = newOffset.constFind(n);
        if (it == newOffset.cend())
            out += "0000000000 65535 f \n";
        else
            out += QByteArray::number(qlonglong(*it)).rightJustified(10, '0') + " 00000 n \n";
    }
    // Objects keep their numbers and the count is unchanged, so the trailer's references still
    // hold; only the table's offset is new.
    out += pdf.mid(trailerPos, startxref - trailerPos);
    out += "startxref\n" + QByteArray::number(qlonglong(newXref)) + "\n%%EOF\n";
    return out;
}

}  // namespace kiv
