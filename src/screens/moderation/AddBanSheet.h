/*
 * Declares the state of the ban form for QML to bind to. The form values share the formChanged
 * signal, while progress, error and the permission to submit share stateChanged. QML writes the
 * form and calls submitBan(); the owner writes progress and error and ends the sheet through
 * finished().
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::moderation {

class ModerationView;

// The sheet that bans a device by its id. Made afresh for each presentation;
// the request itself runs in the moderation screen.
class AddBanSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AddBanSheetModel)
    Q_PROPERTY(jukora::moderation::ModerationView *owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY formChanged)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY formChanged)
    Q_PROPERTY(QString banType READ banType WRITE setBanType NOTIFY formChanged)
    Q_PROPERTY(int durationHours READ durationHours WRITE setDurationHours NOTIFY formChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY formChanged)
    Q_PROPERTY(bool scopeGlobal READ scopeGlobal WRITE setScopeGlobal NOTIFY formChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
public:
    // One hour to one week (7 * 24 = 168); setDurationHours() clamps to this range.
    static constexpr int kMinHours = 1, kMaxHours = 168;

    explicit AddBanSheet(QObject *parent = nullptr);
    ModerationView *owner() const { return m_owner; }
    void setOwner(ModerationView *owner);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString &text);
    QString reason() const { return m_reason; }
    void setReason(const QString &text);
    QString banType() const { return m_banType; }
    void setBanType(const QString &type);
    int durationHours() const { return m_durationHours; }
    void setDurationHours(int hours);
    QString durationLabel() const;
    bool scopeGlobal() const { return m_scopeGlobal; }
    void setScopeGlobal(bool on);
    bool isCreating() const { return m_isCreating; }
    QString error() const { return m_error; }
    // False while a request is running and while the device id holds nothing but spaces and tabs.
    bool canSubmit() const;

    // Does nothing without an owner or while canSubmit() is false. The outcome comes later, as an
    // error text or as closeRequested.
    Q_INVOKABLE void submitBan();
    // Written by the owner's request.
    void setCreating(bool on);
    // An empty text clears the message; createBanFromSheet() does so before sending.
    void setError(const QString &text);
    // A handler of closeRequested may destroy the sheet, so the caller has to check its pointer
    // again afterwards.
    void finished() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void ownerChanged();
    void formChanged();
    void stateChanged();
    void closeRequested();

private:
    // Not owned; turns null when the screen is destroyed, which submitBan() checks.
    QPointer<ModerationView> m_owner;
    QString m_deviceId;
    QString m_reason;
    // "temp" is the one type for which the duration is sent.
    QString m_banType = QStringLiteral("temp");
    int m_durationHours = 1;
    bool m_scopeGlobal = false;
    bool m_isCreating = false;
    QString m_error;
};

} // namespace jukora::moderation
