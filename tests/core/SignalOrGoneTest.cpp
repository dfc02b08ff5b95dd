// Waiting on a signal: the step resumes from the event loop after the signal,
// after the sender's destruction, and after its owner's destruction when the
// sender drops its connections as it goes (as a media player does).
#include "core/SignalOrGone.h"
#include "support/TestSupport.h"

#include <QCoroTask>

#include <memory>

namespace {

class Sender : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Sender() override
    {
        if (dropsConnections)
            disconnect();
    }
    bool dropsConnections = false;

signals:
    void poked();
};

QCoro::Task<void> waitFor(Sender *sender, QObject *owner, bool *resumed)
{
    SignalOrGone poke(sender, &Sender::poked, owner);
    co_await poke;
    *resumed = true;
}

enum class Ending { emitted, senderDeleted, ownerDeleted };

} // namespace

Q_DECLARE_METATYPE(Ending)

class SignalOrGoneTest : public QObject
{
    Q_OBJECT

private slots:
    void resumesFromTheEventLoop_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("dropsConnections");
        QTest::addColumn<bool>("withOwner");
        QTest::newRow("the signal") << Ending::emitted << false << false;
        QTest::newRow("the sender goes") << Ending::senderDeleted << false << false;
        QTest::newRow("the owner goes first") << Ending::ownerDeleted << false << true;
        QTest::newRow("the owner takes a sender that drops its connections") << Ending::ownerDeleted << true << true;
    }
    void resumesFromTheEventLoop()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, dropsConnections);
        QFETCH(bool, withOwner);
        auto owner = std::make_unique<QObject>();
        QPointer<Sender> sender = new Sender(owner.get());
        sender->dropsConnections = dropsConnections;
        bool resumed = false;
        QCoro::Task<void> step = waitFor(sender, withOwner ? owner.get() : nullptr, &resumed);
        QVERIFY(!resumed);

        switch (ending) {
        case Ending::emitted:
            emit sender->poked();
            break;
        case Ending::senderDeleted:
            delete sender.data();
            break;
        case Ending::ownerDeleted:
            owner.reset();
            break;
        }
        // Never inside the signal or the destructor.
        QVERIFY(!resumed);
        QTRY_VERIFY(resumed);
        QVERIFY(step.isReady());
        QCOMPARE(sender.isNull(), ending != Ending::emitted);
    }
};

PARLOHAUS_TEST(SignalOrGoneTest)
#include "SignalOrGoneTest.moc"
