#pragma once
// The inactivity alerts of the risk dashboard: a box saying every shop is active, or one tile in
// the most severe tier's colour with the number of inactive shops and a chip per tier; opened,
// it lists each tier's heading and its shops (name, address, days inactive), most severe first.
// It keeps nothing of its own but whether it is open.

#include "features/clients_registry/models/inactivity_alerts_model.h"

#include <QFrame>

class QLabel;
class QListView;
class QToolButton;

namespace kiv {

class ElidedLabel;
class InactivityBox;
class InactivityTile;
class LocaleProvider;
class WrapLayout;

class InactivityAlertsPanel : public QWidget {
    Q_OBJECT
public:
    explicit InactivityAlertsPanel(LocaleProvider& locale, QWidget* parent = nullptr);

    void setBuckets(InactivityBuckets buckets);

    bool isAllActive() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString title() const;
    QStringList chipTexts() const;
    // The most severe tier's colour; invalid while every shop is active.
    QColor panelColor() const { return m_color; }
    InactivityAlertsModel& model() const { return *m_model; }
    QListView* list() const { return m_list; }

private:
    void applyTexts();
    void rebuild();
    void fitList();

    LocaleProvider& m_locale;
    InactivityBuckets m_buckets;
    QColor m_color;
    bool m_expanded = false;

    InactivityBox* m_allActiveBox;
    QLabel* m_allActive;
    InactivityTile* m_tile;
    QWidget* m_badge;
    ElidedLabel* m_title;
    QWidget* m_chipHost;
    WrapLayout* m_chips;
    QToolButton* m_expand;
    QListView* m_list;
    InactivityAlertsModel* m_model;
};

}  // namespace kiv
