#pragma once

#include "app/OnboardingGuideManager.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace jukora::app {

// The strip below the sidebar's list while the guide runs: the step counter,
// back and next, and the switch of the guide's panel.
class GuideMiniBadge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GuideMiniBadgeModel)
    Q_PROPERTY(jukora::app::OnboardingGuideManager *guide READ guide WRITE setGuide NOTIFY guideChanged)
    /// The step number shown (index + 1) and the number of steps.
    Q_PROPERTY(int stepNumber READ stepNumber NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY guideChanged)
    /// Back is possible from the second step on.
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY stepChanged)
    Q_PROPERTY(bool isPanelVisible READ isPanelVisible NOTIFY panelChanged)
    /// "sidebar.right" while the panel shows, "sidebar.squares.right" otherwise.
    Q_PROPERTY(QString panelSymbol READ panelSymbol NOTIFY panelChanged)
    /// Text key of the panel button's tooltip.
    Q_PROPERTY(QString panelTooltipKey READ panelTooltipKey NOTIFY panelChanged)

public:
    explicit GuideMiniBadge(QObject *parent = nullptr);

    OnboardingGuideManager *guide() const { return m_guide; }
    void setGuide(OnboardingGuideManager *guide);
    int stepNumber() const;
    int stepCount() const;
    bool canGoBack() const;
    bool isPanelVisible() const;
    QString panelSymbol() const;
    QString panelTooltipKey() const;

    Q_INVOKABLE void back();
    Q_INVOKABLE void next();
    Q_INVOKABLE void togglePanel();

Q_SIGNALS:
    void guideChanged();
    void stepChanged();
    void panelChanged();

private:
    QPointer<OnboardingGuideManager> m_guide;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace jukora::app
