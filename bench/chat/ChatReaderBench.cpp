// Reads message pages of 100, 1,000 and 10,000 realistic mixed messages
// (every content kind of the devserver fixtures, cycled, with fresh ids) and
// reports, beside the bare JSON parse of the same bytes, what the readers
// add: the time per message and the readers' share of the parse. Each round
// times the parse and the parse with the readers back to back, so both see
// the same machine, the one or the other first in turn; the medians are
// reported. Times are the thread's CPU time: on a shared machine the time the
// thread waits for a core is no one's cost, and would fall on either side at
// random.
//
// Target: the readers add at most the parse's own time (1.00x) at each size.
#include "chat/model/ChatPages.h"
#include "core/ApiConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kTarget = 1.0;
const QString kOrigin = QStringLiteral("https://site.test");

QList<QJsonObject> messageKinds()
{
    QFile file(QStringLiteral(PARLOHAUS_SOURCE_DIR "/devserver/fixtures/chat-messages.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    const QByteArray raw = file.readAll().replace("{origin}", kOrigin.toUtf8());
    QList<QJsonObject> kinds;
    const QJsonObject pages = QJsonDocument::fromJson(raw).object();
    for (const QString &conversation : pages.keys()) {
        for (const QJsonValue &m : pages.value(conversation).toObject().value("messages").toArray())
            kinds.append(m.toObject());
    }
    return kinds;
}

QByteArray buildPage(const QList<QJsonObject> &kinds, int count)
{
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        QJsonObject m = kinds.at(i % kinds.size());
        m.insert("message_id", QString::number(500000 + i));
        m.insert("conversation_id", "77");
        messages.append(m);
    }
    const QJsonObject answer{{"status", "success"}, {"message", ""},
        {"data",
            QJsonObject{{"messages", messages}, {"next_offset", count}, {"has_more", true}, {"user_is_online", true},
                {"user_last_seen", ""}, {"user_last_seen_ago", "just now"}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The calling thread's CPU time since start().
class CpuTimer
{
public:
    void start() { m_start = now(); }
    qint64 nsecsElapsed() const { return now() - m_start; }

private:
    static qint64 now()
    {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }
    qint64 m_start = 0;
};

double median(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}

struct Figures
{
    double parseNs = 0;
    double totalNs = 0;
};

Figures measure(const QByteArray &bytes, int count, int rounds)
{
    volatile qsizetype sink = 0;
    // What each step made lives on until its time is taken: freeing it is
    // the cost of whoever lets go of it later, not of the parse or the read.
    QJsonDocument parsed;
    MessagePage page;
    const auto parse = [&] {
        parsed = QJsonDocument::fromJson(bytes);
        sink = sink + parsed.object().size();
    };
    const auto parseAndRead = [&] {
        parsed = QJsonDocument::fromJson(bytes);
        page = MessagePage::fromAnswer(parsed.object());
        if (page.messages().size() != count)
            qFatal("read %lld messages", qlonglong(page.messages().size()));
        sink = sink + page.messages().size();
    };
    const auto release = [&] {
        parsed = QJsonDocument();
        page = MessagePage();
    };
    for (int i = 0; i < 3; ++i) { // warm-up
        parse();
        release();
        parseAndRead();
        release();
    }
    std::vector<qint64> parseTimes;
    std::vector<qint64> totalTimes;
    CpuTimer timer;
    const auto time = [&timer, &release](const auto &step, std::vector<qint64> &times) {
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed());
        release();
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            time(parse, parseTimes);
            time(parseAndRead, totalTimes);
        } else {
            time(parseAndRead, totalTimes);
            time(parse, parseTimes);
        }
    }
    return {median(parseTimes), median(totalTimes)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(
        QJsonObject{{"origin", kOrigin}, {"credential", "c"}, {"signatureSeed", "s"}, {"endpoints", QJsonObject()}},
        QStringLiteral("bench")));
    const QList<QJsonObject> kinds = messageKinds();

    std::printf("chat message pages (%s build), %lld message kinds cycled, medians of interleaved rounds (CPU time)\n",
        PARLOHAUS_BUILD_TYPE, qlonglong(kinds.size()));
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average: %s\n", loadAverage.readLine().split(' ').mid(0, 3).join(' ').constData());
    std::printf(
        "%8s %10s %14s %14s %10s  %s\n", "messages", "KB", "parse us/msg", "readers us/msg", "readers", "target");
    // Sizes may be named on the command line; by default the three.
    QList<int> counts{100, 1000, 10000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.append(QByteArray(argv[i]).toInt());
    }
    bool met = true;
    for (const int count : std::as_const(counts)) {
        const QByteArray bytes = buildPage(kinds, count);
        const int rounds = std::max(31, 300'000 / count);
        const Figures f = measure(bytes, count, rounds);
        const double readersNs = f.totalNs - f.parseNs;
        const double share = readersNs / f.parseNs;
        met = met && share <= kTarget;
        std::printf("%8d %10.1f %14.3f %14.3f %9.2fx  at most %.2fx: %s\n", count, bytes.size() / 1e3,
            f.parseNs / 1e3 / count, readersNs / 1e3 / count, share, kTarget, share <= kTarget ? "met" : "NOT met");
    }
    return met ? 0 : 3;
}
