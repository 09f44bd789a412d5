#pragma once
// The SMS provider channel of the alerts: one SMS per alert through the provider's REST API
// (Twilio's Messages resource). Silent unless the account SID, both numbers and the auth token
// are set; never fails its caller.

#include "core/services/https_form_endpoint.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kiv {

class SmsAlertService {
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://api.twilio.com");
    static inline const QString kAccountSidKey = QStringLiteral("cfg_twilio_account_sid");
    static inline const QString kFromNumberKey = QStringLiteral("cfg_twilio_from_number");
    static inline const QString kToNumberKey = QStringLiteral("cfg_twilio_to_number");

    static SmsAlertService& instance();
    static void resetForTests();

    // Tests point the channel at a loopback peer; https only.
    void setBaseUrl(const QString& baseUrl) { m_endpoint->setBaseUrl(baseUrl); }

    // Sends "[Kiv] <title>\n<body>"; completes when the send is over.
    QCoro::Task<void> sendSms(QString body, QString title);

private:
    // Shared with running requests, which may outlive the service (tests reset it).
    std::shared_ptr<HttpsFormEndpoint> m_endpoint = std::make_shared<HttpsFormEndpoint>(kDefaultBaseUrl);
};

}  // namespace kiv
