/*
 * Translates between the settings record and the plain values a settings screen binds to. Getters
 * of stored options read through link(), and their setters pass a small edit to saveAndApply(),
 * which writes the store, hands the record to the source and announces the change. A typed device
 * name is the exception: it waits in m_typedName until the next save. Live state is read from the
 * source on demand, and the source's stateChanged signal is passed on so that bindings read again.
 * Store and source are held as QPointer and may be null, so methods check them before use.
 */
#include "CDJLibrarySettingsSection.h"

#include "model/LocalizedString.h"
#include "model/Tr.h"

namespace jukora::cdjlink {

namespace {

QVariantMap option(const QString &label, const QString &value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

// The text of a player menu's entry: "DATE ADDED" → the text of "cdj_menu_date_added".
QString menuEntryText(const QString &label)
{
    // Spaces become underscores after lowercasing, so the key always has one form.
    // rootCategories() passes wire names through the same rule.
    const QString key = QStringLiteral("cdj_menu_") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    return localizedString(key);
}

template <typename E>
bool readWire(const QString &wire, E &out)
{
    return fromWire(QStringView(wire), out);
}

} // namespace

CDJLibrarySettingsSection::CDJLibrarySettingsSection(QObject *parent)
    : QObject(parent), m_interfaceSource(&CDJInterface::all)
{
    // Fills the list directly, without a signal, since nothing can be connected to this object
    // yet.
    m_interfaces = m_interfaceSource();
    // The source's status line and the pickers' choices are read in the
    // interface language of the moment.
    connect(&Tr::instance(), &Tr::languageChanged, this, [this] {
        Q_EMIT sourceStateChanged();
        Q_EMIT interfacesChanged();
        Q_EMIT settingsChanged();
    });
}

void CDJLibrarySettingsSection::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    // Drops every connection from the old store to this object. Otherwise its changes would still
    // trigger settingsChanged here, though the getters read the new store.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &SettingsStore::changed, this, &CDJLibrarySettingsSection::settingsChanged);
    Q_EMIT settingsChanged();
}

void CDJLibrarySettingsSection::setSource(CDJSourceState *source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &CDJSourceState::stateChanged, this, &CDJLibrarySettingsSection::sourceStateChanged);
    // Two signals are needed: sourceChanged covers the source property itself, while the live
    // values (status, rows, log) notify through sourceStateChanged and would otherwise keep
    // showing the old source.
    Q_EMIT sourceChanged();
    Q_EMIT sourceStateChanged();
}

// An empty function is accepted: refreshInterfaces() then works with an empty list, leaving just
// the automatic choice.
void CDJLibrarySettingsSection::setInterfaceSource(std::function<QList<CDJInterface>()> source)
{
    m_interfaceSource = std::move(source);
    refreshInterfaces();
}

const CDJLinkSettings &CDJLibrarySettingsSection::link() const
{
    // Static because the method returns a reference, which must outlive the call when there is no
    // store.
    static const CDJLinkSettings defaults;
    return m_settings ? m_settings->current().cdjLinkSettings : defaults;
}

// The common path of the stored options. Without a store nothing is written, applied or announced,
// and a typed name stays pending.
void CDJLibrarySettingsSection::saveAndApply(const std::function<void(AppSettings &)> &change)
{
    if (!m_settings)
        return;
    const std::optional<QString> typed = m_typedName;
    // The callback holds references to locals of this call (and setInterfaceName() captures its
    // argument the same way), so it relies on update() running it before returning. The typed name
    // goes in first and the caller's edit second, both in one update.
    m_settings->update([&change, &typed](AppSettings &s) {
        if (typed)
            s.cdjLinkSettings.deviceName = *typed;
        if (change)
            change(s);
    });
    // Cleared only after the store has the name, so deviceName() does not fall back to the old
    // stored one in between. The signal at the end then makes bindings read the stored value.
    m_typedName.reset();
    if (m_source)
        m_source->applySettings(m_settings->current());
    Q_EMIT settingsChanged();
}

