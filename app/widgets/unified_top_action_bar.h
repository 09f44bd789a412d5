#pragma once
// The tinted header bar at the top of a pillar page: buttons before the title, the title in the
// pillar's colour, action buttons at the far end and an optional middle element (a live figure,
// say). Four arrangements: wrapping rows on wide windows (the middle centred over the whole bar
// from 1,100 px on), a column on narrow ones (compact), and one thin line when a phone preview
// lies sideways, whatever compact says.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace kiv {

class UnifiedTopActionBar : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { wrap, centredMiddle, compact, landscape };

    UnifiedTopActionBar(QColor accentColor, QString title, QList<QWidget*> leading, QList<QWidget*> actions, bool compact,
                        QWidget* middle = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    // Pages pass true on a mobile width.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QColor accentColor() const { return m_accent; }

    Arrangement arrangement() const { return m_arrangement; }
    QLabel* titleLabel() const { return m_titleLabel; }
    // The row in which a compact bar's actions share the width; none without actions.
    QWidget* actionRow() const { return m_actionRow; }

    // A filled (primary) or outlined (secondary) button in the bar's style, the icon before the
    // label. Dense (phone sideways) wins over compact. Without an action the button is disabled.
    static QAbstractButton* primaryButton(const QColor& accent, bool compact, bool dense, const QString& icon,
                                          const QString& label, std::function<void()> action);
    static QAbstractButton* secondaryButton(const QColor& accent, bool compact, bool dense, const QString& icon,
                                            const QString& label, std::function<void()> action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Arrangement arrangementFor(int width) const;
    void rearrange(bool force);
    void applyTitle();

    QColor m_accent;
    QString m_title;
    QList<QPointer<QWidget>> m_leading;
    QList<QPointer<QWidget>> m_actions;
    QPointer<QWidget> m_middle;
    bool m_compact;
    Arrangement m_arrangement = Arrangement::wrap;
    bool m_arranged = false;
    QLabel* m_titleLabel;
    QWidget* m_divider;
    QWidget* m_body = nullptr;
    QWidget* m_actionRow = nullptr;
    QPointer<QWidget> m_watchedWindow;
};

}  // namespace kiv
