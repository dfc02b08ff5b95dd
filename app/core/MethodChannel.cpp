/*
 * Passes calls to handlers kept in one static map keyed by channel name, so separate MethodChannel
 * objects with the same name share a handler. invokeMethod() queues the delivery, then suspends
 * until the handler's Reply fills a PendingReply and wakes it.
 */
#include "core/MethodChannel.h"

#include <QHash>
#include <QTimer>

#include <QCoroSignal>

#include <exception>
#include <memory>

namespace {

QHash<QString, MethodChannel::Handler> &handlers()
{
    static QHash<QString, MethodChannel::Handler> map;
    return map;
}

// Carries one reply back to the waiting caller.
class PendingReply : public QObject
{
    Q_OBJECT

public:
    bool answered = false;
    MethodResult result;

signals:
    void replied();
};

} // namespace

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    if (handler)
        handlers().insert(m_name, std::move(handler));
    else
        handlers().remove(m_name);
}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    auto pending = std::make_shared<PendingReply>();
    const QString channel = m_name;
    QTimer::singleShot(0, pending.get(), [pending, channel, method, arguments] {
        // Looked up at delivery, not at the call, so a handler installed in between still gets it.
        const auto it = handlers().constFind(channel);
        // Held weakly, so a Reply the handler keeps for later does not prolong the PendingReply
        // and does nothing once that is gone.
        Reply reply = [weak = std::weak_ptr<PendingReply>(pending)](MethodResult result) {
            const auto target = weak.lock();
            // The first answer wins: if a handler replies and then throws, the error reply below
            // is dropped.
            if (!target || target->answered)
                return;
            target->answered = true;
            target->result = std::move(result);
            emit target->replied();
        };
        if (it == handlers().constEnd()) {
            reply(MethodResult::missingHandler());
            return;
        }
        // A copy: the handler may replace or remove itself while it runs.
        const Handler handler = *it;
        try {
            handler(MethodCall{method, arguments}, reply);
        } catch (const std::exception &error) {
            // A handler that fails answers with an error instead of leaving the caller waiting.
            reply(MethodResult::error(QStringLiteral("error"), QString::fromUtf8(error.what())));
        }
    });
    if (!pending->answered)
        co_await qCoro(pending.get(), &PendingReply::replied);
    co_return pending->result;
}

#include "MethodChannel.moc"
