/*
 * Presses real Tab keys on whichever widget holds the focus and records the object names it lands
 * on. expectFocusChain first checks that the widgets exist, are visible and lie in reading order,
 * then walks forward from the first and backward from the last and compares both walks with the
 * expected keys.
 */
#include "focus_chain.h"

#include "screen_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace kiv::test {

namespace {
// Keeps the first visit of each expected key, so other widgets and repeated rounds do not disturb
// the comparison.
QStringList chainOnlyKeys(const QStringList& chain, const QStringList& keys)
{
    QStringList out;
    for (const QString& k : chain)
        if (keys.contains(k) && !out.contains(k))
            out << k;
    return out;
}

// Whether b stands after a in reading order.
bool chainReadsAfter(const QWidget* a, const QWidget* b, bool rtl)
{
    const QRect ra(a->mapToGlobal(QPoint(0, 0)), a->size());
    const QRect rb(b->mapToGlobal(QPoint(0, 0)), b->size());
    // Widgets that overlap vertically share a row and are compared by their centres: one spanning
    // 0 to 29 and one starting at 10 do.
    const bool sameRow = rb.top() < ra.bottom() && ra.top() < rb.bottom();
    if (!sameRow)
        return rb.top() >= ra.bottom() - 2;
    return rtl ? rb.center().x() < ra.center().x() : rb.center().x() > ra.center().x();
}
}  // namespace

QStringList walkFocusChain(QWidget* start, bool forward, int limit)
{
    QStringList chain;
    if (!start)
        return chain;
    QWidget* window = start->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    start->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    settle();
    chain << start->objectName();
    for (int i = 0; i < limit; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* next = QApplication::focusWidget();
        // Stops before adding `start` again; `limit` ends walks that never return to it.
        if (!next || next == start)
            break;
        chain << next->objectName();
    }
    return chain;
}

void expectFocusChain(QWidget* root, const QStringList& keys)
{
    ASSERT_FALSE(keys.isEmpty());
    std::vector<QWidget*> widgets;
    for (const QString& k : keys) {
        QWidget* w = findByKey<QWidget>(root, k);
        // A missing widget ends the whole check here, before its pointer is used.
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisibleTo(root->window())) << k.toStdString() << " is hidden";
        widgets.push_back(w);
    }
    const bool rtl = root->isRightToLeft();
    for (size_t i = 1; i < widgets.size(); ++i)
        EXPECT_TRUE(chainReadsAfter(widgets[i - 1], widgets[i], rtl))
            << keys[int(i)].toStdString() << " does not read after " << keys[int(i) - 1].toStdString();

    const QStringList forward = walkFocusChain(widgets.front(), true);
    EXPECT_EQ(chainOnlyKeys(forward, keys), keys) << "Tab went " << forward.join(QStringLiteral(" → ")).toStdString();
    QStringList reversed = keys;
    std::reverse(reversed.begin(), reversed.end());
    const QStringList backward = walkFocusChain(widgets.back(), false);
    EXPECT_EQ(chainOnlyKeys(backward, keys), reversed) << "Shift+Tab went " << backward.join(QStringLiteral(" → ")).toStdString();
}

}  // namespace kiv::test
