#pragma once
// The root view of the console.

#include <QWidget>

namespace kiv {

class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
};

}  // namespace kiv
