#pragma once
// The PINs of one production batch: unique within the batch and unlike every stored card user
// name of the same length, drawn from the template's alphabet by the cryptographic generator,
// each with its hash record. The job runs on worker threads; hashing is spread over the cores.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

struct PinGenParams {
    QString passwordType;
    int passwordLength = 8;
    int count = 0;
    QStringList existingUsernames;
};

struct PinRecord {
    QString username;   // the PIN
    QString password;   // the PIN
    QString hashedPin;  // "pbkdf2$10000$<salt>$<key>"
};

// The PINs of a batch before they are hashed, in generation order, each with its salt.
struct DrawnPins {
    std::vector<QString> pins;
    std::vector<QByteArray> salts;
};

class PinBatchGenerator {
public:
    // Candidate PINs are capped at this many (2^51) whatever the alphabet and length.
    static constexpr std::int64_t kSearchSpaceCap = std::int64_t(1) << 51;

    // "Numeric" digits, "Alphabetical" upper-case letters, anything else both (exact match).
    static QString alphabetFor(const QString& passwordType);
    // alphabetSize ^ length, capped at kSearchSpaceCap.
    static std::int64_t searchSpace(int alphabetSize, int length);

    // The job itself, blocking: PINs in generation order. Throws StateError with the exhaustion
    // message when 4 x the search space candidates did not give a new PIN, and
    // std::invalid_argument for a length below 1.
    static std::vector<PinRecord> generate(const PinGenParams& params);

    // The job in two parts, so that a run can print its sheets (which need the PINs) while the
    // PINs are hashed. draw() places every PIN and draws its salt, with generate()'s errors;
    // hash() derives the records on the thread pool in small tasks queued below the pool's other
    // work, so that jobs started after it (the sheets) take their turns first and the hashing
    // fills the cores around them. Its records are in the order of the PINs.
    static DrawnPins draw(const PinGenParams& params);
    static QCoro::Task<std::vector<PinRecord>> hash(std::shared_ptr<const DrawnPins> drawn);

    // Runs generate() on a worker thread; its error reaches the caller.
    static QCoro::Task<std::vector<PinRecord>> dispatch(PinGenParams params);
};

}  // namespace kiv
