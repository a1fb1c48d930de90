#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace jukora::media {

// What the picture designers keep for the application: each designer's
// settings (the DJ's choices and edits, as the designer hands them over) and
// the pictures it rendered for a save that has not happened yet, one per
// event it laid out. A designer's screen may go at any moment (the DJ leaves
// the marketing screen); the next one made takes both back, the picture only
// when it lays out the same event. A waiting picture goes only with its save,
// "Verwerfen" or a new render, and quitting while one waits asks first
// (QuitGuard). JukoraApp builds one and hands it to every designer.
class DesignerDrafts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the designers' drafts once.")

public:
    explicit DesignerDrafts(QObject *parent = nullptr);

    // The settings the designer with this name kept; invalid when none.
    QVariant settingsOf(const QString &designer) const { return m_settings.value(designer); }
    void keepSettings(const QString &designer, const QVariant &settings);
    // The picture the designer rendered of the event with this id; empty
    // while none waits.
    QByteArray waitingPngOf(const QString &designer, const QString &eventId) const;
    // An empty picture: none waits any more.
    void keepWaitingPng(const QString &designer, const QString &eventId, const QByteArray &png);
    // Some designer's rendered picture waits to be saved (asked when quitting).
    bool hasWaitingPicture() const { return !m_waiting.isEmpty(); }

private:
    QHash<QString, QVariant> m_settings;
    QHash<std::pair<QString, QString>, QByteArray> m_waiting; // by designer and event
};

} // namespace jukora::media
