#pragma once
// The one-page sale invoice: built as PDF on a worker, saved as
// <Documents>/Kiv/Invoices/Invoice_<shop>_<yyyyMMdd_HHmmss>.pdf, handed to the share sheet, and,
// when the shop has a phone number, a WhatsApp message to it opened with the desktop's handler.
// The texts are English whatever the interface language. One instance serves the process: a
// sale dialog closes before its invoice is done, so the work belongs here, not to the dialog.

#include "features/clients_registry/services/invoice_payload.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace kiv {

class InvoiceService {
public:
    static InvoiceService& instance();

    // The saved file's path, or none when building, saving or sharing failed (a share that
    // failed after the save leaves the file). Never throws.
    QCoro::Task<std::optional<QString>> generateAndShare(InvoicePayload payload);

    // The PDF bytes (any thread, once the fonts are registered: registerFonts on the UI thread).
    struct Fonts {
        QString regular;
        QString bold;
        QStringList fallbacks;
    };
    static Fonts registerFonts();
    static QByteArray buildPdf(const InvoicePayload& payload, const Fonts& fonts);

    // "Invoice_<shop>_<yyyyMMdd_HHmmss>.pdf": the characters a file name cannot hold (\ / : * ? "
    // < > |, control characters) become "_", the whole cut to 255 bytes of UTF-8.
    static QString savedFileName(const InvoicePayload& payload);
    static QString invoicesFolder();
    // The WhatsApp message to the shop's phone (its digits); none without digits.
    static QString messageText(const InvoicePayload& payload);
    static std::optional<QUrl> messageLink(const InvoicePayload& payload);

private:
    InvoiceService() = default;
};

}  // namespace kiv
