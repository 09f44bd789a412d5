/*
 * Picks the text for an export value by the type it holds, one visitor overload per alternative; a
 * missing value gives an empty string and text passes through unchanged.
 */
#include "export_table.h"

#include "core/utils/dart_format.h"

namespace kiv {

QString exportValueText(const ExportValue& value)
{
    struct Text {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(std::int64_t v) const { return QString::number(v); }
        QString operator()(double v) const { return DartFormat::doubleToString(v); }
        QString operator()(const DartDateTime& v) const { return v.toIso8601String(); }
        QString operator()(const QString& v) const { return v; }
    };
    return std::visit(Text{}, value);
}

}  // namespace kiv