// For the switches that show or hide the extra lists. The sync is scheduled after the new settings
// have been handed to the source, not before.
void CDJLibrarySettingsSection::saveAndResync(const std::function<void(AppSettings &)> &change)
{
    saveAndApply(change);
    if (m_source)
        m_source->scheduleSync();
}

// The member pointer selects which field to write, so one body serves the column and the four
// display options. The value is read only when readWire() succeeds; a text that fails also leaves
// a pending typed name unsaved.
template <typename E>
void CDJLibrarySettingsSection::setOption(const QString &wire, E CDJLinkSettings::*field)
{
    E value;
    if (readWire(wire, value))  // an unknown text changes nothing
        saveAndApply([value, field](AppSettings &s) { s.cdjLinkSettings.*field = value; });
}

bool CDJLibrarySettingsSection::libraryEnabled() const
{
    return m_settings && m_settings->current().cdjLibraryEnabled;
}

void CDJLibrarySettingsSection::setLibraryEnabled(bool on)
{
    saveAndApply([on](AppSettings &s) { s.cdjLibraryEnabled = on; });
}

QString CDJLibrarySettingsSection::deviceName() const
{
    // The pending name wins over the stored one, so the text field keeps what was typed even when
    // another signal makes it read again.
    return m_typedName.value_or(link().deviceName);
}

void CDJLibrarySettingsSection::setDeviceName(const QString &name)
{
    // Compares with the pending name if there is one. With "A" stored and "AB" typed, going back
    // to "A" still differs from "AB" and is kept as the new pending name.
    if (name == deviceName())
        return;
    m_typedName = name;
    Q_EMIT settingsChanged();
}

void CDJLibrarySettingsSection::submitDeviceName()
{
    // The empty function means no further edit; saveAndApply() tests for it and writes just the
    // typed name. With nothing typed, the current settings are applied again.
    saveAndApply({});
}

QString CDJLibrarySettingsSection::interfaceName() const
{
    return link().interfaceName;
}

void CDJLibrarySettingsSection::setInterfaceName(const QString &name)
{
    saveAndApply([&name](AppSettings &s) { s.cdjLinkSettings.interfaceName = name; });
}

QVariantList CDJLibrarySettingsSection::interfaceOptions() const
{
    QVariantList options {option(localizedString(QStringLiteral("cdj_interface_automatic")), QString())};
    // The address appears only in the label. The value is the bare name, which is what
    // setInterfaceName() stores.
    for (const CDJInterface &i : m_interfaces)
        options.append(option(i.name + QStringLiteral("  ") + i.address, i.name));
    return options;
}

void CDJLibrarySettingsSection::refreshInterfaces()
{
    const QList<CDJInterface> list = m_interfaceSource ? m_interfaceSource() : QList<CDJInterface>();
    // Compares all fields of every entry and their order. An unchanged list emits nothing, so
    // showing the section again does not make the picker rebuild its choices.
    if (list == m_interfaces)
        return;
    m_interfaces = list;
    Q_EMIT interfacesChanged();
}

bool CDJLibrarySettingsSection::showPlayedList() const
{
    return link().showPlayedList;
}

void CDJLibrarySettingsSection::setShowPlayedList(bool on)
{
    saveAndResync([on](AppSettings &s) { s.cdjLinkSettings.showPlayedList = on; });
}

bool CDJLibrarySettingsSection::showEventPlaylist() const
{
    return link().showEventPlaylist;
}

void CDJLibrarySettingsSection::setShowEventPlaylist(bool on)
{
    saveAndResync([on](AppSettings &s) { s.cdjLinkSettings.showEventPlaylist = on; });
}

bool CDJLibrarySettingsSection::showMessagesList() const
{
    return link().showMessagesList;
}

void CDJLibrarySettingsSection::setShowMessagesList(bool on)
{
    saveAndResync([on](AppSettings &s) { s.cdjLinkSettings.showMessagesList = on; });
}

