/*
 * Inspects a PDF by writing it to disk and running command-line tools on it. The queries all go
 * through run(), which returns a tool's output as text, and then pick their values out of that
 * text by pattern or column position. The two that need pixels first have the page rendered to a
 * PNG next to the PDF. Failures are reported to gtest without stopping the test, so callers may
 * still receive empty results.
 */
#include "support/pdf_probe.h"

#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>

namespace kiv::test {

PdfProbe::PdfProbe(const QByteArray& pdf, const QString& name)
    : m_path(QDir(PerTestEnvironment::home()).filePath(name))
{
    // Another probe with the same name in the same test overwrites this file.
    QFile file(m_path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(pdf), pdf.size());
}

QString PdfProbe::run(const QString& program, const QStringList& args, bool mustSucceed)
{
    QProcess p;
    p.start(program, args);
    // Also false when the program could not be started, so a missing tool is reported here too.
    if (!p.waitForFinished(120'000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (mustSucceed && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << " failed: "
                      << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfProbe::pages() const
{
    // Gives -1 when the output has no page count, for instance after a failed run.
    const auto m = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(run("pdfinfo", {m_path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF PdfProbe::pageSize(int page) const
{
    const QString info = run("pdfinfo", {"-f", QString::number(page), "-l", QString::number(page), m_path});
    const auto m = QRegularExpression(QStringLiteral(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QString PdfProbe::text(int page) const
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return run("pdftotext", args << m_path << "-");
}

std::vector<PdfProbe::Font> PdfProbe::fonts() const
{
    std::vector<Font> out;
    // The first two lines are the column titles and the dashes under them.
    const QStringList lines = run("pdffonts", {m_path}).split('\n', Qt::SkipEmptyParts).mid(2);
    for (const QString& line : lines) {
        // name, type (may hold blanks), encoding, emb, sub, uni, object, generation
        const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
        if (cols.size() < 8)
            continue;
        Font f;
        f.name = cols.first();
        // Counted from the end, because blanks in the type shift the columns after it. In "F CID
        // TrueType Identity-H yes yes yes 7 0" there are 9 columns, so embedded is column 4 and
        // the type is the 2 columns from 1.
        f.embedded = cols[cols.size() - 5] == "yes";
        f.subset = cols[cols.size() - 4] == "yes";
        f.type = cols.mid(1, cols.size() - 7).join(' ');
        out.push_back(f);
    }
    return out;
}

std::vector<PdfProbe::Image> PdfProbe::images() const
{
    std::vector<Image> out;
    const QStringList lines = run("pdfimages", {"-list", m_path}).split('\n', Qt::SkipEmptyParts).mid(2);
    for (const QString& line : lines) {
        const QStringList c = line.split(' ', Qt::SkipEmptyParts);
        if (c.size() < 11)
            continue;
        // The values follow the field order of Image, not that of the columns; a changed struct
        // needs this line changed too.
        out.push_back({c[0].toInt(), c[3].toInt(), c[4].toInt(), c[10].toInt(), c[2], c[5], c[7].toInt()});
    }
    return out;
}

QStringList PdfProbe::decode(int page, int dpi) const
{
    // With -singlefile the tool adds no page number, so the picture is exactly the prefix plus
    // ".png".
    const QString prefix = m_path + QStringLiteral("-scan");
    run("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page), "-png",
                     "-singlefile", m_path, prefix});
    // zbarimg exits 4 when it finds nothing.
    return run("zbarimg", {"-q", prefix + ".png"}, false).split('\n', Qt::SkipEmptyParts);
}

QColor PdfProbe::pixel(int page, QPointF atPt) const
{
    const QString prefix = m_path + QStringLiteral("-px");
    // At 72 dpi one pixel is one point, so the point serves as pixel position, counted from the
    // top left with fractions cut off.
    run("pdftoppm", {"-r", "72", "-f", QString::number(page), "-l", QString::number(page), "-png", "-singlefile",
                     m_path, prefix});
    const QImage image(prefix + ".png");
    EXPECT_FALSE(image.isNull());
    return image.pixelColor(int(atPt.x()), int(atPt.y()));
}

}  // namespace kiv::test
