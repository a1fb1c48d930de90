/*
 * Holds the two vote counts QML sets; they share one notify signal with the derived flag, so a new
 * count makes bindings read it again.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The now-playing bar's vote row shows when either count is positive.
class NowPlayingBar : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NowPlayingBarModel)
    Q_PROPERTY(qint64 upVotes MEMBER m_up NOTIFY votesChanged)
    Q_PROPERTY(qint64 downVotes MEMBER m_down NOTIFY votesChanged)
    Q_PROPERTY(bool showsVoteCounts READ showsVoteCounts NOTIFY votesChanged)
public:
    using QObject::QObject;
    // For whole numbers down >= 1 equals down > 0: counts 0 and 1 show the row, 0 and 0 hide it.
    static bool showsVoteCounts(qint64 up, qint64 down) { return up > 0 || down >= 1; }
    bool showsVoteCounts() const { return showsVoteCounts(m_up, m_down); }
Q_SIGNALS:
    void votesChanged();
private:
    qint64 m_up = 0;
    qint64 m_down = 0;
};

} // namespace jukora::console
