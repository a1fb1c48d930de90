#include "LoginView.h"

#include "model/AppSettings.h"

#include <QDesktopServices>

namespace jukora::webservice {

namespace {

const QString kTermsVersion = QString::fromLatin1(LoginView::kAcceptedTermsVersion);

} // namespace

LoginView::LoginView(QObject *parent)
    : QObject(parent)
{
    const AppSettings settings = AppSettings::load();
    m_acceptedTerms = settings.acceptedTermsVersion == kTermsVersion;
    m_language = settings.language;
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
    if (!accepted)
        return;
    AppSettings settings = AppSettings::load();
    if (settings.acceptedTermsVersion != kTermsVersion) {
        settings.acceptedTermsVersion = kTermsVersion;
        settings.save();
    }
}

void LoginView::tripleClickLogo()
{
    AppSettings settings = AppSettings::load();
    if (settings.lastKnownRole != QLatin1String("developer") && settings.lastKnownRole != QLatin1String("admin"))
        return;
    m_devServerEnabled = !m_devServerEnabled;
    settings.developerModeEnabled = m_devServerEnabled;
    settings.serverMode = m_devServerEnabled ? ServerMode::development : ServerMode::production;
    settings.save();
    Q_EMIT devServerEnabledChanged();
}

void LoginView::chooseLanguage(const QString &language)
{
    if (language != QLatin1String("de") && language != QLatin1String("en"))
        return;
    AppSettings settings = AppSettings::load();
    settings.language = language;
    settings.save();
    if (m_language != language) {
        m_language = language;
        Q_EMIT languageChanged();
    }
}

QUrl LoginView::sitePage(const QString &path) const
{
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
    signInWithAppleTask();
}

QCoro::Task<> LoginView::signInWithAppleTask()
{
    if (!m_auth)
        co_return;
    QPointer<AuthStore> auth = m_auth;
    const AppleSignInProvider::AuthorizeResult result = co_await auth->appleSignIn().authorize();
    if (!auth)
        co_return;
    if (result.authorization) {
        auth->signInWithApple(*result.authorization);
        co_return;
    }
    if (result.errorCode != AppleSignInProvider::kCancelledCode)
        auth->setErrorMessage(result.errorDescription);
}

} // namespace jukora::webservice
