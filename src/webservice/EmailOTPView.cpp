/*
 * Drives the two-step e-mail sign-in sheet on top of the shared AuthStore. Changes to the address,
 * the code, the store or its busy flag lead to updateButtons, which caches whether each button is
 * enabled. Sending a code validates the address, waits for the store and moves to the code step
 * only if the request was accepted. Verifying has no result here: success comes back as the
 * store's state change, which asks the sheet to close.
 */
#include "EmailOTPView.h"

#include "model/LocalizedString.h"

#include <QRegularExpression>

namespace jukora::webservice {

namespace {

bool isSpaceOrTab(char32_t c)
{
    // Tab is a control character, not Separator_Space, so it needs its own test; line breaks match
    // neither.
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

} // namespace

EmailOTPView::EmailOTPView(QObject *parent)
    : QObject(parent)
{
}

void EmailOTPView::setAuth(AuthStore *auth)
{
    if (m_auth == auth)
        return;
    // Drops both connections to the former store, including the lambda, which has this object as
    // its context; otherwise a sign-in there would still close the sheet.
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth) {
        connect(m_auth, &AuthStore::isBusyChanged, this, &EmailOTPView::updateButtons);
        connect(m_auth, &AuthStore::stateChanged, this, [this] {
            if (m_auth && m_auth->state() == AuthStore::State::Authenticated)
                Q_EMIT closeRequested();
        });
    }
    Q_EMIT authChanged();
    updateButtons();
}

void EmailOTPView::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
    updateButtons();
}

void EmailOTPView::setCode(const QString &code)
{
    const QString filtered = filterCode(code);
    if (m_code == filtered)
        return;
    m_code = filtered;
    Q_EMIT codeChanged();
    updateButtons();
}

void EmailOTPView::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

bool EmailOTPView::canSend() const
{
    return m_canSend;
}

bool EmailOTPView::canVerify() const
{
    return m_canVerify;
}

void EmailOTPView::updateButtons()
{
    const bool busy = m_auth && m_auth->isBusy();
    const bool canSend = m_auth && !busy && isValidEmail(m_email);
    const bool canVerify = m_auth && !busy && m_code.size() >= kCodeLength;
    // Signals go out only on a real change, so typing a second digit leaves canVerify silent.
    if (canSend != m_canSend) {
        m_canSend = canSend;
        Q_EMIT canSendChanged();
    }
    if (canVerify != m_canVerify) {
        m_canVerify = canVerify;
        Q_EMIT canVerifyChanged();
    }
}

QString EmailOTPView::sentToText() const
{
    return systemLocalizedString(QStringLiteral("otp_code_sent_to")).arg(m_email);
}

QString EmailOTPView::trimmedAddress(const QString &email)
{
    const QList<uint> codePoints = email.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && isSpaceOrTab(codePoints.at(first)))
        ++first;
    while (last > first && isSpaceOrTab(codePoints.at(last - 1)))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData() + first), last - first);
}

bool EmailOTPView::isValidEmail(const QString &email)
{
    // \z, not $: a trailing line break must not pass.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}\\z"));
    return pattern.match(trimmedAddress(email)).hasMatch();
}

QString EmailOTPView::filterCode(const QString &text)
{
    QString digits;
    int count = 0;
    for (const char32_t c : text.toUcs4()) {
        // Stops at six accepted characters, not six read: "12-34 5678" becomes "123456".
        if (count == kCodeLength)
            break;
        if (QChar::isNumber(c)) {
            digits += QString::fromUcs4(&c, 1);
            ++count;
        }
    }
    return digits;
}

void EmailOTPView::sendCode()
{
    sendCodeTask();
}

void EmailOTPView::verifyCode()
{
    verifyCodeTask();
}

QCoro::Task<> EmailOTPView::sendCodeTask()
{
    if (!m_auth)
        co_return;
    const QString address = trimmedAddress(m_email);
    if (!isValidEmail(address)) {
        m_auth->setErrorMessage(systemLocalizedString(QStringLiteral("otp_invalid_email_error")));
        co_return;
    }
    // The sheet or the store may be destroyed during the wait, so both are tracked and checked
    // before either is touched again.
    QPointer<EmailOTPView> self = this;
    QPointer<AuthStore> auth = m_auth;
    const bool sent = co_await auth->sendOTP(address);
    if (!self || !auth || !sent)
        co_return;
    auth->setErrorMessage(std::nullopt);
    setStep(Step::EnterCode);
}

QCoro::Task<> EmailOTPView::verifyCodeTask()
{
    if (!m_auth)
        co_return;
    QPointer<AuthStore> auth = m_auth;
    // Nothing of this object is used after the wait, so no guard on it is needed.
    co_await auth->verifyOTP(trimmedAddress(m_email), m_code);
}

void EmailOTPView::goBack()
{
    setCode(QString());
    if (m_auth)
        m_auth->setErrorMessage(std::nullopt);
    setStep(Step::EnterEmail);
}

} // namespace jukora::webservice

#include "moc_EmailOTPView.cpp"
