#pragma once
// The small painted parts of the access-point comparison: a rounded pill (an optional dot or
// icon, then a word) in an ink on a fill, and the 46 × 46 ring of the health and loop cells (a
// figure or an icon above a word). Both take their colours from the screen.

#include <QColor>
#include <QString>
#include <QWidget>

namespace kiv {

// Sets the text colour of a label or button.
void setInk(QWidget* widget, const QColor& ink);

class ReportPill : public QWidget {
    Q_OBJECT
public:
    explicit ReportPill(QWidget* parent = nullptr);
    // dot: a small dot before the word; icon: a Material Symbols name before it instead.
    void set(const QString& text, const QColor& ink, const QColor& fill, bool dot = false, const QString& icon = {},
             bool bold = false);
    QString text() const { return m_text; }
    QColor ink() const { return m_ink; }
    QColor fill() const { return m_fill; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_ink;
    QColor m_fill;
    bool m_dot = false;
    QString m_icon;
    bool m_bold = false;
};

class ReportRing : public QWidget {
    Q_OBJECT
public:
    explicit ReportRing(QWidget* parent = nullptr);
    // top: a figure, or (when icon is set) a Material Symbols icon.
    void set(const QString& top, const QString& word, const QColor& colour, const QColor& fill, const QString& icon = {});
    QString top() const { return m_top; }
    QString word() const { return m_word; }
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override { return {46, 46}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_top;
    QString m_word;
    QString m_icon;
    QColor m_colour;
    QColor m_fill;
};

}  // namespace kiv
