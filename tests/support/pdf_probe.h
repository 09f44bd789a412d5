#pragma once
// Looks at our PDFs from the outside with poppler's tools and zbarimg.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace kiv::test {

class PdfProbe {
public:
    // Writes the document to a file in the test's home folder.
    explicit PdfProbe(const QByteArray& pdf, const QString& name = QStringLiteral("sheet.pdf"));

    const QString& path() const { return m_path; }
    int pages() const;
    // Width and height of a page in points.
    QSizeF pageSize(int page = 1) const;
    // pdftotext of one page (0: all pages).
    QString text(int page = 0) const;

    struct Font {
        QString name, type;
        bool embedded = false, subset = false;
    };
    std::vector<Font> fonts() const;

    struct Image {
        int page = 0, width = 0, height = 0, object = 0;
        QString type;
        QString colour;  // "gray", "rgb", …
        int bitsPerComponent = 0;
    };
    std::vector<Image> images() const;

    // The symbols zbarimg reads on a page rendered at the given resolution ("QR-Code:…").
    QStringList decode(int page = 1, int dpi = 300) const;
    // The colour of a page rendered at 72 dpi, at a point given in points.
    QColor pixel(int page, QPointF atPt) const;

    // Runs a tool and returns its standard output; a failed run fails the test.
    static QString run(const QString& program, const QStringList& args, bool mustSucceed = true);

private:
    QString m_path;
};

}  // namespace kiv::test
