#pragma once

#include "model/AppSettings.h"
#include "platform/PreferencesStore.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora {

// The one owner of the settings record while the application runs. It brings
// the stored document up to date and loads it once, at construction; from
// then on every reader takes the record from here and every writer changes
// single fields of it through update(), which stores the whole current record
// at once. Nobody keeps a copy to save later, so no writer can undo another's
// change.
//
//   const bool sound = settings.current().soundEnabled;
//   settings.update([](AppSettings &s) { s.soundEnabled = false; });
//   connect(&settings, &SettingsStore::changed, this, &Foo::settingsChanged);
//
// The application creates one instance for the process and hands it to
// everything that reads or writes a setting. Confined to the main thread.
class SettingsStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one settings store.")

public:
    using Change = std::function<void(AppSettings &)>;

    // Migrates an older stored document (AppSettings::migrateLegacySettings)
    // and loads the record; an absent or unreadable document gives the
    // defaults and is left as it is until the first update.
    explicit SettingsStore(platform::PreferencesStore &preferences, QObject *parent = nullptr);

    const AppSettings &current() const { return m_current; }
    // The store the record lives in (the saved events live there too).
    platform::PreferencesStore &preferences() const { return m_preferences; }

    // Applies `change` to the current record and stores the result. A change
    // that leaves the record equal stores nothing and notifies no one. When
    // the result cannot be stored (a window size that is not a finite
    // number, a preferences file that cannot be written), the record and the
    // stored document stay as they were and false is returned. `change`
    // must not call update() itself.
    bool update(const Change &change);

Q_SIGNALS:
    // The record changed (and is stored).
    void changed();

private:
    platform::PreferencesStore &m_preferences;
    AppSettings m_current;
    bool m_updating = false;
};

} // namespace jukora
