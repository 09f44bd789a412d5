/*
 * Tells a reader's typing from a person's by timing. The event filter sits on the application and
 * passes on whatever is not a key press inside the scope. Accepted characters collect in
 * m_partial, with m_lastKeyMs the time of the latest one; Return or Enter closes the burst, and
 * its text goes through stripAimPrefix into the detected signal.
 */
#include "keyboard_wedge_source.h"

#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace kiv {

KeyboardWedgeSource::KeyboardWedgeSource(QObject* scope, std::int64_t maxGapMs, const Clock* clock)
    : CodeSource(scope), m_scope(scope), m_maxGapMs(maxGapMs), m_clock(clock)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyboardWedgeSource::~KeyboardWedgeSource()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

KeyboardWedgeSource::Decoded KeyboardWedgeSource::stripAimPrefix(const QString& text)
{
    // "]C1ABC" gives "ABC" as Code 128; "]E0123" loses its prefix too but stays unknown. Text
    // shorter than three characters is returned whole.
    if (text.size() >= 3 && text.at(0) == u']' && text.at(1).isLetter() && text.at(2).isDigit()) {
        const QChar id = text.at(1).toUpper();
        const CodeSymbology symbology =
            id == u'C' ? CodeSymbology::code128 : id == u'Q' ? CodeSymbology::qr : CodeSymbology::unknown;
        return {text.mid(3), symbology};
    }
    return {text, CodeSymbology::unknown};
}

std::int64_t KeyboardWedgeSource::nowMs() const
{
    // The keys' real times: a reader's burst is physical, whatever clock the rest of the
    // program runs on.
    static const SystemClock real;
    return (m_clock ? *m_clock : real).monotonicMs();
}

// Walks up the parents, the object itself included, until it meets the scope or runs out.
bool KeyboardWedgeSource::inScope(const QObject* object) const
{
    for (; object; object = object->parent())
        if (object == m_scope)
            return true;
    return false;
}

bool KeyboardWedgeSource::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !inScope(watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const std::int64_t now = nowMs();
    // Worked out before m_partial changes below. With a gap of 50, a key at 1050 after one at 1000
    // is in time, one at 1051 is late.
    const bool inTime = !m_partial.isEmpty() && now - m_lastKeyMs <= m_maxGapMs;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (m_partial.isEmpty())
            return false;
        const QString code = m_partial;
        // Cleared before the signal, so a slot that lets further keys in finds no old code in
        // front of them.
        m_partial.clear();
        if (inTime) {
            const Decoded decoded = stripAimPrefix(code);
            Q_EMIT detected(decoded.text, decoded.symbology);
        }
        return true;  // the end of a burst, late or not, presses no button
    }
    const QString text = key->text();
    // Shift alone has no text and Tab is not printable: such keys pass and leave the partial code
    // and its time untouched.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    if (!inTime)
        m_partial.clear();
    // A blank goes to the buttons unless it comes inside a burst.
    if (m_partial.isEmpty() && text == QStringLiteral(" "))
        return false;
    m_partial += text;
    m_lastKeyMs = now;
    return true;
}

}  // namespace kiv
