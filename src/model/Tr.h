#pragma once

#include "model/LocalizedString.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace jukora {

// Interface texts for QML, by the same rules as localizedString. Pass
// Tr.language as the second argument so the binding follows a language change:
//   text: Tr.t("settings_language_title", Tr.language)
// The language is re-read whenever the settings are saved.
class Tr : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Language the texts come from now ("de", "en"); changes after a save that changes it.
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    // Not default-constructible on purpose: QML would then build an instance
    // of its own instead of asking create() for the shared one.
    explicit Tr(StringTables tables, QObject *parent = nullptr);

    // The one instance every QML engine shares.
    static Tr *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    static Tr &instance();
    // Called after the settings document was written; re-reads the language.
    static void settingsSaved();

    QString language() const { return m_language; }

    Q_INVOKABLE QString t(const QString &key) const;
    // `language` only ties a binding to the language; the text always follows
    // the stored settings.
    Q_INVOKABLE QString t(const QString &key, const QString &language) const;

    // A text with a count, by the same rules as localizedCount:
    //   text: Tr.count("requests_export_target_count", view.confirmedCount, Tr.language)
    Q_INVOKABLE QString count(const QString &key, qint64 n, const QString &language) const;

    // Re-reads the stored language and tells bindings when it changed.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void languageChanged();

private:
    StringTables m_tables;
    QString m_language;
};

} // namespace jukora
