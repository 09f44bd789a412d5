/*
 * Compares a row's present and null bit masks with the table's rules, and looks at single columns
 * only when a mask shows something to check.
 */
#include "integrity_check.h"

#include "companion_ref.h"
#include "table_info.h"

namespace kiv {

void checkIntegrity(const CompanionRef& row, WriteKind kind)
{
    const TableInfo& table = *row.table;
    // Bit i stands for column i. With required 0b111 and present 0b101, column 1 is missing; in an
    // update an absent column just stays unchanged.
    const std::uint64_t missing = kind == WriteKind::Insert ? table.requiredMask() & ~row.present : 0;
    const std::uint64_t nullInNotNull = row.nulls & table.notNullMask();
    // Marks texts still to be measured, not failures.
    const std::uint64_t lengthChecked = table.lengthCheckedMask() & row.present & ~row.nulls;
    if ((missing | nullInNotNull | lengthChecked) == 0)
        return;

    QString failures;
    for (int i = 0; i < table.columnCount(); ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        const ColumnInfo& column = table.column(i);
        QString message;
        if (nullInNotNull & bit) {
            message = QStringLiteral(
                "This column is not nullable and doesn't have a default value. Null fields thus can't "
                "be inserted.");
        } else if (lengthChecked & bit) {
            // Counts UTF-16 units, so an emoji outside the basic plane counts as 2.
            const qsizetype length = row.valueAt(row.object, i).toText().size();
            // A bound of 0 means no bound.
            if (column.minLength > 0 && length < column.minLength)
                message = QStringLiteral("Must at least be %1 characters long.").arg(column.minLength);
            else if (column.maxLength > 0 && length > column.maxLength)
                message = QStringLiteral("Must at most be %1 characters long.").arg(column.maxLength);
        } else if (missing & bit) {
            message = QStringLiteral("This value was required, but isn't present");
        }
        if (!message.isEmpty())
            failures += QStringLiteral("• ") + column.field + QStringLiteral(": ") + message + QLatin1Char('\n');
    }
    // Reached when the measured texts all lie within their bounds.
    if (failures.isEmpty())
        return;
    throw InvalidDataError(QStringLiteral("Sorry, ") + row.text(row.object) +
                           QStringLiteral(" cannot be used for that because: \n") + failures);
}

}  // namespace kiv
