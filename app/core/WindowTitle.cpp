#include "core/WindowTitle.h"

#include "core/MethodChannel.h"

#include <QVariantMap>

QCoro::Task<void> setWindowTitle(QString title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        co_return;
    const MethodChannel channel(QStringLiteral("kovrat.desktop/window"));
    // Every reply kind is acceptable here: success, an error reply, and a
    // host that does not implement the channel or the method.
    const QString method = QStringLiteral("setTitle");
    QVariantMap arguments;
    arguments.insert(QStringLiteral("title"), trimmed);
    co_await channel.invokeMethod(method, arguments);
}
