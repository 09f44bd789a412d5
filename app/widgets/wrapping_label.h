#pragma once
// A word-wrapped label that remembers its height for the last few widths. A layout asks a
// wrapped label's height for a width many times in one pass (the hint, the minimum, every page
// of a stack around it), and each answer lays its text out again; a label's text, font and
// margins rarely change between two passes. Styled and found as a QLabel (no meta object of its own).

#include <QLabel>

#include <array>

namespace kiv {

class WrappingLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Known {
        int width = -1;
        int height = 0;
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        bool wrap = false;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
    };
    Known askedAt(int width) const;

    mutable std::array<Known, 4> m_known;
    mutable std::size_t m_next = 0;
};

}  // namespace kiv
