/*
 * Holds the form for a new contest and the state of its one request, for QML to bind to. The two
 * are announced apart: formChanged covers the inputs and what is worked out from them, such as
 * canCreate and the type's texts, while stateChanged covers the busy flag and the error. QML fills
 * the form and calls createContest; the running task then reports back through setCreating,
 * setErrorMessage and finished.
 */
#pragma once

#include "ContestView.h"

#include "model/ContestDTO.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora::contests {

// The sheet that creates a contest. Made afresh for each presentation; its
// request belongs to a task that outlives it and writes the sheet only while
// it exists.
class ContestCreateSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContestCreateSheetModel)
    Q_PROPERTY(jukora::contests::ContestService *service READ service WRITE setService NOTIFY formChanged)
    Q_PROPERTY(jukora::contests::ContestView *host READ host WRITE setHost NOTIFY formChanged)
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY formChanged)
    Q_PROPERTY(int selectedType READ selectedType WRITE setSelectedType NOTIFY formChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY formChanged)
    Q_PROPERTY(QString prize MEMBER m_prize NOTIFY formChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY formChanged)
    Q_PROPERTY(QString triviaQuestion MEMBER m_triviaQuestion NOTIFY formChanged)
    Q_PROPERTY(QString triviaAnswer MEMBER m_triviaAnswer NOTIFY formChanged)
    Q_PROPERTY(QString triviaWrongAnswer1 MEMBER m_triviaWrongAnswer1 NOTIFY formChanged)
    Q_PROPERTY(QString triviaWrongAnswer2 MEMBER m_triviaWrongAnswer2 NOTIFY formChanged)
    Q_PROPERTY(QString emoji MEMBER m_emoji NOTIFY formChanged)
    Q_PROPERTY(bool notifyAllOnWin MEMBER m_notifyAllOnWin NOTIFY formChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)
    Q_PROPERTY(bool isTrivia READ isTrivia NOTIFY formChanged)
    Q_PROPERTY(QString typeSymbol READ typeSymbol NOTIFY formChanged)
    Q_PROPERTY(QString typeGuestText READ typeGuestText NOTIFY formChanged)
    Q_PROPERTY(QVariantList types READ types CONSTANT)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    explicit ContestCreateSheet(QObject *parent = nullptr);

    // Null once the service has been destroyed, since the sheet keeps only a weak pointer to it.
    ContestService *service() const { return m_service; }
    void setService(ContestService *service);
    ContestListModel *contests() const { return m_list; }
    ContestView *host() const { return m_host; }
    void setHost(ContestView *host);
    QString eventId() const { return m_eventId; }
    void setEventId(const QString &id);
    int selectedType() const { return int(m_selectedType); }
    void setSelectedType(int type);
    ContestType type() const { return m_selectedType; }
    // Writes a text field chosen by member pointer, for example &ContestCreateSheet::m_title, and
    // announces it. C++ code needs this because a plain assignment to the member emits nothing.
    void setText(QString ContestCreateSheet::*field, const QString &text);

    // Depends on title and prize alone, so a trivia contest passes without its question or
    // answers.
    bool canCreate() const;
    bool isTrivia() const { return m_selectedType == ContestType::trivia; }
    QString typeSymbol() const { return symbolOf(m_selectedType); }
    QString typeGuestText() const { return guestText(m_selectedType); }
    // One entry per type, in order: {"name", "symbol"}.
    QVariantList types() const;
    bool isCreating() const { return m_isCreating; }
    QString errorMessage() const { return m_errorMessage; }

    Q_INVOKABLE void createContest();
    Q_INVOKABLE QString text(const QString &key) const;
    // Written by the create task.
    void setCreating(bool on);
    void setErrorMessage(const QString &text);
    // Lets the task, which is outside the class, ask for closing; the sheet does not close itself
    // but leaves that to whoever listens to closeRequested.
    void finished() { Q_EMIT closeRequested(); }

    // These fields back the MEMBER properties. A write from QML goes through Qt's generated
    // setter, which emits formChanged only if the value differs.
    QString m_title;
    QString m_prize;
    QString m_description;
    QString m_triviaQuestion;
    QString m_triviaAnswer;
    QString m_triviaWrongAnswer1;
    QString m_triviaWrongAnswer2;
    QString m_emoji = QStringLiteral("🎁");
    bool m_notifyAllOnWin = false;

Q_SIGNALS:
    // Shared by the form properties, so one edit makes QML read them all again, including the
    // derived ones.
    void formChanged();
    void stateChanged();
    void closeRequested();

private:
    // Service and host belong to others and may go first; the weak pointers then turn null instead
    // of dangling.
    QPointer<ContestService> m_service;
    ContestListModel *m_list;
    QPointer<ContestView> m_host;
    QString m_eventId;
    ContestType m_selectedType = ContestType::tombola;
    // True from the start of a request until its reply is handled; createContest refuses a second
    // request meanwhile.
    bool m_isCreating = false;
    QString m_errorMessage;
};

} // namespace jukora::contests
