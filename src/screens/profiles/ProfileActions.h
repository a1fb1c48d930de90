#pragma once

// The profiles screen's save: the record and its new logo belong together,
// so the work runs in an object that lives as long as the event session, not
// in the editor. The editor captures its form into one value when Save is pressed
// and shows the outcome while it is still there.

#include "model/DJProfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::profiles {

class ProfilesCalls;

// The editor's form as it was when Save was pressed.
struct ProfileSaveInput {
    DJProfileEntry record; // what is sent; id 0 for a new profile
    bool update = false;   // the record exists on the service: update, not create
    QByteArray logoData;   // a newly picked logo, uploaded after the record; empty: keep
};

// How a save ended.
struct ProfileSaveOutcome {
    bool done = false;
    // The record as the service stored it, with the uploaded logo's address:
    // present once the create or update went through, also when the upload
    // after it failed (a retry then updates that record).
    std::optional<DJProfileEntry> stored;
    QString error; // what stopped it (done is false)
};

// The application makes one and hands it to every showing of the screen.
class ProfileActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the profiles' actions.")
public:
    explicit ProfileActions(QObject *parent = nullptr);

    // Creates or updates the record, then uploads the new logo for it. `api`
    // must outlive the save.
    QCoro::Task<ProfileSaveOutcome> save(ProfileSaveInput input, ProfilesCalls &api);

    // A save is under way (the editors refuse another meanwhile).
    bool isRunning() const { return m_running > 0; }

Q_SIGNALS:
    void runningChanged();
    // A save ended, well or not; the service's list may have changed.
    void finished();

private:
    int m_running = 0;
};

} // namespace jukora::profiles
