#pragma once
// Asks the owner to confirm forgetting a router's trusted certificate. True only for "Reset".

#include "core/locale/app_strings.h"

#include <QCoro/QCoroTask>
#include <QDialog>

namespace kiv {

class ResetCertificateDialog : public QDialog {
    Q_OBJECT
public:
    ResetCertificateDialog(const AppStrings& strings, QWidget* parent = nullptr);
};

QCoro::Task<bool> showResetCertificateDialog(QWidget* parent, AppStrings strings);

}  // namespace kiv
