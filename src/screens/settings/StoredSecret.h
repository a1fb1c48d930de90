#pragma once

#include "platform/SecretBackend.h"

#include <QString>

#include <optional>

namespace jukora::settings {

// What a settings row knows of a secret kept in the keychain (the Spotify
// client secret, the rekordbox database key): whether the stored value could
// be read, the value read, and what saving the row's field does with it.
//
// A read that failed is not "nothing stored": the row says so and offers to
// read again, and a save stores only what the DJ typed; it never removes the
// value it could not read. Loads and edits are numbered, so a load that an
// edit or a newer load overtook does not land.
class StoredSecret {
public:
    enum class SaveStep {
        keep,   // the keychain stays as it is
        store,  // the field's value goes in
        remove, // the DJ emptied a field whose stored value was read
    };

    // A load starts; its answer lands only with this number.
    quint64 beginLoad() { return ++m_edits; }
    // The DJ typed: a load still on its way no longer lands.
    void edited() { ++m_edits; }
    // The answer of load `load`: nothing when it no longer lands, else the
    // field's text (empty after a failed read, which unreadable() tells).
    std::optional<QString> land(quint64 load, const platform::SecretText &answer);

    bool unreadable() const { return m_read == Read::failed; }
    SaveStep saveStep(const QString &field) const;
    // The keychain took the value (an empty one: the item was removed).
    void stored(const QString &value);

private:
    enum class Read { pending, done, failed };
    quint64 m_edits = 0;
    Read m_read = Read::pending;
    QString m_loaded;
};

} // namespace jukora::settings
