#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// A slim hint strip under a screen: a lightbulb and a short hint that unfolds
// to details and a link into the help page.
class QuickTip : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(QuickTipModel)
    /// Key of the short hint.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// Key of the longer text; empty: the tip cannot unfold.
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY detailsChanged)
    /// Section of the help page; null or undefined: no help link.
    Q_PROPERTY(QVariant helpAnchor READ helpAnchor WRITE setHelpAnchor NOTIFY helpAnchorChanged)
    /// False draws nothing at all.
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    /// Locale identifier of the interface ("de", "en_GB"); picks the help page's language.
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
    /// The details are unfolded.
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool canExpand READ canExpand NOTIFY detailsChanged)
    /// Address of the help page section; empty when there is none.
    Q_PROPERTY(QUrl helpUrl READ helpUrl NOTIFY helpUrlChanged)

public:
    explicit QuickTip(QObject *parent = nullptr);

    QString text() const { return m_text; }
    QString details() const { return m_details; }
    QVariant helpAnchor() const { return m_helpAnchor; }
    bool isEnabled() const { return m_isEnabled; }
    QString locale() const { return m_locale; }
    bool expanded() const { return m_expanded; }
    bool canExpand() const { return !m_details.isEmpty(); }
    QUrl helpUrl() const;

    void setText(const QString &value);
    void setDetails(const QString &value);
    void setHelpAnchor(const QVariant &value);
    void setEnabled(bool value);
    void setLocale(const QString &value);
    void setExpanded(bool value);

    // The header's action: folds or unfolds when the tip has details.
    Q_INVOKABLE void toggle();

    // "en" for an English locale, "de" for every other one.
    static QString helpLanguage(const QString &localeIdentifier);
    // The help address for an anchor (absent: none) and a locale.
    static QUrl helpAddress(const std::optional<QString> &anchor, const QString &localeIdentifier);

Q_SIGNALS:
    void textChanged();
    void detailsChanged();
    void helpAnchorChanged();
    void isEnabledChanged();
    void localeChanged();
    void expandedChanged();
    void helpUrlChanged();

private:
    QString m_text;
    QString m_details;
    QVariant m_helpAnchor;
    bool m_isEnabled = true;
    QString m_locale;
    bool m_expanded = false;
};

} // namespace jukora::ui
