#pragma once

#include "MessageFontSize.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::messages {

// Steps the chat text size along a ladder of sizes.
class FontSizePopover : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FontSizePopoverModel)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QString valueText READ valueText NOTIFY fontSizeChanged)
    Q_PROPERTY(bool canStepDown READ canStepDown NOTIFY fontSizeChanged)
    Q_PROPERTY(bool canStepUp READ canStepUp NOTIFY fontSizeChanged)
public:
    // The ladder the messages screen offers.
    static const QList<double> &messageSteps();
    // The next size down or up the ladder from `size`, or nothing.
    static std::optional<double> stepDown(double size, const QList<double> &steps);
    static std::optional<double> stepUp(double size, const QList<double> &steps);

    explicit FontSizePopover(QObject *parent = nullptr);
    double fontSize() const { return MessageFontSize::instance().value(); }
    QString valueText() const;
    bool canStepDown() const;
    bool canStepUp() const;
    Q_INVOKABLE void stepDown();
    Q_INVOKABLE void stepUp();
Q_SIGNALS:
    void fontSizeChanged();
};

} // namespace jukora::messages