int CDJLibrarySettingsSection::playedAfterSeconds() const
{
    return int(link().playedAfterSeconds);
}

void CDJLibrarySettingsSection::setPlayedAfterSeconds(int seconds)
{
    // Out-of-range input is moved to the nearest bound, not refused: 2 becomes 5, 400 becomes 300,
    // and 45 stays. The signal from saveAndApply() lets the control show the bounded value.
    const int bounded = std::clamp(seconds, 5, 300);
    saveAndApply([bounded](AppSettings &s) { s.cdjLinkSettings.playedAfterSeconds = bounded; });
}

QString CDJLibrarySettingsSection::playedAfterText() const
{
    return localizedString(QStringLiteral("cdj_played_after")).arg(playedAfterSeconds());
}

QString CDJLibrarySettingsSection::column() const
{
    return toWire(link().column);
}

void CDJLibrarySettingsSection::setColumn(const QString &wire)
{
    setOption(wire, &CDJLinkSettings::column);
}

QVariantList CDJLibrarySettingsSection::columnOptions() const
{
    // label and date added are not offered; a stored one stays until another is picked.
    const std::pair<const char *, CDJColumn> columns[] = {
        {"cdj_column_none", CDJColumn::none},     {"cdj_column_artist", CDJColumn::artist},
        {"cdj_column_album", CDJColumn::album},   {"cdj_column_genre", CDJColumn::genre},
        {"cdj_column_key", CDJColumn::key},       {"cdj_column_bpm", CDJColumn::bpm},
        {"cdj_column_rating", CDJColumn::rating}, {"cdj_column_time", CDJColumn::time},
        {"cdj_column_comments", CDJColumn::comments}, {"cdj_column_color", CDJColumn::color},
    };
    QVariantList options;
    for (const auto &[key, value] : columns)
        options.append(option(localizedString(QString::fromLatin1(key)), toWire(value)));
    return options;
}

namespace {

// Taking the array by reference lets the compiler deduce its length. Each value is the option's
// wire text, the same form the getters return and the setters parse, so a picker can match its
// current choice by comparing strings.
template <typename Enum, std::size_t N>
QVariantList optionsOf(const std::pair<const char *, Enum> (&choices)[N])
{
    QVariantList options;
    for (const auto &[key, value] : choices)
        options.append(option(localizedString(QString::fromLatin1(key)), toWire(value)));
    return options;
}

} // namespace

QVariantList CDJLibrarySettingsSection::waveColorOptions() const
{
    const std::pair<const char *, CDJWaveColor> choices[] = {{"cdj_wave_color_blue", CDJWaveColor::blue},
                                                             {"cdj_wave_color_rgb", CDJWaveColor::rgb},
                                                             {"cdj_wave_color_3band", CDJWaveColor::threeBand}};
    return optionsOf(choices);
}

QVariantList CDJLibrarySettingsSection::overviewOptions() const
{
    const std::pair<const char *, CDJOverview> choices[] = {{"cdj_overview_half", CDJOverview::half},
                                                            {"cdj_overview_full", CDJOverview::full}};
    return optionsOf(choices);
}

QVariantList CDJLibrarySettingsSection::keyDisplayOptions() const
{
    const std::pair<const char *, CDJKeyDisplay> choices[] = {{"cdj_key_display_classic", CDJKeyDisplay::classic},
                                                              {"cdj_key_display_alpha", CDJKeyDisplay::alpha}};
    return optionsOf(choices);
}

QVariantList CDJLibrarySettingsSection::wavePositionOptions() const
{
    const std::pair<const char *, CDJWavePosition> choices[] = {{"cdj_wave_position_center", CDJWavePosition::center},
                                                                {"cdj_wave_position_left", CDJWavePosition::left}};
    return optionsOf(choices);
}

