/*
 * Holds the sign-in screen's state and passes its actions on to two stores it does not own.
 * Settings flow in through setSettings and later through the store's change signal into
 * followLanguage; ticking the terms, choosing a language and switching the server write back
 * through the store's update. Both stores are held by QPointer, so a destroyed one reads as null,
 * which the methods check before use.
 */
#include "LoginView.h"

#include "model/AppSettings.h"

#include <QDesktopServices>

namespace jukora::webservice {

namespace {

const QString kTermsVersion = QString::fromLatin1(LoginView::kAcceptedTermsVersion);

} // namespace

LoginView::LoginView(QObject *parent)
    : QObject(parent)
    , m_language(AppSettings::defaults().language)
{
}

void LoginView::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    // Without this the old store's changes would go on calling followLanguage after the swap.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    Q_EMIT settingsChanged();
    if (!m_settings)
        return;
    connect(m_settings, &SettingsStore::changed, this, &LoginView::followLanguage);
    // Accepted terms are taken when the screen appears; unticking later stores nothing.
    if (m_settings->current().acceptedTermsVersion == kTermsVersion && !m_acceptedTerms) {
        // Set directly instead of through setAcceptedTerms, which would write the version just
        // read back to the store.
        m_acceptedTerms = true;
        Q_EMIT acceptedTermsChanged();
    }
    followLanguage();
}

void LoginView::followLanguage()
{
    const QString language = m_settings ? m_settings->current().language : AppSettings::defaults().language;
    if (m_language == language)
        return;
    m_language = language;
    Q_EMIT languageChanged();
}

void LoginView::setAuth(AuthStore *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    Q_EMIT authChanged();
}

void LoginView::setShowEmailFlow(bool show)
{
    if (m_showEmailFlow == show)
        return;
    m_showEmailFlow = show;
    Q_EMIT showEmailFlowChanged();
}

void LoginView::setAcceptedTerms(bool accepted)
{
    if (m_acceptedTerms == accepted)
        return;
    m_acceptedTerms = accepted;
    Q_EMIT acceptedTermsChanged();
    if (!accepted || !m_settings)
        return;
    m_settings->update([](AppSettings &s) { s.acceptedTermsVersion = kTermsVersion; });
}

void LoginView::tripleClickLogo()
{
    if (!m_settings)
        return;
    const QString role = m_settings->current().lastKnownRole;
    if (role != QLatin1String("developer") && role != QLatin1String("admin"))
        return;
    const bool on = !m_devServerEnabled;
    // ServerTarget::fromSettings heeds serverMode for the token slot only while
    // developerModeEnabled is set, so both change in one update.
    m_settings->update([on](AppSettings &s) {
        s.developerModeEnabled = on;
        s.serverMode = on ? ServerMode::development : ServerMode::production;
    });
    m_devServerEnabled = on;
    Q_EMIT devServerEnabledChanged();
}

void LoginView::chooseLanguage(const QString &language)
{
    if (!m_settings || (language != QLatin1String("de") && language != QLatin1String("en")))
        return;
    // The screen's language follows through the store's change signal.
    m_settings->update([&language](AppSettings &s) { s.language = language; });
}

QUrl LoginView::sitePage(const QString &path) const
{
    // Everything but "en" gets the German page: with "fr", termsUrl ends in "/terms?lang=de".
    const QString lang = m_language == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("de");
    return QUrl(QStringLiteral(JUKORA_WEBSITE_URL) + path + QStringLiteral("?lang=") + lang);
}

QUrl LoginView::termsUrl() const
{
    return sitePage(QStringLiteral("/terms"));
}

QUrl LoginView::privacyUrl() const
{
    return sitePage(QStringLiteral("/privacy"));
}

void LoginView::openTerms() const
{
    QDesktopServices::openUrl(termsUrl());
}

void LoginView::openPrivacy() const
{
    QDesktopServices::openUrl(privacyUrl());
}

void LoginView::signInWithApple()
{
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    signInWithAppleTask();
}

QCoro::Task<> LoginView::signInWithAppleTask()
{
    if (!m_auth)
        co_return;
    // The store may be destroyed or replaced during the wait. This copy keeps the result with the
    // store that began the attempt and turns null if that one is gone; nothing after the wait
    // reads m_auth.
    QPointer<AuthStore> auth = m_auth;
    const AppleSignInProvider::AuthorizeResult result = co_await auth->appleSignIn().authorize();
    if (!auth)
        co_return;
    if (result.authorization) {
        co_await auth->signInWithApple(*result.authorization);
        co_return;
    }
    if (result.errorCode != AppleSignInProvider::kCancelledCode)
        auth->setErrorMessage(result.errorDescription);
}

} // namespace jukora::webservice

#include "moc_LoginView.cpp"
