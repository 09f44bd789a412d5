#pragma once
// The stored form of a card PIN: "pbkdf2$10000$<salt>$<key>", with a fresh 16-byte salt and a
// 32-byte PBKDF2-HMAC-SHA256 key of the PIN's UTF-8 bytes, both in standard Base64.

#include <QByteArray>
#include <QString>

namespace kiv {

class PinHash {
public:
    static constexpr int kIterations = 10000;
    static constexpr int kSaltLength = 16;

    // The record for a PIN whose key has already been derived.
    static QString record(const QByteArray& salt, const QByteArray& key);
    // Derives the key with a fresh salt and returns the record.
    static QString hashPin(const QString& pin);
    // True when the record is well formed and its key matches the PIN; the keys are compared in
    // constant time.
    static bool verify(const QString& pin, const QString& record);
};

}  // namespace kiv
