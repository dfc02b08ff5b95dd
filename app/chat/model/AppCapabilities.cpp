/*
 * Reads single settings out of the stored "data" object at each call, so a missing value shows up
 * only as the getter's own fallback: off, a translated text or a limit of 1.
 */
#include "chat/model/AppCapabilities.h"

#include "chat/model/JsonRead.h"
#include "i18n/AppTranslations.h"

#include <algorithm>

using namespace JsonRead;

AppCapabilities AppCapabilities::fromAnswer(const QJsonObject &answer)
{
    return AppCapabilities(answer.value(u"data").toObject());
}

bool AppCapabilities::isEnabled(const QString &key) const
{
    const QJsonValue value = m_data.value(key);
    return value.isBool() && value.toBool();
}

QString AppCapabilities::label(const QString &key, const QString &fallbackKey) const
{
    const QJsonValue labels = m_data.value(u"labels");
    if (labels.isObject()) {
        const QJsonValue value = labels.toObject().value(key);
        if (isPresent(value)) {
            // A label that is blank after trimming counts as missing.
            const QString text = textForm(value).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return translate(fallbackKey);
}

int AppCapabilities::maxMediaPerMessage() const
{
    const qint64 value = integerOf(m_data.value(u"chat_max_media"), 1);
    // Clamped before the narrowing, so 5000000000 gives 100 instead of a wrapped int, and 0 gives
    // 1.
    return static_cast<int>(std::clamp<qint64>(value, 1, 100));
}
