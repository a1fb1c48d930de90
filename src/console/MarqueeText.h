#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// A one-line text that scrolls while the pointer rests on it and it does not
// fit: 30 points per second, the text, 40 points of space, the text again.
class MarqueeText : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MarqueeTextModel)
    Q_PROPERTY(qreal textWidth MEMBER m_textWidth NOTIFY changed)
    Q_PROPERTY(qreal containerWidth MEMBER m_containerWidth NOTIFY changed)
    Q_PROPERTY(bool isHovering MEMBER m_isHovering NOTIFY changed)
    Q_PROPERTY(bool overflows READ overflows NOTIFY changed)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY changed)
    /// One pass: the text's width and the gap.
    Q_PROPERTY(qreal distance READ distance NOTIFY changed)
    /// Milliseconds per pass.
    Q_PROPERTY(int passDuration READ passDuration NOTIFY changed)

public:
    static constexpr qreal kGap = 40;
    static constexpr qreal kSpeed = 30; // points per second
    static constexpr qreal kTolerance = 2;

    using QObject::QObject;

    static bool overflows(qreal textWidth, qreal containerWidth) { return textWidth > containerWidth + kTolerance; }
    bool overflows() const { return overflows(m_textWidth, m_containerWidth); }
    bool scrolls() const { return m_isHovering && overflows(); }
    qreal distance() const { return m_textWidth + kGap; }
    int passDuration() const { return int(distance() / kSpeed * 1000.0); }

Q_SIGNALS:
    void changed();

private:
    qreal m_textWidth = 0;
    qreal m_containerWidth = 0;
    bool m_isHovering = false;
};

} // namespace jukora::console
