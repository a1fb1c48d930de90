#pragma once

#include <QObject>

namespace jukora::messages {

// The chat text size in points, kept in the preferences under
// "messageFontSize" (14 when never written); every reader follows a change.
class MessageFontSize : public QObject {
    Q_OBJECT
public:
    static constexpr auto kKey = "messageFontSize";
    static constexpr double kDefault = 14;
    static MessageFontSize &instance();
    double value() const;
    void setValue(double points);
Q_SIGNALS:
    void changed();
};

} // namespace jukora::messages
