#pragma once

#include "settings/ChangeField.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::settings {

// Whether a stored folder bookmark can be used: nothing for empty bytes,
// false when it names no existing folder or the folder cannot be read and
// entered (access(R_OK | X_OK)), else true.
std::optional<bool> bookmarkValidity(const QByteArray &bookmark);

// One folder of the DJ software section: the folder the application expects,
// a badge telling whether the stored folder works, the pick button, the
// folder in use when it differs from the expected one and a warning when the
// stored folder no longer works or lacks what it should hold. It keeps no state: the settings screen sets
// every value and handles `pickRequested`.
class PathPickerRow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PathPickerRowModel)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString targetPath READ targetPath WRITE setTargetPath NOTIFY changed)
    // Empty together with hasCurrentPath false: no folder in use.
    Q_PROPERTY(QString currentPath READ currentPathText WRITE setCurrentPathText NOTIFY changed)
    Q_PROPERTY(bool hasCurrentPath READ hasCurrentPath WRITE setHasCurrentPath NOTIFY changed)
    // -1: no bookmark stored, 0: unusable, 1: works.
    Q_PROPERTY(int bookmarkValid READ bookmarkValidValue WRITE setBookmarkValidValue NOTIFY changed)
    Q_PROPERTY(bool savedConfirm READ savedConfirm WRITE setSavedConfirm NOTIFY changed)
    // What the folder in use lacks, in the DJ's words ("Keine master.db
    // gefunden in: …"); empty when it holds it or the row checks nothing.
    Q_PROPERTY(QString missingContent READ missingContent WRITE setMissingContent NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel WRITE setButtonLabel NOTIFY changed)
    // What the layout shows.
    Q_PROPERTY(QString badgeKey READ badgeKey NOTIFY changed) // localisation key of the badge
    Q_PROPERTY(QString badgeColor READ badgeColor NOTIFY changed)   // "green", "orange"; "" for plain text
    Q_PROPERTY(bool showsCurrentPath READ showsCurrentPath NOTIFY changed)
    Q_PROPERTY(bool showsStaleWarning READ showsStaleWarning NOTIFY changed)
    // The saved confirmation beside the pick button: only for a folder that holds what it should.
    Q_PROPERTY(bool showsSavedConfirm READ showsSavedConfirm NOTIFY changed)

public:
    explicit PathPickerRow(QObject *parent = nullptr);

    struct Badge {
        QString textKey;
        QString color; // empty: plain secondary text, no capsule
        bool operator==(const Badge &) const = default;
    };
    // The badge for a row's values; the first rule that applies wins. A
    // folder that lacks its content never shows as saved or OK.
    static Badge badgeFor(bool savedConfirm, std::optional<bool> bookmarkValid, bool hasCurrentPath,
                          bool contentMissing = false);
    // Whether the folder in use gets its own line: present, not empty and not
    // the expected folder (canonically equivalent Unicode forms are equal).
    static bool showsCurrentPathLine(const std::optional<QString> &currentPath, const QString &targetPath);

    QString title() const { return m_title; }
    void setTitle(const QString &v) { assign(m_title, v); }
    QString targetPath() const { return m_targetPath; }
    void setTargetPath(const QString &v) { assign(m_targetPath, v); }
    QString currentPathText() const { return m_currentPath; }
    void setCurrentPathText(const QString &v) { assign(m_currentPath, v); }
    bool hasCurrentPath() const { return m_hasCurrentPath; }
    void setHasCurrentPath(bool v) { assign(m_hasCurrentPath, v); }
    int bookmarkValidValue() const { return m_bookmarkValid; }
    void setBookmarkValidValue(int v) { assign(m_bookmarkValid, v); }
    bool savedConfirm() const { return m_savedConfirm; }
    void setSavedConfirm(bool v) { assign(m_savedConfirm, v); }
    QString missingContent() const { return m_missingContent; }
    void setMissingContent(const QString &v) { assign(m_missingContent, v); }
    QString buttonLabel() const { return m_buttonLabel; }
    void setButtonLabel(const QString &v) { assign(m_buttonLabel, v); }

    QString badgeKey() const;
    QString badgeColor() const;
    bool showsCurrentPath() const;
    bool showsStaleWarning() const { return m_bookmarkValid == 0; }
    bool showsSavedConfirm() const { return m_savedConfirm && m_missingContent.isEmpty(); }

    Q_INVOKABLE void pick() { Q_EMIT pickRequested(); }

Q_SIGNALS:
    void changed();
    void pickRequested();

private:
    template <typename T>
    void assign(T &field, const T &value)
    {
        if (changeField(field, value))
            Q_EMIT changed();
    }
    std::optional<bool> validity() const;
    std::optional<QString> currentPath() const;

    QString m_title;
    QString m_targetPath;
    QString m_currentPath;
    bool m_hasCurrentPath = false;
    int m_bookmarkValid = -1;
    bool m_savedConfirm = false;
    QString m_missingContent;
    QString m_buttonLabel;
};

} // namespace jukora::settings
