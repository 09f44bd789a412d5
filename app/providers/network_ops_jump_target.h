#pragma once
// The entry that the analytics views point the network operations view at: they set a text,
// the view puts it into its search field and sets the value back to none.

#include <QObject>
#include <QString>

#include <optional>

namespace kiv {

class NetworkOpsJumpTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString>& value() const { return m_value; }
    void setValue(std::optional<QString> value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        emit changed();
    }

signals:
    void changed();

private:
    std::optional<QString> m_value;
};

}  // namespace kiv
