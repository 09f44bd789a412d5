#pragma once
// One line of text drawn as QPainter::drawText(rect, flags, text) draws it, from a layout kept
// for the text, the painter's font and direction, the flags and the rect's size: drawText shapes
// the text anew on every call, which a table of a hundred cells pays on every paint. Text with
// line breaks, tabs or spaces at an end, or flags beyond alignment, is handed to drawText.

#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QRectF;
class QTextLayout;

namespace kiv {

class TextLayoutCache {
public:
    TextLayoutCache();
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache&) = delete;
    TextLayoutCache& operator=(const TextLayoutCache&) = delete;

    void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text);
    // QFontMetrics(font).elidedText(text, Qt::ElideRight, width), kept.
    QString elidedText(const QFont& font, const QString& text, int width);

private:
    struct Key {
        QString text;
        QFont font;
        int direction;
        int flags;
        QSizeF size;
        bool operator==(const Key&) const = default;
    };
    struct Line;
    friend size_t qHash(const Key& key, size_t seed);

    QHash<Key, std::shared_ptr<Line>> m_lines;
    QHash<Key, QString> m_elided;
};

}  // namespace kiv
