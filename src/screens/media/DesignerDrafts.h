#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace jukora::media {

// What the picture designers keep for the application: each designer's
// settings (the DJ's choices and edits, as the designer hands them over) and
// the picture it rendered for a save that has not happened yet. A designer's
// screen may go at any moment (the DJ leaves the marketing screen); the next
// one made takes both back. A waiting picture goes only with its save,
// "Verwerfen" or a new render, and quitting while one waits asks first
// (QuitGuard). JukoraApp builds one and hands it to every designer.
class DesignerDrafts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the designers' drafts once.")

public:
    struct Draft {
        QVariant settings;     // empty until the designer kept its settings
        QByteArray waitingPng; // empty while no picture waits
    };

    explicit DesignerDrafts(QObject *parent = nullptr);

    // The draft of the designer with this name; an empty one when it kept nothing.
    Draft draftOf(const QString &designer) const { return m_drafts.value(designer); }
    void keepSettings(const QString &designer, const QVariant &settings);
    void keepWaitingPng(const QString &designer, const QByteArray &png);
    // Some designer's rendered picture waits to be saved (asked when quitting).
    bool hasWaitingPicture() const;

private:
    QHash<QString, Draft> m_drafts;
};

} // namespace jukora::media
