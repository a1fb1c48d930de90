#pragma once

#include "CDJInterface.h"
#include "CDJSourceState.h"
#include "model/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::cdjlink {

// The settings section of the Pro DJ Link library source: edits the switch and
// the link settings of the settings record, applies every change to the
// source and shows the source's live state. The settings screen embeds
// CDJLibrarySettingsSection.qml and hands in the settings store and the source.
class CDJLibrarySettingsSection : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CDJLibrarySettingsSectionModel)
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(jukora::cdjlink::CDJSourceState *source READ source WRITE setSource NOTIFY sourceChanged)

    Q_PROPERTY(bool libraryEnabled READ libraryEnabled WRITE setLibraryEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY settingsChanged)
    Q_PROPERTY(QString interfaceName READ interfaceName WRITE setInterfaceName NOTIFY settingsChanged)
    // The interfaces offered, after "automatic", in the interface language of the moment.
    Q_PROPERTY(QVariantList interfaceOptions READ interfaceOptions NOTIFY interfacesChanged)
    Q_PROPERTY(bool showPlayedList READ showPlayedList WRITE setShowPlayedList NOTIFY settingsChanged)
    Q_PROPERTY(bool showEventPlaylist READ showEventPlaylist WRITE setShowEventPlaylist NOTIFY settingsChanged)
    Q_PROPERTY(bool showMessagesList READ showMessagesList WRITE setShowMessagesList NOTIFY settingsChanged)
    Q_PROPERTY(int playedAfterSeconds READ playedAfterSeconds WRITE setPlayedAfterSeconds NOTIFY settingsChanged)
    Q_PROPERTY(QString playedAfterText READ playedAfterText NOTIFY settingsChanged)
    Q_PROPERTY(QString column READ column WRITE setColumn NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList columnOptions READ columnOptions NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList sortEntries READ sortEntries NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList rootCategories READ rootCategories NOTIFY settingsChanged)
    Q_PROPERTY(QString waveColor READ waveColor WRITE setWaveColor NOTIFY settingsChanged)
    Q_PROPERTY(QString overview READ overview WRITE setOverview NOTIFY settingsChanged)
    Q_PROPERTY(QString keyDisplay READ keyDisplay WRITE setKeyDisplay NOTIFY settingsChanged)
    Q_PROPERTY(QString wavePosition READ wavePosition WRITE setWavePosition NOTIFY settingsChanged)
    // The choices of the four display pickers: label and wire value each, in the interface language.
    Q_PROPERTY(QVariantList waveColorOptions READ waveColorOptions NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList overviewOptions READ overviewOptions NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList keyDisplayOptions READ keyDisplayOptions NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList wavePositionOptions READ wavePositionOptions NOTIFY settingsChanged)

    Q_PROPERTY(bool isRunning READ isRunning NOTIFY sourceStateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY sourceStateChanged)
    Q_PROPERTY(bool isCaching READ isCaching NOTIFY sourceStateChanged)
    Q_PROPERTY(QString rekordboxWarning READ rekordboxWarning NOTIFY sourceStateChanged)
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY sourceStateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY sourceStateChanged)
    Q_PROPERTY(QString countsText READ countsText NOTIFY sourceStateChanged)
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY sourceStateChanged)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY sourceStateChanged)
    Q_PROPERTY(bool showLog READ showLog WRITE setShowLog NOTIFY showLogChanged)

public:
    static constexpr int kLogWindow = 120;

    explicit CDJLibrarySettingsSection(QObject *parent = nullptr);

    SettingsStore *settings() const { return m_settings; }
    void setSettings(SettingsStore *settings);
    CDJSourceState *source() const { return m_source; }
    void setSource(CDJSourceState *source);
    // The interfaces offered (tests hand in their own; the default reads the system's).
    void setInterfaceSource(std::function<QList<CDJInterface>()> source);

    bool libraryEnabled() const;
    void setLibraryEnabled(bool on);
    // Typing changes the name in memory; it is stored and applied on submit
    // or with the next change of any other row.
    QString deviceName() const;
    void setDeviceName(const QString &name);
    Q_INVOKABLE void submitDeviceName();
    QString interfaceName() const;
    void setInterfaceName(const QString &name);
    QVariantList interfaceOptions() const;
    // Lists the interfaces again (each time the section is shown).
    Q_INVOKABLE void refreshInterfaces();

    bool showPlayedList() const;
    void setShowPlayedList(bool on);
    bool showEventPlaylist() const;
    void setShowEventPlaylist(bool on);
    bool showMessagesList() const;
    void setShowMessagesList(bool on);
    int playedAfterSeconds() const;
    void setPlayedAfterSeconds(int seconds);  // kept within 5 to 300
    QString playedAfterText() const;

    QString column() const;
    void setColumn(const QString &wire);
    QVariantList columnOptions() const;
    QVariantList waveColorOptions() const;
    QVariantList overviewOptions() const;
    QVariantList keyDisplayOptions() const;
    QVariantList wavePositionOptions() const;
    QVariantList sortEntries() const;
    Q_INVOKABLE void setSortEntry(qint64 id, bool on);
    QVariantList rootCategories() const;
    Q_INVOKABLE void setRootCategory(const QString &wire, bool on);
    QString waveColor() const;
    void setWaveColor(const QString &wire);
    QString overview() const;
    void setOverview(const QString &wire);
    QString keyDisplay() const;
    void setKeyDisplay(const QString &wire);
    QString wavePosition() const;
    void setWavePosition(const QString &wire);

    bool isRunning() const;
    QString statusText() const;
    bool isCaching() const;
    QString rekordboxWarning() const;  // empty while rekordbox does not run here
    bool errorShown() const;
    QString errorText() const;
    QString countsText() const;
    QVariantList deviceRows() const;
    QStringList logLines() const;
    bool showLog() const { return m_showLog; }
    void setShowLog(bool on);
    Q_INVOKABLE void rebuildCache();

Q_SIGNALS:
    void settingsChanged();
    void sourceChanged();
    void sourceStateChanged();
    void interfacesChanged();
    void showLogChanged();

private:
    const CDJLinkSettings &link() const;
    // Changes the record (with a typed but unsubmitted name) and stores it, then applies it.
    void saveAndApply(const std::function<void(AppSettings &)> &change);
    void saveAndResync(const std::function<void(AppSettings &)> &change);
    // Sets an option that travels as its wire text.
    template <typename E>
    void setOption(const QString &wire, E CDJLinkSettings::*field);

    QPointer<SettingsStore> m_settings;
    QPointer<CDJSourceState> m_source;
    std::optional<QString> m_typedName;
    QList<CDJInterface> m_interfaces;
    std::function<QList<CDJInterface>()> m_interfaceSource;
    bool m_showLog = false;
};

} // namespace jukora::cdjlink
