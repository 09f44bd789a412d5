#include "elided_label.h"

#include <QEvent>
#include <QResizeEvent>

namespace kiv {

ElidedLabel::ElidedLabel(QString text, const char* role, QWidget* parent) : QLabel(parent)
{
    if (role)
        setProperty("role", QString::fromLatin1(role));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(40);
    alignToStart();
    setFullText(std::move(text));
}

void ElidedLabel::setFullText(QString text)
{
    // Measuring the cut is the costly part: a screen that sets the same name again pays nothing.
    if (text == m_full && !m_full.isEmpty())
        return;
    m_full = std::move(text);
    setToolTip(m_full);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToStart();
}

void ElidedLabel::alignToStart()
{
    // A Latin name in an Arabic view still starts at the right: the text's own direction would
    // otherwise pull it to the left.
    const Qt::Alignment across = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    setAlignment(Qt::AlignAbsolute | across | (alignment() & Qt::AlignVertical_Mask));
}

void ElidedLabel::elide()
{
    const int room = width() - contentsMargins().left() - contentsMargins().right();
    setText(room > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, room) : m_full);
}

}  // namespace kiv
