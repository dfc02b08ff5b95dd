/*
 * Loads one QML page with avatars, toolbar buttons and emoji texts, and checks it first through
 * item properties and then through the pixels of a single screenshot. PictureServer supplies the
 * network picture from the test's own thread, so it answers only while a wait runs the event loop.
 * Its address goes to the page as an initial property. The screenshot has to come after the wait
 * for the picture, because the pixel checks read that one image.
 */
#include "support/TestSupport.h"
#include "support/ViewHarness.h"

#include <QBuffer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// Serves one PNG over plain HTTP on the loopback address.
class PictureServer : public QObject
{
public:
    // Encodes the picture once and sends the same bytes to every connection, whatever path was
    // asked for. No port is given, so the system picks a free one, and url() is usable only after
    // listen().
    explicit PictureServer(QColor color)
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(color);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be pending when the signal arrives, so the queue is emptied.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    // Closes only after the buffered bytes are written, so the picture is not cut
                    // short.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/picture.png").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_png;
};

} // namespace

class SharedViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends standard paths such as the cache to test locations, away from the user's own
        // files.
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

    void sharedViews()
    {
        // Declared before the view and therefore destroyed after it, so the server outlives the
        // page that loads from it.
        PictureServer server(QColor(0x25, 0x63, 0xEB));
        // If the variable is unset, the path starts at /tests and the check below stops with a
        // readable message.
        const QString path
            = qEnvironmentVariable("PARLOHAUS_SOURCE_DIR") + QStringLiteral("/tests/ui/SharedViewsHarness.qml");
        QVERIFY2(QFile::exists(path), "PARLOHAUS_SOURCE_DIR must name the source tree");

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Initial properties are applied when the root object is created, so they must be set
        // before setSource().
        view.setInitialProperties({{QStringLiteral("pictureUrl"), server.url()}});
        view.setSource(QUrl::fromLocalFile(path));
        QVERIFY2(view.status() == QQuickView::Ready,
            qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();
        // Searches inside the named avatar first, because the avatars share the objectName
        // "avatarInitials" for their text item.
        const auto text = [root](const QString &avatar) {
            return findItem(findItem(root, avatar), QStringLiteral("avatarInitials"))->property("text").toString();
        };

        QCOMPARE(text(QStringLiteral("avatarPlain")), QStringLiteral("AB"));
        QVERIFY(findItem(findItem(root, QStringLiteral("avatarPlain")), QStringLiteral("presenceDot"))->isVisible());
        QCOMPARE(text(QStringLiteral("avatarGroup")), QStringLiteral("G"));
        // Blank picture URL: no picture, the colour fill shows.
        QCOMPARE(text(QStringLiteral("avatarBlank")), QStringLiteral("?"));
        QCOMPARE(colorOf(findItem(findItem(root, QStringLiteral("avatarBlank")), QStringLiteral("avatarCircle"))),
            QColor(0x63, 0x66, 0xF1));

        // A picture that fails: the initials on the colour fill.
        QQuickItem *broken = findItem(root, QStringLiteral("avatarBroken"));
        // Loading fails asynchronously, so the status is waited for before the initials and the
        // fill are checked.
        QTRY_COMPARE_WITH_TIMEOUT(
            findItem(broken, QStringLiteral("avatarPicture"))->property("status").toInt(), 3, waitLimitMs(10000));
        QVERIFY(findItem(broken, QStringLiteral("avatarInitials"))->isVisible());
        QCOMPARE(colorOf(findItem(broken, QStringLiteral("avatarCircle"))), QColor(0x22, 0xC5, 0x5E));
        // Only http and https pictures load.
        QQuickItem *fileUrl = findItem(root, QStringLiteral("avatarFileUrl"));
        // The file URL is dropped before it reaches the picture, whose source stays empty.
        QCOMPARE(findItem(fileUrl, QStringLiteral("avatarPicture"))->property("source").toUrl(), QUrl());

        // A picture from the network covers the circle.
        QQuickItem *pictured = findItem(root, QStringLiteral("avatarWithPicture"));
        QTRY_VERIFY_WITH_TIMEOUT(pictured->property("pictureShown").toBool(), waitLimitMs(10000));

        // Toolbar buttons: no action means disabled, whether active or not.
        QVERIFY(findItem(root, QStringLiteral("toolActive"))->isEnabled());
        QVERIFY(!findItem(root, QStringLiteral("toolDisabled"))->isEnabled());

        const QImage shot = saveScreenshot(&view, QStringLiteral("shared-views"));
        const QRect pictureRect = windowRect(pictured);
        // The picture is one flat colour, so scaling leaves its centre exactly as served.
        QCOMPARE(shot.pixelColor(pictureRect.center()), QColor(0x25, 0x63, 0xEB));
        // Outside the circle (the top-left corner) the page shows through.
        QCOMPARE(shot.pixelColor(pictureRect.topLeft() + QPoint(1, 1)), QColor(0xF5, 0xF5, 0xF5));
        // Emoji are drawn in colour, the rest of the text stays text.
        QQuickItem *emoji = findItem(root, QStringLiteral("emojiText"));
        // The angle brackets must be escaped, or rich text would take the word between them for a
        // tag.
        QVERIFY(emoji->property("text").toString().contains(QStringLiteral("&lt;friend&gt;")));
        // Black or grey glyphs add hardly any saturated pixels, so passing the threshold takes an
        // emoji drawn in colour.
        QVERIFY(saturatedPixels(shot, windowRect(emoji)) > 200);
        // Without the flag too: the face and the hand are colour glyphs.
        QVERIFY(saturatedPixels(shot, windowRect(findItem(root, QStringLiteral("emojiOnly")))) > 300);
    }
};

PARLOHAUS_TEST(SharedViewsTest)

#include "SharedViewsTest.moc"
