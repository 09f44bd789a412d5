#pragma once
// The schema of the database at its current version: the 17 mapped tables in creation order,
// the 6 declared indexes (built when a new file is created) and the 8 manual indexes (built on
// creation and by the last upgrade step).

#include <QString>

#include <variant>
#include <vector>

namespace kiv {

class TableInfo;

struct IndexInfo {
    QString name;
    QString statement;
};

using SchemaEntity = std::variant<const TableInfo*, const IndexInfo*>;

class AppSchema {
public:
    static constexpr int version = 20;

    // The tables in creation order.
    static const std::vector<const TableInfo*>& allTables();
    // The tables followed by the declared indexes.
    static std::vector<SchemaEntity> allSchemaEntities();
    static const std::vector<IndexInfo>& declaredIndexes();
    static const std::vector<IndexInfo>& manualIndexes();
    // The mapped table of that SQL name, or nullptr.
    static const TableInfo* table(const QString& name);
};

}  // namespace kiv
