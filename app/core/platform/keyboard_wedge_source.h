#pragma once
// A barcode reader that types its code as keys: printable keys each at most `maxGapMs` after
// the one before, ended by Return or Enter, are one code. A slower key drops the partial code
// (and starts a new one). An AIM symbology prefix ("]C1", "]Q3": "]", a letter, a digit) is
// removed and names the symbology: C is Code 128, Q is QR; any other or none is unknown.
//
// It watches the key presses sent to `scope` and to everything inside it (through an event
// filter on the application), and keeps them: no button of the scope sees the keys of a
// burst, so a blank or a Return from the reader presses nothing. Keys with Ctrl, Alt or Meta
// pass, and so do a Return that ends nothing and a blank that starts nothing (a person's key).

#include "core/platform/code_source.h"

#include <cstdint>

namespace kiv {

class Clock;

class KeyboardWedgeSource : public CodeSource {
    Q_OBJECT
public:
    static constexpr std::int64_t defaultMaxGapMs = 50;

    // `clock` (none: the real time) gives the keys' times by its monotonic milliseconds.
    explicit KeyboardWedgeSource(QObject* scope, std::int64_t maxGapMs = defaultMaxGapMs, const Clock* clock = nullptr);
    ~KeyboardWedgeSource() override;

    bool repeatsDetections() const override { return false; }

    // The text without its AIM prefix, and the symbology the prefix names.
    struct Decoded {
        QString text;
        CodeSymbology symbology = CodeSymbology::unknown;
    };
    static Decoded stripAimPrefix(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inScope(const QObject* object) const;
    std::int64_t nowMs() const;

    QObject* m_scope;
    std::int64_t m_maxGapMs;
    const Clock* m_clock;
    QString m_partial;
    std::int64_t m_lastKeyMs = 0;
};

}  // namespace kiv
