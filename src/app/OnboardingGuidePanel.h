#pragma once

#include "app/OnboardingGuideManager.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>
#include <QtQml/qqmlregistration.h>

namespace jukora::app {

// The floating card of the guide's current step: counter, title, text and
// hint, progress, and the buttons to go on, skip or end the guide.
//
// While the card shows, the detail column leaves a strip for it beside the
// sidebar, so the screen moves aside instead of lying under it. Where the
// strip would leave the screen narrower than at the default window size, the
// card lies over the sidebar instead, under (or above) the highlighted row.
// Every step's card is as tall as the tallest step's (`allStepTexts` lets the
// layout measure them), so its buttons stay where the DJ just clicked them.
class OnboardingGuidePanel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OnboardingGuidePanelModel)
    Q_PROPERTY(jukora::app::OnboardingGuideManager *guide READ guide WRITE setGuide NOTIFY guideChanged)
    /// The guide has a current step; the card is empty otherwise.
    Q_PROPERTY(bool hasStep READ hasStep NOTIFY stepChanged)
    Q_PROPERTY(int stepIndex READ stepIndex NOTIFY stepChanged)
    Q_PROPERTY(int stepNumber READ stepNumber NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY guideChanged)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY stepChanged)
    Q_PROPERTY(QString bodyKey READ bodyKey NOTIFY stepChanged)
    /// Empty when the step has no hint.
    Q_PROPERTY(QString hintKey READ hintKey NOTIFY stepChanged)
    /// Share of the progress bar to fill, (index + 1) / steps.
    Q_PROPERTY(double progress READ progress NOTIFY stepChanged)
    Q_PROPERTY(bool isLastStep READ isLastStep NOTIFY stepChanged)
    /// "onboarding_ui_next", or "onboarding_ui_finish" on the last step.
    Q_PROPERTY(QString nextKey READ nextKey NOTIFY stepChanged)
    /// Every step's texts, in order: maps of "titleKey", "bodyKey" and "hintKey".
    Q_PROPERTY(QVariantList allStepTexts READ allStepTexts NOTIFY guideChanged)

public:
    explicit OnboardingGuidePanel(QObject *parent = nullptr);

    OnboardingGuideManager *guide() const { return m_guide; }
    void setGuide(OnboardingGuideManager *guide);
    bool hasStep() const;
    int stepIndex() const;
    int stepNumber() const { return stepIndex() + 1; }
    int stepCount() const;
    QString titleKey() const;
    QString bodyKey() const;
    QString hintKey() const;
    double progress() const;
    bool isLastStep() const;
    QString nextKey() const;
    QVariantList allStepTexts() const;

    // Skip and next both move on; on the last step next completes the guide.
    Q_INVOKABLE void next();
    Q_INVOKABLE void abort();

Q_SIGNALS:
    void guideChanged();
    void stepChanged();

private:
    std::optional<OnboardingStep> step() const;

    QPointer<OnboardingGuideManager> m_guide;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace jukora::app
