#pragma once

#include "core/AppSettings.h"

#include <optional>

class QSettings;

// The last app settings received from the server, as JSON text under
// "app_settings".
class AppSettingsCache
{
public:
    explicit AppSettingsCache(QSettings *store);

    // Nothing when absent or empty. A stored text that is not a JSON object,
    // or whose "colors" entry is not an object, also reads as nothing.
    std::optional<AppSettings> read() const;
    // Throws StateError when the store refuses the write.
    void write(const AppSettings &settings);

private:
    QSettings *m_store;
};
