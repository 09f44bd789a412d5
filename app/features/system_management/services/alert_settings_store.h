#pragma once
// Reads and writes the alert settings: the plain ones in the preference store, the Telegram
// credentials and the SMS provider's token in the secure store.
//
// A save writes the preferences in one write first: when it fails nothing has changed and no
// secret is written. A secret is written back only when it was read or edited, so that a store
// that could not be read is never overwritten with the empty fields it left.

#include "features/system_management/utils/alert_settings_form.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kiv {

class Preferences;
class SecureStore;

struct AlertSettingsLoad {
    AlertSettingsForm form;
    bool telegramRead = false;  // the Telegram fields hold what the store has
    bool smsTokenRead = false;
};

class AlertSettingsStore {
public:
    AlertSettingsStore(Preferences& preferences, SecureStore& secrets);

    // Never throws: a secret that cannot be read gives empty fields and its flag false.
    QCoro::Task<AlertSettingsLoad> load();

    // Which secrets to write.
    struct Secrets {
        bool telegram = false;
        bool smsToken = false;
    };
    // Throws std::runtime_error when the preferences could not be written (nothing changed).
    // Otherwise the error of a secret that could not be stored, or none.
    QCoro::Task<std::optional<QString>> save(AlertSettingsForm form, Secrets secrets);

private:
    Preferences& m_preferences;
    SecureStore& m_secrets;
};

}  // namespace kiv
