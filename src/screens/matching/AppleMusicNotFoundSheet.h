#pragma once

// The tracks an Apple Music export could not find in the catalogue, in
// playlist order. The list is given when the sheet is made and never
// changes; closing is left to whoever shows the sheet (`dismissRequested`).

#include "matching/AppleMusicService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::matchscreens {

class AppleMusicNotFoundSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppleMusicNotFoundSheetModel)
    QML_UNCREATABLE("made by the Spotify match screen")
    Q_PROPERTY(QVariantList tracks READ trackItems CONSTANT)
    Q_PROPERTY(QString countLine READ countLine CONSTANT)

public:
    explicit AppleMusicNotFoundSheet(QList<matching::AppleMusicNotFound> tracks, QObject *parent = nullptr);

    const QList<matching::AppleMusicNotFound> &tracks() const { return m_tracks; }
    // {title, artist} per track, for the list.
    QVariantList trackItems() const;
    // "<n> Titel sind im Apple Music Katalog nicht verfügbar"
    QString countLine() const;

    Q_INVOKABLE void dismiss() { Q_EMIT dismissRequested(); }

Q_SIGNALS:
    void dismissRequested();

private:
    const QList<matching::AppleMusicNotFound> m_tracks;
};

} // namespace jukora::matchscreens
