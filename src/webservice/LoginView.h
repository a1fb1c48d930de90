#pragma once

#include "webservice/AuthStore.h"

#include "model/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora::webservice {

// The sign-in screen: the terms gate in front of both ways of signing in, the
// language switch, the terms and privacy links, and the hidden developer
// switch (triple click on the logo). LoginView.qml lays it out.
//
// The screen reads and changes the settings through the application's
// SettingsStore (`settings`); until it is set, the screen shows the defaults
// and stores nothing.
class LoginView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LoginViewModel)
    /// The sign-in session store.
    Q_PROPERTY(jukora::webservice::AuthStore *auth READ auth WRITE setAuth NOTIFY authChanged)
    /// The application's settings; set once, when the screen is created.
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    /// The e-mail code sheet is shown.
    Q_PROPERTY(bool showEmailFlow READ showEmailFlow WRITE setShowEmailFlow NOTIFY showEmailFlowChanged)
    /// The developer switch is on: "DEV SERVER" badge and a taller card.
    Q_PROPERTY(bool devServerEnabled READ devServerEnabled NOTIFY devServerEnabledChanged)
    /// The terms box is ticked; both sign-in buttons are enabled.
    Q_PROPERTY(bool acceptedTerms READ acceptedTerms WRITE setAcceptedTerms NOTIFY acceptedTermsChanged)
    /// The settings' interface language ("de", "en", or anything else).
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    // The version of the terms that ticking the box accepts.
    static constexpr auto kAcceptedTermsVersion = "2026-06-12";

    explicit LoginView(QObject *parent = nullptr);

    AuthStore *auth() const { return m_auth; }
    void setAuth(AuthStore *auth);
    SettingsStore *settings() const { return m_settings; }
    // Takes the terms acceptance and the language from the settings.
    void setSettings(SettingsStore *settings);
    bool showEmailFlow() const { return m_showEmailFlow; }
    void setShowEmailFlow(bool show);
    bool devServerEnabled() const { return m_devServerEnabled; }
    bool acceptedTerms() const { return m_acceptedTerms; }
    // Ticking stores the terms version (unless it is stored already); unticking stores nothing.
    void setAcceptedTerms(bool accepted);
    QString language() const { return m_language; }

    // Developer switch: only for a DJ whose last known role is developer or
    // admin; moves the stored settings to the development server and back.
    Q_INVOKABLE void tripleClickLogo();
    // Stores "de" or "en" as the interface language.
    Q_INVOKABLE void chooseLanguage(const QString &language);
    // The terms and privacy pages of the public web site in the screen's language.
    Q_INVOKABLE QUrl termsUrl() const;
    Q_INVOKABLE QUrl privacyUrl() const;
    Q_INVOKABLE void openTerms() const;
    Q_INVOKABLE void openPrivacy() const;
    // Runs Sign in with Apple; a cancelled attempt leaves no trace, any other
    // failure shows its description in the store's error line.
    Q_INVOKABLE void signInWithApple();
    QCoro::Task<> signInWithAppleTask();

Q_SIGNALS:
    void authChanged();
    void settingsChanged();
    void showEmailFlowChanged();
    void devServerEnabledChanged();
    void acceptedTermsChanged();
    void languageChanged();

private:
    QUrl sitePage(const QString &path) const;
    void followLanguage();

    QPointer<AuthStore> m_auth;
    QPointer<SettingsStore> m_settings;
    bool m_showEmailFlow = false;
    bool m_devServerEnabled = false;
    bool m_acceptedTerms = false;
    QString m_language;
};

} // namespace jukora::webservice
