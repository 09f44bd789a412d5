/*
 * Centres the given name between two equal stretches and adds it to the widget's object name, so
 * tabs with different names can be told apart; plain text format keeps markup in a name literal.
 */
#include "analytics_stand_in_body.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kiv {

AnalyticsStandInBody::AnalyticsStandInBody(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stand_in_") + name);
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(name);
    label->setObjectName(QStringLiteral("stand_in_body_name"));
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("standInTitle"));
    label->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(label);
    column->addStretch(1);
}

}  // namespace kiv
