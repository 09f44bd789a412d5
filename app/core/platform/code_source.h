#pragma once
// Where scanned codes come from: a barcode reader of some kind reports each code it read with
// its symbology. A camera reports the code in view again and again; a reader that types (a
// keyboard wedge) reports each scan once, so a scan it makes must not be dropped.

#include <QObject>
#include <QString>

namespace kiv {

enum class CodeSymbology {
    code128,
    qr,
    unknown,  // the reader did not say; taken as Code 128
};

class CodeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the source reports a code again while it stays in view: a code that arrives
    // while another is handled may then be dropped.
    virtual bool repeatsDetections() const = 0;

Q_SIGNALS:
    void detected(const QString& text, kiv::CodeSymbology symbology);
};

}  // namespace kiv
