#pragma once
// The state holders of the root view, created in the order they are declared: a holder declared
// "at once" exists as soon as the tree is built, a lazy one from its first read. A proxy holder is
// made once and then kept: on creation and on every change() of the holders it depends on, its
// update sets its references to them. The tree destroys the holders it owns in the reverse order
// of their creation. Only the root view's route table reads the tree; screens get their holders
// through their constructors.

#include "core/utils/state_error.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace kiv {

class ProviderTree : public QObject {
    Q_OBJECT
public:
    enum class Creation { lazy, atOnce };

    explicit ProviderTree(QObject* parent = nullptr);
    ~ProviderTree() override;

    template <typename T>
    void declare(const QString& name, Creation creation, std::function<std::unique_ptr<T>(ProviderTree&)> make)
    {
        addRow(typeid(T), name, creation, [this, make = std::move(make)]() -> Made {
            return {make(*this).release(), true};
        });
    }

    // A holder that another holder owns (the tree hands it out, never destroys it).
    template <typename T>
    void declareBorrowed(const QString& name, Creation creation, std::function<T*(ProviderTree&)> find)
    {
        addRow(typeid(T), name, creation, [this, find = std::move(find)]() -> Made { return {find(*this), false}; });
    }

    template <typename T, typename... Deps>
    void declareProxy(const QString& name, Creation creation, std::function<std::unique_ptr<T>(ProviderTree&)> make,
                      std::type_identity_t<std::function<void(T&, Deps&...)>> update)
    {
        addRow(typeid(T), name, creation, [this, make = std::move(make), update = std::move(update)]() -> Made {
            T* holder = make(*this).release();
            auto refresh = [this, holder, update] { update(*holder, read<Deps>()...); };
            refresh();
            (connect(&read<Deps>(), &Deps::changed, holder, refresh), ...);
            return {holder, true};
        });
    }

    // Creates the holders declared "at once", in declaration order.
    void build();

    template <typename T>
    T& read()
    {
        return *static_cast<T*>(instance(typeid(T)));
    }

    template <typename T>
    bool isCreated() const
    {
        return created(typeid(T));
    }

    QStringList declaredNames() const;
    // Names of the holders created so far, in the order they came into being.
    QStringList creationOrder() const { return m_creationOrder; }

private:
    struct Made {
        QObject* holder = nullptr;
        bool owned = false;
    };
    struct Row {
        std::type_index type;
        QString name;
        Creation creation;
        std::function<Made()> create;
        QObject* holder = nullptr;
        bool owned = false;
        bool creating = false;
    };

    void addRow(std::type_index type, const QString& name, Creation creation, std::function<Made()> create);
    QObject* instance(std::type_index type);
    bool created(std::type_index type) const;

    std::vector<Row> m_rows;
    QStringList m_creationOrder;
    std::vector<QObject*> m_ownedInCreationOrder;
};

}  // namespace kiv
