#pragma once
// What a route shows until its page is built: the page's name and its route.

#include <QWidget>

namespace kiv {

class StandInPage : public QWidget {
    Q_OBJECT
public:
    StandInPage(const QString& pageName, const QString& route, QWidget* parent = nullptr);
    QString pageName() const { return m_pageName; }

private:
    QString m_pageName;
};

}  // namespace kiv
