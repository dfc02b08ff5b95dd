// The program's start beside a bare Qt Quick Material sign-in form (five
// controls, the same window size, the same display), measured in the same run
// and interleaved so both see the same machine load:
//   - time to map: process start until the window is first exposed;
//   - time to first content: until the first frame that shows the form;
//   - frames drawn in the first seconds (an animation nobody sees shows here);
//   - RssAnon: private memory once started;
//   - CPU while idle with a focused field (only its cursor blinks).
// Each variant reports its start on standard error (core/StartupReport.h).
//
// Build with full optimisation (a Release tree) and run under a display:
//   PARLOHAUS_BUILD_DIR=build-release ./scripts/build -DCMAKE_BUILD_TYPE=Release
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-release/bench/startup/bench_startup [runs] [seconds]
// With PARLOHAUS_CONFIG set (the devserver's configuration) the program starts
// against that site; without, against a site that refuses connections.

#include "MainWindow.h"
#include "core/StartupReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// The bare form: what a sign-in screen needs at the least.
const QByteArray kBareForm = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Page {
    ColumnLayout {
        anchors.centerIn: parent
        width: 400
        spacing: 12
        TextField { id: user; Layout.fillWidth: true; placeholderText: "Email or Username" }
        TextField { Layout.fillWidth: true; placeholderText: "Password"; echoMode: TextInput.Password }
        CheckBox { text: "Remember me"; checked: true }
        Button { Layout.fillWidth: true; text: "Sign in"; highlighted: true }
        Button { Layout.fillWidth: true; text: "Sign up"; flat: true }
    }
    Component.onCompleted: user.forceActiveFocus()
}
)";

int runBareForm(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("BareForm.qml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(kBareForm) != kBareForm.size())
        return 1;
    file.close();
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    installStartupReport(&view, [] { return true; });
    view.resize(MainWindow::initialSize);
    view.show();
    view.requestActivate();
    return QGuiApplication::exec();
}

struct Sample
{
    double mapMs = 0;
    double contentMs = 0;
    double frames = 0;
    double rssAnonMiB = 0;
    double idleCpuMs = 0;
};

// User and system CPU of a process, in milliseconds.
std::optional<double> cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

std::optional<double> rssAnonMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

// Starts one variant, follows its report for `seconds`, then measures its
// CPU over `seconds` more of idling.
std::optional<Sample> measure(const QString &program, const QStringList &arguments, const QString &home, int seconds)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARLOHAUS_STARTUP_REPORT"), QStringLiteral("1"));
    // A fresh home each start: no stored session, window frame or caches.
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    if (!child.waitForStarted(10'000))
        return std::nullopt;

    Sample sample;
    sample.mapMs = sample.contentMs = -1;
    QByteArray pending;
    const qint64 followMs = qint64(seconds) * 1000;
    while (clock.elapsed() < followMs && child.state() == QProcess::Running) {
        child.waitForReadyRead(20);
        pending += child.readAllStandardError();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            const double now = clock.nsecsElapsed() / 1e6;
            if (line == "startup mapped" && sample.mapMs < 0)
                sample.mapMs = now;
            else if (line == "startup content" && sample.contentMs < 0)
                sample.contentMs = now;
            else if (line == "startup frame")
                sample.frames += 1;
        }
    }
    const auto before = cpuMs(child.processId());
    QThread::sleep(unsigned(seconds));
    const auto after = cpuMs(child.processId());
    const auto anon = rssAnonMiB(child.processId());
    child.kill();
    child.waitForFinished(10'000);
    if (sample.mapMs < 0 || sample.contentMs < 0 || !before || !after || !anon)
        return std::nullopt;
    sample.idleCpuMs = *after - *before;
    sample.rssAnonMiB = *anon;
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

Sample medians(const std::vector<Sample> &samples)
{
    auto of = [&samples](double Sample::*field) {
        std::vector<double> values;
        for (const Sample &s : samples)
            values.push_back(s.*field);
        return median(values);
    };
    return {of(&Sample::mapMs), of(&Sample::contentMs), of(&Sample::frames), of(&Sample::rssAnonMiB),
        of(&Sample::idleCpuMs)};
}

// A configuration for a site that refuses connections: the settings fetch
// fails at once and the sign-in screen shows.
QString refusingConfig(const QTemporaryDir &dir)
{
    const QJsonObject config{{"origin", "https://127.0.0.1:9"}, {"credential", "bench"}, {"signatureSeed", "bench"},
        {"endpoints", QJsonObject{{"appSettings", "/api-addon-parlohaus/app/settings"}}}};
    const QString path = dir.filePath(QStringLiteral("bench-config.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(config).toJson());
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare-form")
        return runBareForm(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 3);
    const int seconds = std::max(1, argc > 2 ? QByteArray(argv[2]).toInt() : 10);
    QTemporaryDir dir;
    const QString config = qEnvironmentVariableIsSet("PARLOHAUS_CONFIG") ? qEnvironmentVariable("PARLOHAUS_CONFIG")
                                                                         : refusingConfig(dir);
    const QString appBinary = QStringLiteral(PARLOHAUS_APP_BINARY);

    std::vector<Sample> bare, ours;
    for (int i = 0; i < runs; ++i) {
        const auto b = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-form")},
            dir.filePath(QStringLiteral("home")), seconds);
        const auto o
            = measure(appBinary, {QStringLiteral("--config"), config}, dir.filePath(QStringLiteral("home")), seconds);
        if (!b || !o) {
            std::fprintf(
                stderr, "a program did not report its start (is a display set? is %s built?)\n", qPrintable(appBinary));
            return 1;
        }
        bare.push_back(*b);
        ours.push_back(*o);
    }
    const Sample b = medians(bare);
    const Sample o = medians(ours);
    const auto row = [](const char *name, const Sample &s) {
        std::printf("%-22s %9.1f %11.1f %11.0f %12.1f %14.1f\n", name, s.mapMs, s.contentMs, s.frames, s.rssAnonMiB,
            s.idleCpuMs);
    };
    std::printf("runs: %d, medians; window %dx%d; frames over the first %d s, idle CPU over %d s more\n", runs,
        MainWindow::initialSize.width(), MainWindow::initialSize.height(), seconds, seconds);
    std::printf("%-22s %9s %11s %11s %12s %14s\n", "", "map ms", "content ms", "frames", "RssAnon MiB", "idle CPU ms");
    row("bare Material form", b);
    row("Kovrat Parlohaus", o);
    std::printf("%-22s %8.2fx %10.2fx %10.2fx %11.2fx %13.2fx\n", "ratio", o.mapMs / b.mapMs, o.contentMs / b.contentMs,
        o.frames / std::max(1.0, b.frames), o.rssAnonMiB / b.rssAnonMiB, o.idleCpuMs / std::max(1.0, b.idleCpuMs));
    std::printf("targets: first content <= 1.00x, RssAnon <= 1.20x, idle CPU <= 1.20x\n");
    return 0;
}