QVariantList CDJLibrarySettingsSection::sortEntries() const
{
    QVariantList entries;
    const QList<qint64> &on = link().sortMenuIds;
    // Walks the full list of entries and not the stored ids, so rows keep their place when
    // switched; the stored ids only decide which are checked.
    for (const CDJSortEntry &entry : CDJSortEntry::all()) {
        entries.append(QVariantMap {{QStringLiteral("id"), entry.id},
                                    {QStringLiteral("label"), menuEntryText(entry.label)},
                                    {QStringLiteral("checked"), on.contains(entry.id)}});
    }
    return entries;
}

void CDJLibrarySettingsSection::setSortEntry(qint64 id, bool on)
{
    // Works on a copy, because the stored list must change only inside the store's update. A newly
    // switched-on id goes to the end, and the contains() test prevents duplicates.
    QList<qint64> ids = link().sortMenuIds;
    if (on) {
        if (!ids.contains(id))
            ids.append(id);
    } else {
        ids.removeAll(id);
    }
    saveAndApply([ids](AppSettings &s) { s.cdjLinkSettings.sortMenuIds = ids; });
}

QVariantList CDJLibrarySettingsSection::rootCategories() const
{
    QVariantList entries;
    const QList<CDJRootCategory> &on = link().rootCategories;
    for (CDJRootCategory category : {CDJRootCategory::playlist, CDJRootCategory::track, CDJRootCategory::search}) {
        entries.append(QVariantMap {{QStringLiteral("value"), toWire(category)},
                                    {QStringLiteral("label"), menuEntryText(toWire(category))},
                                    {QStringLiteral("checked"), on.contains(category)}});
    }
    return entries;
}

void CDJLibrarySettingsSection::setRootCategory(const QString &wire, bool on)
{
    CDJRootCategory category;
    if (!readWire(wire, category))
        return;
    QList<CDJRootCategory> edited = link().rootCategories;
    if (on) {
        // With playlist and track on, switching playlist off leaves track. Switching track off
        // next finds a size of 1 and removes nothing, but the save below still signals, so the
        // screen reads the row as checked again.
        if (!edited.contains(category))
            edited.append(category);
    } else if (edited.size() >= 2) {
        edited.removeAll(category);  // the last category cannot be switched off
    }
    // Rebuilds the list in the fixed order of the rows, whatever the order of switching. With
    // search stored and playlist switched on, the edited list is search, playlist and the saved
    // one is playlist, search.
    QList<CDJRootCategory> ordered;
    for (CDJRootCategory c : {CDJRootCategory::playlist, CDJRootCategory::track, CDJRootCategory::search}) {
        if (edited.contains(c))
            ordered.append(c);
    }
    saveAndApply([ordered](AppSettings &s) { s.cdjLinkSettings.rootCategories = ordered; });
}

QString CDJLibrarySettingsSection::waveColor() const
{
    return toWire(link().waveColor);
}

void CDJLibrarySettingsSection::setWaveColor(const QString &wire)
{
    setOption(wire, &CDJLinkSettings::waveColor);
}

QString CDJLibrarySettingsSection::overview() const
{
    return toWire(link().overview);
}

void CDJLibrarySettingsSection::setOverview(const QString &wire)
{
    setOption(wire, &CDJLinkSettings::overview);
}

QString CDJLibrarySettingsSection::keyDisplay() const
{
    return toWire(link().keyDisplay);
}

void CDJLibrarySettingsSection::setKeyDisplay(const QString &wire)
{
    setOption(wire, &CDJLinkSettings::keyDisplay);
}

QString CDJLibrarySettingsSection::wavePosition() const
{
    return toWire(link().wavePosition);
}

void CDJLibrarySettingsSection::setWavePosition(const QString &wire)
{
    setOption(wire, &CDJLinkSettings::wavePosition);
}

bool CDJLibrarySettingsSection::isRunning() const
{
    return m_source && m_source->isRunning();
}

QString CDJLibrarySettingsSection::statusText() const
{
    return m_source ? m_source->statusText() : QString();
}

bool CDJLibrarySettingsSection::isCaching() const
{
    return m_source && m_source->isCaching();
}

