/*
 * Keeps one row per holder type and creates the holder when it is first asked for. build() and
 * read() both go through instance(), which runs the row's create function; that function may call
 * back into instance() for other types, so dependencies come into being first. The order of
 * completion is recorded and drives the destruction.
 */
#include "provider_tree.h"

#include <algorithm>

namespace kiv {

ProviderTree::ProviderTree(QObject* parent) : QObject(parent) {}

ProviderTree::~ProviderTree()
{
    // If A read B while being created, B was recorded first, so A is deleted before the B it
    // refers to. Borrowed holders are not in this list.
    for (auto it = m_ownedInCreationOrder.rbegin(); it != m_ownedInCreationOrder.rend(); ++it)
        delete *it;
}

void ProviderTree::addRow(std::type_index type, const QString& name, Creation creation, std::function<Made()> create)
{
    if (std::any_of(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.type == type; }))
        throw StateError(QStringLiteral("Holder declared twice: ") + name);
    m_rows.push_back(Row{type, name, creation, std::move(create)});
}

void ProviderTree::build()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].creation == Creation::atOnce)
            instance(m_rows[i].type);
}

QObject* ProviderTree::instance(std::type_index type)
{
    auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.type == type; });
    if (row == m_rows.end())
        throw StateError(QStringLiteral("No holder of this type in the tree: ") + QString::fromUtf8(type.name()));
    if (row->holder)
        return row->holder;
    // Catches a cycle, such as A reading B and B reading A, which would otherwise recurse until
    // the stack overflows.
    if (row->creating)
        throw StateError(QStringLiteral("Holder reads itself while being created: ") + row->name);
    const std::size_t index = std::size_t(row - m_rows.begin());
    m_rows[index].creating = true;
    // Creating may read other holders and so add to m_rows' state: address the row by index.
    Made made;
    try {
        made = m_rows[index].create();
    } catch (...) {
        // Clearing the mark lets a later read try the creation again instead of reporting a false
        // cycle.
        m_rows[index].creating = false;
        throw;
    }
    Row& done = m_rows[index];
    done.creating = false;
    done.holder = made.holder;
    done.owned = made.owned;
    // Recorded only after create() returns, so holders created on the way stand earlier in both
    // lists.
    m_creationOrder << done.name;
    if (made.owned)
        m_ownedInCreationOrder.push_back(made.holder);
    return done.holder;
}

bool ProviderTree::created(std::type_index type) const
{
    auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.type == type; });
    return row != m_rows.end() && row->holder;
}

QStringList ProviderTree::declaredNames() const
{
    QStringList names;
    for (const Row& r : m_rows)
        names << r.name;
    return names;
}

}  // namespace kiv
