#pragma once

#include "webservice/AuthStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora::webservice {

// The e-mail code sheet: the DJ enters an address, asks for a code, then
// enters the 6-digit code. The network work is the store's; the sheet
// validates the address, filters the code and keeps the step.
// EmailOTPView.qml lays it out.
class EmailOTPView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EmailOTPViewModel)
    /// The sign-in session store.
    Q_PROPERTY(jukora::webservice::AuthStore *auth READ auth WRITE setAuth NOTIFY authChanged)
    /// The address as typed.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    /// The code: digits only, at most six; whatever is written is filtered.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    /// Which step is shown.
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    /// The trimmed address matches the e-mail pattern.
    Q_PROPERTY(bool emailValid READ emailValid NOTIFY emailChanged)
    /// The send button is enabled.
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    /// The sign-in button is enabled.
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY canVerifyChanged)
    /// "Code sent to …" with the address as typed.
    Q_PROPERTY(QString sentToText READ sentToText NOTIFY emailChanged)

public:
    enum class Step { EnterEmail, EnterCode };
    Q_ENUM(Step)

    static constexpr int kCodeLength = 6;

    explicit EmailOTPView(QObject *parent = nullptr);

    AuthStore *auth() const { return m_auth; }
    void setAuth(AuthStore *auth);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    Step step() const { return m_step; }
    bool emailValid() const { return isValidEmail(m_email); }
    bool canSend() const;
    bool canVerify() const;
    QString sentToText() const;

    // Spaces and tabs (not line breaks) removed from both ends.
    static QString trimmedAddress(const QString &email);
    // The trimmed address matches ^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$ as a whole.
    static bool isValidEmail(const QString &email);
    // The numeric characters of the text, in order, at most six.
    static QString filterCode(const QString &text);

    // Actions of the buttons and of Return in the fields.
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void verifyCode();
    Q_INVOKABLE void goBack();
    QCoro::Task<> sendCodeTask();
    QCoro::Task<> verifyCodeTask();

Q_SIGNALS:
    void authChanged();
    void emailChanged();
    void codeChanged();
    void stepChanged();
    void canSendChanged();
    void canVerifyChanged();
    // The store is signed in: the sheet closes.
    void closeRequested();

private:
    void setStep(Step step);
    void updateButtons();

    QPointer<AuthStore> m_auth;
    QString m_email;
    QString m_code;
    Step m_step = Step::EnterEmail;
    bool m_canSend = false;
    bool m_canVerify = false;
};

} // namespace jukora::webservice
