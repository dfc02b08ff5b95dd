// Reads a page of 1,000 realistic mixed messages (every content kind of the
// devserver fixtures, cycled, with fresh ids) and reports the time per
// message and the throughput of the bare JSON parse and of parse + readers,
// measured in the same run over the same bytes.
#include "chat/model/ChatPages.h"
#include "core/ApiConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 1000;
constexpr int kRounds = 60;
const QString kOrigin = QStringLiteral("https://site.test");

QByteArray buildPage()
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
    QJsonArray messages;
    for (int i = 0; i < kMessages; ++i) {
        QJsonObject m = kinds.at(i % kinds.size());
        m.insert("message_id", QString::number(500000 + i));
        m.insert("conversation_id", "77");
        messages.append(m);
    }
    const QJsonObject answer{{"status", "success"}, {"message", ""},
        {"data",
            QJsonObject{{"messages", messages}, {"next_offset", kMessages}, {"has_more", true},
                {"user_is_online", true}, {"user_last_seen", ""}, {"user_last_seen_ago", "just now"}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

template<typename F>
double medianNs(F &&work)
{
    std::vector<qint64> times;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(
        QJsonObject{{"origin", kOrigin}, {"credential", "c"}, {"signatureSeed", "s"}, {"endpoints", QJsonObject()}},
        QStringLiteral("bench")));
    const QByteArray bytes = buildPage();
    volatile qsizetype sink = 0;

    auto parse = [&] { sink = sink + QJsonDocument::fromJson(bytes).object().size(); };
    auto parseAndRead = [&] {
        const MessagePage page = MessagePage::fromAnswer(QJsonDocument::fromJson(bytes).object());
        if (page.messages().size() != kMessages)
            qFatal("read %lld messages", qlonglong(page.messages().size()));
        sink = sink + page.messages().size();
    };
    for (int i = 0; i < 5; ++i) { // warm-up
        parse();
        parseAndRead();
    }
    const double parseNs = medianNs(parse);
    const double totalNs = medianNs(parseAndRead);
    const double readersNs = totalNs - parseNs;
    const double mb = double(bytes.size()) / 1e6;

    std::printf(
        "chat message page: %d messages, %.1f KB, median of %d rounds\n", kMessages, bytes.size() / 1e3, kRounds);
    std::printf(
        "  JSON parse only      %8.3f us/message  %8.1f MB/s\n", parseNs / 1e3 / kMessages, mb / (parseNs / 1e9));
    std::printf(
        "  parse + readers      %8.3f us/message  %8.1f MB/s\n", totalNs / 1e3 / kMessages, mb / (totalNs / 1e9));
    std::printf("  readers alone        %8.3f us/message\n", readersNs / 1e3 / kMessages);
    std::printf("  readers / parse      %8.2fx  (goal: at most 1.00x)\n", readersNs / parseNs);
    return 0;
}
