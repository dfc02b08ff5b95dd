/*
 * Checks that the user's choices and the cached app settings come back from a QSettings store
 * after a restart, and that absent or malformed values read as nothing. A restart is imitated by
 * reopen, which closes the store and opens a new one over the same INI file. Tests write, reopen,
 * then read; init deletes the file first, so each starts empty.
 */
#include "core/AppPreferences.h"
#include "core/AppSettingsCache.h"
#include "support/TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

class AppPreferencesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;

    // A fresh store object over the same file: what the next run reads.
    std::unique_ptr<QSettings> reopen()
    {
        // Destroying the old store writes its pending changes to the file, so this must come
        // before the new one is opened.
        m_store.reset();
        return std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat);
    }

private slots:
    void init()
    {
        // The previous store is still open here, but tests that write have reopened it since, so
        // closing it puts nothing back.
        QFile::remove(m_dir.filePath(QStringLiteral("prefs.conf")));
        m_store = reopen();
    }

    void choicesSurviveARestart()
    {
        // A temporary object per call: the value has to live in the store, not in the object.
        AppPreferences(m_store.get()).setThemeMode(QStringLiteral("dark"));
        AppPreferences(m_store.get()).setLanguageCode(QStringLiteral("pt_BR"));
        m_store = reopen();
        AppPreferences preferences(m_store.get());
        QCOMPARE(preferences.themeMode(), std::optional<QString>(QStringLiteral("dark")));
        QCOMPARE(preferences.languageCode(), std::optional<QString>(QStringLiteral("pt_BR")));
    }

    void absentKeysReadNothing()
    {
        AppPreferences preferences(m_store.get());
        QVERIFY(!preferences.themeMode());
        QVERIFY(!preferences.languageCode());
        QVERIFY(!AppSettingsCache(m_store.get()).read());
    }

    void settingsRoundTrip()
    {
        // The comma, quotes and equals sign have a meaning in INI files, so they test the
        // escaping.
        AppSettings settings = AppSettings::fromServer(QJsonObject{{"appName", "Site, with \"quotes\" = yes"},
            {"googleLoginEnabled", true}, {"appLogo", "https://site.test/a,b.png"}, {"chatPollingIntervalSeconds", 7},
            {"colors", QJsonObject{{"primary", "#0x80AABBCC"}, {"background", "#101010"}}}});
        AppSettingsCache(m_store.get()).write(settings);
        m_store = reopen();
        const std::optional<AppSettings> back = AppSettingsCache(m_store.get()).read();
        QVERIFY(back);
        // Colours come back opaque; everything else unchanged.
        settings.colors.primary.setAlpha(255);
        // Compares all settings at once, so the one expected difference, the alpha of the primary
        // colour, is evened out first.
        QVERIFY(*back == settings);
        QCOMPARE(back->appName, QStringLiteral("Site, with \"quotes\" = yes"));
    }

    void unreadableStoredValuesReadNothing_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("not JSON") << QVariant(QStringLiteral("{broken"));
        QTest::newRow("JSON array") << QVariant(QStringLiteral("[1,2]"));
        // This text is valid JSON with a usable name, yet one field of the wrong kind discards the
        // whole value.
        QTest::newRow("colors not an object") << QVariant(QStringLiteral("{\"appName\":\"X\",\"colors\":5}"));
        QTest::newRow("a list instead of a text") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    }
    void unreadableStoredValuesReadNothing()
    {
        QFETCH(QVariant, stored);
        // Writes under the raw key, going round the cache's own write, which takes an AppSettings
        // and not such values.
        m_store->setValue(QStringLiteral("app_settings"), stored);
        m_store = reopen();
        QVERIFY(!AppSettingsCache(m_store.get()).read());
    }

    void wrongKindUnderTextKeyReadsNothing()
    {
        // A list under a text key must read as nothing, not as its first entry "de".
        m_store->setValue(QStringLiteral("language_code"), QStringList{QStringLiteral("de"), QStringLiteral("fr")});
        m_store = reopen();
        QVERIFY(!AppPreferences(m_store.get()).languageCode());
    }
};

PARLOHAUS_TEST(AppPreferencesTest)

#include "AppPreferencesTest.moc"
