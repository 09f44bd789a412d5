#pragma once
// The two information dialogs of the live session monitor: why a login failed (one user's failed
// attempts of the last day) and why a connected session is unknown (no card template matched).
// They only explain; "Understood" or Escape closes them.

#include "features/system_management/utils/network_ops_rows.h"

#include <QCoro/QCoroTask>
#include <QDialog>

namespace kiv {

class LocaleProvider;

class FailedAuthDialog : public QDialog {
    Q_OBJECT
public:
    FailedAuthDialog(const NetworkOpsFailedAuth& row, LocaleProvider& locale, QWidget* parent = nullptr);
};

class UnknownSessionDialog : public QDialog {
    Q_OBJECT
public:
    UnknownSessionDialog(const NetworkOpsSession& row, LocaleProvider& locale, QWidget* parent = nullptr);
};

QCoro::Task<void> showFailedAuthDialog(QWidget* parent, NetworkOpsFailedAuth row, LocaleProvider& locale);
QCoro::Task<void> showUnknownSessionDialog(QWidget* parent, NetworkOpsSession row, LocaleProvider& locale);

}  // namespace kiv
