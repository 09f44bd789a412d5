#pragma once
// The program's one top-level window. The app library fills it with its root view.

#include "kiv_host.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace kiv {

class HostApplication;

class HostWindow : public QWidget, public KivHost {
    Q_OBJECT
public:
    HostWindow(HostApplication& application, QStringList arguments);

    QStringList arguments() const override { return m_arguments; }
    void setContent(QWidget* content) override;
    void setUiErrorHook(UiErrorHook hook) override;

private:
    HostApplication& m_application;
    QStringList m_arguments;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
};

}  // namespace kiv
