#pragma once

// The small live objects a screen is handed, built over a fresh preferences
// file and a manual clock: what screen tests build instead of the whole
// central state.

#include "ManualScheduler.h"
#include "TestPreferences.h"

#include "model/AppSettings.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"

#include <QQmlPropertyMap>
#include <QString>

#include <memory>
#include <ostream>

// One printer of QString for every test helper header a test includes.
#ifndef JUKORA_TEST_QSTRING_PRINTER
#define JUKORA_TEST_QSTRING_PRINTER
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
#endif

namespace jukora::live::test {
// A saved event "Saved <id>" of "Saved DJ" (built with the live fakes).
SavedEvent makeSavedEvent(QString id, std::optional<EventPreferences> preferences);
} // namespace jukora::live::test

namespace jukora::test {

struct ScreenRig {
    TestPreferences preferences;
    std::shared_ptr<live::test::ManualScheduler> scheduler = std::make_shared<live::test::ManualScheduler>();
    std::unique_ptr<SettingsStore> settings;

    // Stores `record` and loads it into a new settings store (active event
    // "evt1", DJ "DJ Test" with PIN "4321" unless the test says otherwise).
    SettingsStore &make(AppSettings record = defaultSettings())
    {
        record.save(prefs());
        settings = std::make_unique<SettingsStore>(prefs());
        return *settings;
    }

    static AppSettings defaultSettings()
    {
        AppSettings record;
        record.activeEventId = QStringLiteral("evt1");
        record.djName = QStringLiteral("DJ Test");
        record.djPin = QStringLiteral("4321");
        return record;
    }

    platform::PreferencesStore &prefs() { return preferences.store(); }

    // What a screen's layout receives as `store`: the objects built so far,
    // under the names the central state gives them.
    QObject *qmlStore()
    {
        if (!m_qmlStore)
            m_qmlStore = std::make_unique<QQmlPropertyMap>();
        m_qmlStore->insert(QStringLiteral("settingsStore"), QVariant::fromValue(settings.get()));
        return m_qmlStore.get();
    }

private:
    std::unique_ptr<QQmlPropertyMap> m_qmlStore;
};

} // namespace jukora::test
