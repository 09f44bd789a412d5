#pragma once
// The list of audit entries on the logs screen: rows of one fixed height (72 px) painted by one
// delegate, so that however long the trail is only the rows in view are laid out and drawn.
// Each row: the action's colour bar, the action over the detail line (cut with an ellipsis),
// and at the end the actor over the time ("MMM dd, HH:mm", local).

#include <QListView>
#include <QStyledItemDelegate>

namespace kiv {

class AuditLogListModel;
class LocaleProvider;

class AuditLogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    explicit AuditLogRowDelegate(LocaleProvider& locale, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The time as a row shows it.
    QString timeText(const QDateTime& time) const;

private:
    LocaleProvider& m_locale;
};

class VirtualizedLogsList : public QListView {
    Q_OBJECT
public:
    VirtualizedLogsList(AuditLogListModel& model, LocaleProvider& locale, int padding = 16, QWidget* parent = nullptr);
    AuditLogRowDelegate* rowDelegate() const { return m_delegate; }

private:
    AuditLogRowDelegate* m_delegate;
};

}  // namespace kiv
