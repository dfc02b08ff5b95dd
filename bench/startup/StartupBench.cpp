// Measures how long the program takes from process start to the first frame
// of the sign-in screen, and its resident memory there, next to an empty QML
// window measured the same way in the same run.
//
// Usage (under Xvfb): bench_startup [runs]
// The parent starts each variant as a fresh process `runs` times; a child
// reports "ready <rss-kB>" on its first frame of interest and exits.

#include "core/ApiConfig.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void report()
{
    std::printf("ready %ld\n", residentKb());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

int runEmpty(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Empty.qml"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("import QtQuick\nimport QtQuick.Controls\nPage { width: 1280; height: 800 }\n");
    file.close();
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(path));
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, report, Qt::QueuedConnection);
    view.resize(1280, 800);
    view.show();
    return QGuiApplication::exec();
}

int runApp(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kovrat Parlohaus Bench"));
    const QString config = qEnvironmentVariable("PARLOHAUS_CONFIG");
    if (!config.isEmpty()) {
        const ApiRuntimeConfig loaded = ApiRuntimeConfig::loadFromFile(config);
        loaded.trustExtraCa();
        ApiRuntimeConfig::install(loaded);
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("prefs.conf"));
    QQuickView view;
    view.resize(1280, 800);
    AppRootState *state = showAppRoot(&view, [store](AppRootState *root) {
        root->setStoreOpener([store] { return std::make_unique<QSettings>(store, QSettings::IniFormat); });
    });
    bool reported = false;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [state, &reported] {
            if (!reported && state->screen() == AppRootState::Screen::SignIn) {
                reported = true;
                report();
            }
        },
        Qt::QueuedConnection);
    // A frame after the screen changed, also when nothing else animates.
    QObject::connect(state, &AppRootState::rebuilt, &view, &QQuickWindow::update);
    view.show();
    return QGuiApplication::exec();
}

struct Sample
{
    double ms = 0;
    long rssKb = 0;
};

std::optional<Sample> measure(const QString &mode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    QByteArray out;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable()) {
        child.waitForReadyRead(100);
        out += child.readAll();
        if (out.startsWith("ready ") || out.contains("\nready "))
            break;
        if (clock.elapsed() > 60000)
            break;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    child.waitForFinished(10000);
    // Other output (log switch records) may come first.
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("ready "))
            return Sample{ms, line.mid(6).trimmed().toLong()};
    }
    return std::nullopt;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--empty")
        return runEmpty(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--app")
        return runApp(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 5);
    std::vector<double> emptyMs, appMs, emptyKb, appKb;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so both see the same machine load.
        const auto empty = measure(QStringLiteral("--empty"));
        const auto root = measure(QStringLiteral("--app"));
        if (!empty || !root) {
            std::fprintf(stderr, "a child did not report its first frame (is a display set?)\n");
            return 1;
        }
        emptyMs.push_back(empty->ms);
        emptyKb.push_back(double(empty->rssKb));
        appMs.push_back(root->ms);
        appKb.push_back(double(root->rssKb));
    }
    const double eMs = median(emptyMs), aMs = median(appMs), eKb = median(emptyKb), aKb = median(appKb);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("empty QML window : first frame %8.1f ms, resident %8.1f MiB\n", eMs, eKb / 1024);
    std::printf("sign-in screen   : first frame %8.1f ms, resident %8.1f MiB\n", aMs, aKb / 1024);
    std::printf("ratio            : time %.2fx, memory %.2fx\n", aMs / eMs, aKb / eKb);
    return 0;
}
