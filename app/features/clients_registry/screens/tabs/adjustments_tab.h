#pragma once
// The registry settings' adjustments tab: the adjustment request form beside the queue of
// corrections waiting for the owner. Narrow (a window below 600 wide or 640 high): one scrolling
// column, the form over the queue, which takes its rows' height. Wide: the form (5 shares,
// scrolling in its pane) beside the queue (4 shares, scrolling itself). The form is made once
// for the tab's life and moved between the two, so what was picked and typed stays; the layout
// is made again only when it changes between narrow and wide.

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace kiv {

class AdjustmentRequestForm;
class ClientsProvider;
class LocaleProvider;
class PendingAdjustmentsQueue;
class RbacProvider;

class AdjustmentsTab : public QWidget {
    Q_OBJECT
public:
    AdjustmentsTab(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, QWidget* parent = nullptr);

    static bool isNarrowWindow(const QSize& window) { return window.width() < 600 || window.height() < 640; }

    AdjustmentRequestForm* form() const { return m_form; }
    // The queue of the layout shown now.
    PendingAdjustmentsQueue* queue() const { return m_queue; }
    bool isNarrow() const { return m_narrow; }
    // How many times a layout was made.
    int layouts() const { return m_layouts; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window the choice follows: the program's window, also when the tab sits in a dialog.
    QWidget* measuredWindow() const;
    void follow();
    void applyLayout(bool narrow);
    PendingAdjustmentsQueue* makeQueue(bool embedded);

    ClientsProvider& m_clients;
    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    AdjustmentRequestForm* m_form;
    QWidget* m_body = nullptr;
    PendingAdjustmentsQueue* m_queue = nullptr;
    QPointer<QWidget> m_watched;
    bool m_narrow = false;
    int m_layouts = 0;
};

}  // namespace kiv
