#pragma once
// What stands in place of a view whose construction failed, and the helper that builds a view
// with that fallback.

#include <QWidget>

#include <functional>

namespace kiv {

class ErrorHandler;

class KivErrorView : public QWidget {
    Q_OBJECT
public:
    KivErrorView(const QString& error, const QString& library, QWidget* parent = nullptr);
};

// Builds the view; when building throws, the error goes to `errors`' UI-thread hook (when given),
// a crash-log block is written for it, and the error view is returned instead.
QWidget* buildOrErrorView(const std::function<QWidget*()>& build, ErrorHandler* errors, const QString& library = QString());

}  // namespace kiv
