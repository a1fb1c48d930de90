#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// How the guests voted on the track playing: a thin bar split between up and
// down votes, with both counts under it.
class TrackVoteBar : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TrackVoteBarModel)
    Q_PROPERTY(int up READ up WRITE setUp NOTIFY upChanged)
    Q_PROPERTY(int down READ down WRITE setDown NOTIFY downChanged)
    /// Up votes as a share of all votes; 0 without votes.
    Q_PROPERTY(double ratio READ ratio NOTIFY ratioChanged)
    /// At least one vote: the bar shows red and green instead of grey.
    Q_PROPERTY(bool hasVotes READ hasVotes NOTIFY ratioChanged)

public:
    static constexpr double kMinimumUpWidth = 2.0;

    explicit TrackVoteBar(QObject *parent = nullptr);

    int up() const { return m_up; }
    int down() const { return m_down; }
    void setUp(int value);
    void setDown(int value);
    double ratio() const;
    bool hasVotes() const;

    // Width of the green part on a bar of the given width: never under 2 pt
    // while there are votes, 0 without votes.
    Q_INVOKABLE double upWidth(double barWidth) const;

Q_SIGNALS:
    void upChanged();
    void downChanged();
    void ratioChanged();

private:
    int m_up = 0;
    int m_down = 0;
};

} // namespace jukora::ui
