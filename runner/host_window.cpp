/*
 * Keeps at most one content widget in a margin-free layout and passes the error hook on to the
 * application.
 */
#include "host_window.h"

#include "host_application.h"

#include <QVBoxLayout>

namespace kiv {

HostWindow::HostWindow(HostApplication& application, QStringList arguments)
    : m_application(application), m_arguments(std::move(arguments)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void HostWindow::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        // Deferred deletion lets the old widget finish an event handler that may be calling this;
        // null content leaves the window empty.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
        content->setFocus();
    }
}

void HostWindow::setUiErrorHook(UiErrorHook hook)
{
    m_application.setUiErrorHook(std::move(hook));
}

}  // namespace kiv
