/*
 * Holds the state of a hint strip and derives its help link. Each setter ignores an unchanged
 * value and otherwise stores it before emitting, so handlers read the new state. The help address
 * is not stored: helpUrl() rebuilds it from anchor and locale on each read.
 */
#include "QuickTip.h"

#include "model/AppSettings.h"

namespace jukora::ui {

QuickTip::QuickTip(QObject *parent)
    : QObject(parent)
{
    // helpUrl has no setter; forwarding the signals of both its inputs is what makes bindings read
    // it again.
    connect(this, &QuickTip::helpAnchorChanged, this, &QuickTip::helpUrlChanged);
    connect(this, &QuickTip::localeChanged, this, &QuickTip::helpUrlChanged);
}

QString QuickTip::helpLanguage(const QString &localeIdentifier)
{
    // Cuts at the first underscore, then hyphen: en_GB and en-US both give en. The comparison
    // below is case-sensitive.
    const QString code = localeIdentifier.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("de");
}

QUrl QuickTip::helpAddress(const std::optional<QString> &anchor, const QString &localeIdentifier)
{
    if (!anchor)
        return {};
    // The help page lives on the production service whatever server mode is chosen.
    QString text = AppSettings::productionBaseURL() + QStringLiteral("/help?lang=") + helpLanguage(localeIdentifier);
    if (!anchor->isEmpty())
        text += QLatin1Char('#') + *anchor;
    const QUrl url(text, QUrl::StrictMode);
    // Without a scheme the URL would be relative, so it counts as no address.
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

QUrl QuickTip::helpUrl() const
{
    if (m_helpAnchor.isNull() || !m_helpAnchor.isValid())
        return {};
    return helpAddress(m_helpAnchor.toString(), m_locale);
}

void QuickTip::setText(const QString &value)
{
    if (m_text == value)
        return;
    m_text = value;
    Q_EMIT textChanged();
}

void QuickTip::setDetails(const QString &value)
{
    if (m_details == value)
        return;
    m_details = value;
    Q_EMIT detailsChanged();
    // toggle() does nothing without details, so a tip left unfolded here could not be folded by
    // it.
    if (m_details.isEmpty())
        setExpanded(false);
}

void QuickTip::setHelpAnchor(const QVariant &value)
{
    if (m_helpAnchor == value)
        return;
    m_helpAnchor = value;
    Q_EMIT helpAnchorChanged();
}

void QuickTip::setEnabled(bool value)
{
    if (m_isEnabled == value)
        return;
    m_isEnabled = value;
    Q_EMIT isEnabledChanged();
}

void QuickTip::setLocale(const QString &value)
{
    if (m_locale == value)
        return;
    m_locale = value;
    Q_EMIT localeChanged();
}

void QuickTip::setExpanded(bool value)
{
    if (m_expanded == value)
        return;
    m_expanded = value;
    Q_EMIT expandedChanged();
}

void QuickTip::toggle()
{
    if (canExpand())
        setExpanded(!m_expanded);
}

} // namespace jukora::ui

#include "moc_QuickTip.cpp"
