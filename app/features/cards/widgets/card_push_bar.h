#pragma once
// The cards hub's line on the latest push of cards to the router: while it runs, how many of
// the batch the router has confirmed, with a bar (there is no cancel); once it stopped, how many
// are on the router and how many wait in the queue. Hidden before the first push. While shown
// it counts as a viewer of CardPushProgress, so no floating message repeats it.

#include <QFrame>

class QLabel;
class QProgressBar;

namespace kiv {

class CardPushProgress;
class LocaleProvider;
struct CardPushState;

class CardPushBar : public QFrame {
    Q_OBJECT
public:
    CardPushBar(LocaleProvider& locale, CardPushProgress& progress, QWidget* parent = nullptr);
    ~CardPushBar() override;

    QString text() const;
    QProgressBar* bar() const { return m_bar; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    LocaleProvider& m_locale;
    CardPushProgress& m_progress;
    bool m_viewing = false;
    QLabel* m_icon;
    QLabel* m_text;
    QProgressBar* m_bar;
};

}  // namespace kiv
