/*
 * Checks how a holder for a QObject that its user does not own swaps, drops and loses that object.
 * A small probe view passes each new source to the holder's reset, connects to its name signal
 * only when reset reports a change, and counts both resets and signals. The tests then rename or
 * destroy objects in a chosen order and compare the counts. A separate callback counts losses,
 * meaning a held object that was destroyed, not one given up before.
 */
#include "ui/ReceivedObject.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using jukora::ui::ReceivedObject;

namespace {

// A view that counts the name changes of the object it received.
class ReceivedObjectProbe : public QObject {
    Q_OBJECT
public:
    explicit ReceivedObjectProbe(std::function<void()> lost = {})
        : m_source(this, std::move(lost))
    {
    }

    void setSource(QObject *source)
    {
        // The holder answers false for the object it already holds, null included, so no second
        // connection is made and the reset count stays.
        if (!m_source.reset(source))
            return;
        // Connecting follows the reset because the connection belongs to the object held from now
        // on. A change to null comes through here too, with nothing held to connect to.
        m_source.connect(&QObject::objectNameChanged, &ReceivedObjectProbe::count);
        ++resets;
    }
    QObject *source() const { return m_source.get(); }

    void count() { ++changes; }

    int changes = 0;
    int resets = 0;

private:
    ReceivedObject<QObject> m_source;
};

} // namespace

TEST(ReceivedObject, FollowsOnlyTheObjectHeldNow)
{
    QObject first;
    QObject second;
    ReceivedObjectProbe view;

    view.setSource(&first);
    first.setObjectName("a");
    EXPECT_EQ(view.changes, 1);

    view.setSource(&first); // the same object: nothing doubles, nothing drops
    first.setObjectName("b");
    EXPECT_EQ(view.changes, 2);
    EXPECT_EQ(view.resets, 1);

    // Handing over a second object must cut the first one's connection: "c" on the first leaves
    // the count at 2, "d" on the second makes it 3.
    view.setSource(&second);
    first.setObjectName("c");
    EXPECT_EQ(view.changes, 2) << "the object given up still reaches the view";
    second.setObjectName("d");
    EXPECT_EQ(view.changes, 3);

    view.setSource(nullptr);
    second.setObjectName("e");
    EXPECT_EQ(view.changes, 3);
    EXPECT_EQ(view.source(), nullptr);
    EXPECT_EQ(view.resets, 3);
}

TEST(ReceivedObject, ReadsNullAndTellsOnceTheObjectIsDestroyed)
{
    // Declared ahead of the view, since the callback refers to it and may run until the view is
    // gone.
    int lost = 0;
    ReceivedObjectProbe view([&] { ++lost; });
    auto source = std::make_unique<QObject>();
    view.setSource(source.get());

    source.reset();
    EXPECT_EQ(view.source(), nullptr);
    EXPECT_EQ(lost, 1);

    view.setSource(nullptr); // already null: no change to report
    EXPECT_EQ(view.resets, 1);

    QObject next;
    view.setSource(&next);
    next.setObjectName("a");
    EXPECT_EQ(view.changes, 1);
    EXPECT_EQ(lost, 1) << "an object given up and destroyed later is no loss";
}

TEST(ReceivedObject, GivenUpObjectDestroyedLaterIsNoLoss)
{
    int lost = 0;
    ReceivedObjectProbe view([&] { ++lost; });
    auto source = std::make_unique<QObject>();
    view.setSource(source.get());
    view.setSource(nullptr);
    source.reset();
    EXPECT_EQ(lost, 0);
}

TEST(ReceivedObject, ObjectOutlivingTheViewReachesNothing)
{
    QObject source;
    int lost = 0;
    {
        ReceivedObjectProbe view([&] { ++lost; });
        view.setSource(&source);
    }
    source.setObjectName("after"); // would reach a destroyed view
    EXPECT_EQ(lost, 0);
}

// A connection to a part of the received object (its list, say) made by other
// means goes with the received object's own ones, also when the object dies
// and the part lives on.
TEST(ReceivedObject, KeptConnectionsGoWithTheObject)
{
    QObject receiver;
    ReceivedObject<QObject> held(&receiver);
    QObject part;
    int changes = 0;
    const auto hold = [&](QObject *object) {
        // The connection is kept only after the reset has taken the new object, so it is tied to
        // that one; for null there is nothing to tie it to.
        if (held.reset(object) && object)
            held.keep(QObject::connect(&part, &QObject::objectNameChanged, &receiver, [&] { ++changes; }));
    };

    auto first = std::make_unique<QObject>();
    hold(first.get());
    part.setObjectName("a");
    EXPECT_EQ(changes, 1);
    hold(nullptr);
    part.setObjectName("b");
    EXPECT_EQ(changes, 1) << "kept after the object was given up";

    // The object given up above is still alive and is taken again, which connects to the part
    // anew; its destruction must then cut that connection without any reset.
    hold(first.get());
    first.reset();
    part.setObjectName("c");
    EXPECT_EQ(changes, 1) << "kept after the object was destroyed";
}

#include "ReceivedObjectTest.moc"
