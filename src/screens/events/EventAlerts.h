#pragma once

// The events screen's alerts and yes-or-no questions: whether each shows, and
// what the delete question and the export's reset question are about. The
// screen makes one and acts on the answers.

#include "model/SavedEvent.h"
#include "ui/AssignNotifying.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::events {

class EventAlerts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The events screen makes its alerts.")
    // New event without a profile of the DJ's: the way to the profiles.
    Q_PROPERTY(bool noProfile READ noProfile WRITE setNoProfile NOTIFY noProfileChanged)
    // The export found the DJ program running.
    Q_PROPERTY(bool djSoftwareRunning READ djSoftwareRunning WRITE setDjSoftwareRunning NOTIFY djSoftwareRunningChanged)
    // After an export: mark the exported requests played?
    Q_PROPERTY(bool exportReset READ exportReset WRITE setExportReset NOTIFY exportResetChanged)
    Q_PROPERTY(bool deleteEvent READ deleteEvent WRITE setDeleteEvent NOTIFY deleteEventChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY deleteTargetChanged) // names the event
    // Closing the edit form with unsaved changes asks first.
    Q_PROPERTY(bool discardEdits READ discardEdits WRITE setDiscardEdits NOTIFY discardEditsChanged)

public:
    using QObject::QObject;

    // Asks whether the requests `ids` are to be marked played.
    void askExportReset(const QList<qint64> &ids);
    const QList<qint64> &exportedIds() const { return m_exportedIds; }
    // The ids the reset is for; none after.
    QList<qint64> takeExportedIds();
    void askDelete(const SavedEvent &event);
    const std::optional<SavedEvent> &deleteTarget() const { return m_deleteTarget; }
    QString deleteMessage() const;

    bool noProfile() const { return m_noProfile; }
    void setNoProfile(bool value) { set(m_noProfile, value, &EventAlerts::noProfileChanged); }
    bool djSoftwareRunning() const { return m_djSoftwareRunning; }
    void setDjSoftwareRunning(bool value) { set(m_djSoftwareRunning, value, &EventAlerts::djSoftwareRunningChanged); }
    bool exportReset() const { return m_exportReset; }
    void setExportReset(bool value) { set(m_exportReset, value, &EventAlerts::exportResetChanged); }
    bool deleteEvent() const { return m_deleteEvent; }
    void setDeleteEvent(bool value) { set(m_deleteEvent, value, &EventAlerts::deleteEventChanged); }
    bool discardEdits() const { return m_discardEdits; }
    void setDiscardEdits(bool value) { set(m_discardEdits, value, &EventAlerts::discardEditsChanged); }

Q_SIGNALS:
    void noProfileChanged();
    void djSoftwareRunningChanged();
    void exportResetChanged();
    void deleteEventChanged();
    void deleteTargetChanged();
    void discardEditsChanged();

private:
    void set(bool &flag, bool value, void (EventAlerts::*changed)())
    {
        ui::assignNotifying(this, flag, value, changed);
    }

    bool m_noProfile = false;
    bool m_djSoftwareRunning = false;
    bool m_exportReset = false;
    bool m_deleteEvent = false;
    bool m_discardEdits = false;
    QList<qint64> m_exportedIds;
    std::optional<SavedEvent> m_deleteTarget;
};

} // namespace jukora::events
