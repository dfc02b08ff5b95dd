#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>

// An in-process method channel between the UI program and the host program:
// a call is a method name and an arguments value; the reply is exactly one of
// success (with an optional value), an error (code, message, details) or
// not-implemented. A channel without a handler answers MissingHandler.
struct MethodCall
{
    QString method;
    QVariant arguments; // invalid (none), or a QVariantMap
};

struct MethodResult
{
    enum class Kind { Success, Error, NotImplemented, MissingHandler };

    Kind kind = Kind::Success;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    static MethodResult success(QVariant value = {}) { return {Kind::Success, std::move(value), {}, {}, {}}; }
    static MethodResult error(QString code, QString message, QVariant details = {})
    {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResult notImplemented() { return {Kind::NotImplemented, {}, {}, {}, {}}; }
    static MethodResult missingHandler() { return {Kind::MissingHandler, {}, {}, {}, {}}; }

    bool isSuccess() const { return kind == Kind::Success; }
};

class MethodChannel
{
public:
    // The reply callback; a handler calls it exactly once (later calls are ignored).
    using Reply = std::function<void(MethodResult)>;
    using Handler = std::function<void(const MethodCall &call, Reply reply)>;

    explicit MethodChannel(QString name) : m_name(std::move(name)) { }

    const QString &name() const { return m_name; }

    // Host side: installs (or, with an empty handler, removes) the channel's handler.
    void setMethodCallHandler(Handler handler) const;

    // UI side: delivers the call on the next turn of the event loop and waits
    // for the one reply.
    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments = {}) const;

private:
    QString m_name;
};