QString CDJLibrarySettingsSection::rekordboxWarning() const
{
    if (!m_source || !m_source->rekordboxLocalRunning())
        return {};
    // The warning depends on whether the source runs despite rekordbox or is not running, so it
    // has to be read again when the source's state changes.
    return m_source->isRunning() ? localizedString(QStringLiteral("cdj_rekordbox_running_active")) : localizedString(QStringLiteral("cdj_rekordbox_running_waiting"));
}

bool CDJLibrarySettingsSection::errorShown() const
{
    // Tests for the presence of an error and not its text, so an error with an empty text still
    // counts as shown.
    return m_source && m_source->lastError().has_value();
}

QString CDJLibrarySettingsSection::errorText() const
{
    return m_source ? m_source->lastError().value_or(QString()) : QString();
}

QString CDJLibrarySettingsSection::countsText() const
{
    const qint64 served = m_source ? m_source->servedTrackCount() : 0;
    const qint64 cached = m_source ? m_source->cacheCount() : 0;
    // The served count goes through localizedCount(); the cached count then fills the
    // lowest-numbered placeholder left in the result.
    return localizedCount(QStringLiteral("cdj_counts"), served).arg(cached);
}

// Builds one row for each peer and joins in the deck state by device number. The deck keys start
// with neutral values, so a peer without a deck, such as one that has not reported yet, still has
// every key the screen reads.
QVariantList CDJLibrarySettingsSection::deviceRows() const
{
    QVariantList rows;
    if (!m_source)
        return rows;
    const QMap<qint64, CDJDeckState> decks = m_source->decks();
    for (const CDJPeer &peer : m_source->peers()) {
        QVariantMap row {
            {QStringLiteral("address"), peer.address},
            {QStringLiteral("symbol"), peer.kind == QLatin1String("Mixer") ? QStringLiteral("slider.horizontal.3")
                                                                           : QStringLiteral("opticaldisc")},
            {QStringLiteral("text"), localizedString(QStringLiteral("cdj_device_row")).arg(peer.name).arg(peer.deviceNumber).arg(peer.address)},
            {QStringLiteral("deckText"), QString()},
            {QStringLiteral("deckLive"), false},
        };
        const auto deck = decks.constFind(peer.deviceNumber);
        if (deck != decks.cend()) {
            QString state = CDJDeckState::playStateName(deck->playState);
            if (deck->onAir)
                state += QStringLiteral(" · ON AIR");
            if (deck->fromLibrary)
                state += QStringLiteral(" · Jukora");
            row.insert(QStringLiteral("deckText"), state);
            // Live needs both conditions: a deck that plays off air, or is on air but paused, is
            // not live.
            row.insert(QStringLiteral("deckLive"), deck->onAir && deck->isPlaying);
        }
        rows.append(row);
    }
    return rows;
}

QStringList CDJLibrarySettingsSection::logLines() const
{
    QStringList lines;
    if (!m_source)
        return lines;
    const QList<CDJLogEntry> entries = m_source->logEntries();
    // Shows the newest kLogWindow entries, oldest first. With 200 entries the loop starts at 200 -
    // 120 = 80; with 50 the difference is -70 and max() makes it 0, which works because qsizetype
    // is signed.
    for (qsizetype i = std::max<qsizetype>(0, entries.size() - kLogWindow); i < entries.size(); ++i) {
        const CDJLogEntry &e = entries.at(i);
        lines.append(e.time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [") + e.tag + QStringLiteral("] ")
                     + e.message);
    }
    return lines;
}

// The flag lives only in this object and is not part of the settings record, so a new section
// starts with the log hidden.
void CDJLibrarySettingsSection::setShowLog(bool on)
{
    if (m_showLog == on)
        return;
    m_showLog = on;
    Q_EMIT showLogChanged();
}

void CDJLibrarySettingsSection::rebuildCache()
{
    if (m_source)
        m_source->rebuildCache();
}

} // namespace jukora::cdjlink

#include "moc_CDJLibrarySettingsSection.cpp"
