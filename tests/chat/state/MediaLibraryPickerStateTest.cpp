// The media library picker's state against the devserver's GIF library: the
// first load and its tab, the debounce after typing, answers of an earlier
// search that arrive late, a refused load, and closing while a load runs.
#include "chat/state/MediaLibraryPickerState.h"
#include "chat/api/ChatApiClient.h"
#include "core/ApiLogger.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

// The GIF library requests the devserver saw since the last clear.
QList<QJsonObject> gifRequests()
{
    QList<QJsonObject> out;
    // Asks with clear set to false, so reading leaves the server's list as it is and a QTRY macro
    // can poll this function repeatedly.
    const QJsonArray all = DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", false}})
                               .value(QStringLiteral("requests"))
                               .toArray();
    for (const QJsonValue &value : all) {
        if (value.toObject().value("path").toString() == QLatin1String("/chat/gifs"))
            out.append(value.toObject());
    }
    return out;
}

// Called just before the action under test, so that the size and the first entry of gifRequests
// afterwards speak of that action alone.
void clearRequests()
{
    DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}});
}

// Answers of the GIF library the client has read (the API log's response records).
int gifAnswers(const LogCapture &log)
{
    // Counts only records taken while ApiLogger is enabled and the LogCapture exists, so both must
    // be in place before the request whose answer is awaited.
    int n = 0;
    for (const QString &record : log.records()) {
        if (record.contains(QLatin1String("[API RESPONSE]")) && record.contains(QLatin1String("/chat/gifs")))
            ++n;
    }
    return n;
}

QStringList titles(const MediaLibraryPickerState &picker)
{
    QStringList out;
    for (const QJsonObject &item : picker.items()->items())
        out.append(MediaLibraryRow::of(item).title);
    return out;
}

} // namespace

// Every test builds its own picker and shares one API client. The server is reset and a session
// asked for before each test, so scripted answers are set up inside the test that uses them.
class MediaLibraryPickerStateTest : public QObject
{
    Q_OBJECT

    ChatApiClient *m_api = nullptr;
    QString m_token;

    // Gives a configured picker that has not started, so a test can check its state or script the
    // server first. With trending false, the first load asks for the "library" tab instead of
    // "trending".
    std::unique_ptr<MediaLibraryPickerState> picker(bool trending = true)
    {
        auto p = std::make_unique<MediaLibraryPickerState>();
        p->setApiClient(m_api);
        p->setToken(m_token);
        p->setPath(QStringLiteral("/chat/gifs"));
        p->setTabs(true, trending);
        // Short, to keep the tests quick, yet longer than a few setSearchText calls in a row need.
        p->setDebounceInterval(60);
        return p;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the class, so none of them runs without a
        // client.
        if (!DevServer::installConfig())
            QSKIP("No devserver configuration (PARLOHAUS_CONFIG)");
        m_api = new ChatApiClient(this);
    }
    void init()
    {
        // The session is asked for after the reset, and the request list is cleared last, so a
        // test begins with an empty one.
        DevServer::control(QStringLiteral("reset"));
        m_token = DevServer::sessionFor(QStringLiteral("1001"));
        clearRequests();
    }

    void firstLoadAndTabs()
    {
        auto p = picker();
        QVERIFY(!p->showsTabs()); // a GIF library has no tab chips
        p->start();
        // The flag is up as soon as start returns, which lets the next line wait for it to fall
        // without missing the load.
        QVERIFY(p->loading());
        QTRY_VERIFY(!p->loading());
        QCOMPARE(p->error(), QString());
        QCOMPARE(titles(*p), QStringList({"Waving hello", "Thumbs up"}));
        QCOMPARE(gifRequests().size(), 1);
        QCOMPARE(gifRequests().first().value("query").toObject().value("tab").toString(), QStringLiteral("trending"));

        clearRequests();
        auto library = picker(false);
        library->start();
        QTRY_VERIFY(!library->loading());
        QCOMPARE(gifRequests().first().value("query").toObject().value("tab").toString(), QStringLiteral("library"));
        QCOMPARE(library->items()->rowCount(), 3);

        // Choosing a tab loads at once.
        clearRequests();
        // No text is typed here, so the load does not wait for the debounce; the flag is already
        // up when the next line looks at it.
        library->chooseTab(QStringLiteral("trending"));
        QTRY_VERIFY(!library->loading());
        QCOMPARE(gifRequests().size(), 1);
    }

