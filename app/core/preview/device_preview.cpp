/*
 * Turns the first "--device=" argument into the process's preview state. That state holds an index
 * into the device table, so the table's order matters: PreviewFrameState also steps through it in
 * that order and starts at entry 0 without a preview.
 */
#include "device_preview.h"

namespace kiv {

const std::vector<PreviewDevice>& DevicePreview::devices()
{
    // Sizes are portrait. Ids must be lower case and must not end in "land", or configure could
    // not find them.
    static const std::vector<PreviewDevice> table = {
        {QStringLiteral("phone"), QStringLiteral("Android phone"), 412, 915, false, QStringLiteral("Android")},
        {QStringLiteral("smallphone"), QStringLiteral("Small phone"), 360, 740, false, QStringLiteral("Android")},
        {QStringLiteral("iphone"), QStringLiteral("iPhone"), 393, 852, false, QStringLiteral("iOS")},
        {QStringLiteral("largephone"), QStringLiteral("Large phone"), 430, 932, false, QStringLiteral("Android")},
        {QStringLiteral("tablet"), QStringLiteral("Android tablet"), 800, 1280, true, QStringLiteral("Android")},
        {QStringLiteral("ipad"), QStringLiteral("iPad"), 820, 1180, true, QStringLiteral("iOS")},
    };
    return table;
}

void DevicePreview::configure(const QStringList& arguments)
{
    static const QString prefix = QStringLiteral("--device=");
    for (const QString& arg : arguments) {
        if (!arg.startsWith(prefix, Qt::CaseSensitive))
            continue;
        // "--device= IPadLand" becomes "ipad" in landscape; "tablet-land" leaves "tablet-", which
        // matches nothing.
        QString id = arg.mid(prefix.size()).trimmed().toLower();
        bool landscape = false;
        if (id.endsWith(QLatin1String("land"))) {
            id.chop(4);
            landscape = true;
        }
        const auto& table = devices();
        for (int i = 0; i < int(table.size()); ++i) {
            if (table[size_t(i)].id == id) {
                // Index and orientation are set together on a match, so an unknown id leaves both
                // as they were.
                s_deviceIndex = i;
                s_landscape = landscape;
                break;
            }
        }
        return;  // later "--device=" arguments never count
    }
}

void DevicePreview::resetForTests()
{
    s_deviceIndex.reset();
    s_landscape = false;
}

}  // namespace kiv
