#include "my_app.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kiv {

MyApp::MyApp(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Kiv"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
}

}  // namespace kiv
