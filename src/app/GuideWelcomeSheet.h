#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::app {

// The welcome sheet shown once before the guide first starts; it offers to
// load demo data. Its one action reports the DJ's choice.
class GuideWelcomeSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GuideWelcomeSheetModel)

public:
    using QObject::QObject;

    // true: load the demo data; false: go on without.
    Q_INVOKABLE void complete(bool loadDemo) { Q_EMIT completed(loadDemo); }

Q_SIGNALS:
    void completed(bool loadDemo);
};

} // namespace jukora::app