    void typingWaitsForTheLastKeystroke()
    {
        auto p = picker();
        p->start();
        QTRY_VERIFY(!p->loading());
        clearRequests();
        // Compared again after the typing, to show that keystrokes alone do not move it.
        const quint64 before = p->generation();
        for (const char *text : {"w", "wa", "wav"})
            p->setSearchText(QString::fromLatin1(text));
        QVERIFY(p->debouncePending());
        QCOMPARE(p->generation(), before);
        // The timer is awaited before the load. The other way round, loading would still be false
        // while the timer ran and the wait would pass before any request was sent.
        QTRY_VERIFY(!p->debouncePending());
        QTRY_VERIFY(!p->loading());
        const QList<QJsonObject> requests = gifRequests();
        // Three keystrokes, one request, and it carries the last text, "wav", not "w" or "wa".
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value("query").toObject().value("query").toString(), QStringLiteral("wav"));
        QCOMPARE(titles(*p), QStringList({"Waving hello", "Harbour waves"}));

        // A plus sign reaches the server as itself, and surrounding spaces are trimmed.
        clearRequests();
        // An unescaped plus in a query is commonly decoded as a space, so "a+b" would arrive as "a
        // b" if it were not percent-encoded.
        p->setSearchText(QStringLiteral("  a+b "));
        QTRY_VERIFY(!gifRequests().isEmpty());
        QCOMPARE(gifRequests().first().value("query").toObject().value("query").toString(), QStringLiteral("a+b"));
    }

    void aLateAnswerOfAnEarlierSearchIsDropped()
    {
        auto p = picker();
        p->start();
        QTRY_VERIFY(!p->loading());
        ApiLogger::setEnabled(true);
        const LogCapture log;
        // The match limits the delay to the "hello" search; the "sea" search does not match it and
        // is answered at once, which puts the two answers in reverse order.
        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "query=hello"}, {"delayMs", 700}});
        p->setSearchText(QStringLiteral("hello"));
        // Called directly to send the request now, without waiting for the debounce.
        p->load(); // the slow one
        p->setSearchText(QStringLiteral("sea"));
        p->load(); // the newer one answers first
        // Falls with the newer answer, although the slow request is still out.
        QTRY_VERIFY(!p->loading());
        QCOMPARE(titles(*p), QStringList({"Harbour waves"}));
        // The slow answer arrives and changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(gifAnswers(log), 2, waitLimitMs(5000));
        ApiLogger::setEnabled(false);
        QCOMPARE(titles(*p), QStringList({"Harbour waves"}));
        QVERIFY(!p->loading());
        QCOMPARE(p->error(), QString());
    }

    void aRefusedLoadKeepsTheRows()
    {
        auto p = picker();
        p->start();
        QTRY_VERIFY(!p->loading());
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/gifs"}, {"status", 500},
                {"body", QJsonObject{{"status", "error"}, {"message", "Library offline."}}}});
        p->load();
        QTRY_VERIFY(!p->loading());
        // The text shown is the message from the body of the 500 answer.
        QCOMPARE(p->error(), QStringLiteral("Library offline."));
        QCOMPARE(titles(*p), QStringList({"Waving hello", "Thumbs up"}));
        // The next load clears the error.
        p->load();
        // Checked before any answer can have come: the error goes when the load begins, not when
        // it succeeds.
        QVERIFY(p->error().isEmpty());
        QTRY_VERIFY(!p->loading());
    }

    void closingDropsTheRunningLoad()
    {
        auto p = picker();
        ApiLogger::setEnabled(true);
        const LogCapture log;
        // The delay keeps the load running while the picker is closed.
        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "/chat/gifs"}, {"delayMs", 400}});
        p->start();
        // Created after start, so the signals of the start itself are not counted.
        QSignalSpy changes(p.get(), &MediaLibraryPickerState::stateChanged);
        p->close();
        p->setSearchText(QStringLiteral("x"));
        // Typing after close must not arm the timer, or a closed picker would send another search.
        QVERIFY(!p->debouncePending());
        // The answer does reach the client; only then do zero signals and zero rows show that the
        // picker dropped it.
        QTRY_COMPARE_WITH_TIMEOUT(gifAnswers(log), 1, waitLimitMs(5000));
        ApiLogger::setEnabled(false);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(p->items()->rowCount(), 0);
    }
};

PARLOHAUS_TEST(MediaLibraryPickerStateTest)
#include "MediaLibraryPickerStateTest.moc"
