#pragma once
// The corrections waiting for the owner: shop-details proposals, then sale corrections, each an
// entry the owner approves or rejects at once (no question, no message); anyone else sees them
// wait. It follows the registry holder: an entry leaves when the holder reports the changed
// record, and its buttons grey while the holder writes its decision.
//
// Embedded, it stands in a host that scrolls: the list is as tall as its entries and the empty
// notice has 24 px above and below; otherwise the list fills the height left and scrolls. The
// header ("Owner Approvals" and the count in a red pill) shows when asked. Its language follows
// its direction, as its host sets it: Arabic right to left, English otherwise.

#include <QWidget>

class QLabel;
class QListView;

namespace kiv {

class ClientsProvider;
class PendingAdjustmentDelegate;
class PendingAdjustmentsModel;

class PendingAdjustmentsQueue : public QWidget {
    Q_OBJECT
public:
    PendingAdjustmentsQueue(ClientsProvider& clients, bool embedded, bool showHeader, QWidget* parent = nullptr);

    bool isEmbedded() const { return m_embedded; }
    PendingAdjustmentsModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    PendingAdjustmentDelegate* delegate() const { return m_delegate; }

    // Runs the entry's decision, as its button does: "approve" or "reject" of the entry whose
    // key is "shop:<id>" or "tx:<id>". Not waited for; a failure shows on the entry.
    void decide(const QString& key, const QString& action);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTexts();
    void rebuild();

    ClientsProvider& m_clients;
    bool m_embedded;
    QWidget* m_header = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_pill = nullptr;
    QLabel* m_empty;
    PendingAdjustmentsModel* m_model;
    PendingAdjustmentDelegate* m_delegate;
    QListView* m_view;
};

}  // namespace kiv
