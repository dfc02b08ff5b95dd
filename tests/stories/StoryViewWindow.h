#pragma once

// A real window (Xvfb, OpenGL) of 360 x 640 for one story view against the
// devserver, with a sound server of the tests' own: what the story view
// tests share.
#include "i18n/AppTranslations.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"
#include "support/ViewHarness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <functional>
#include <memory>

class StoryViewWindow
{
public:
    std::unique_ptr<QQuickView> view;

    // Before each test: what the machine lacks for a view test (for QSKIP),
    // else an empty text, with English, the devserver reset and the sound
    // server started (once; soundStarted() tells whether it runs).
    QString prepare()
    {
        if (QString missing = viewTestMissing(); !missing.isEmpty())
            return missing;
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        if (!m_soundStarted)
            m_soundStarted = m_sound.start();
        DevServer::control(QStringLiteral("reset"));
        return QString();
    }
    bool soundStarted() const { return m_soundStarted; }
    const QString &soundMissing() const { return m_sound.skipReason(); }

    // Shows the root item of `qml` (which may use QtQuick and
    // Parlohaus.Stories); `setUp` gives it its inputs before it shows.
    bool show(const QByteArray &qml, const std::function<void(QQuickItem *)> &setUp = {})
    {
        open();
        QQmlComponent component(view->engine());
        component.setData("import QtQuick\nimport Parlohaus.Stories\n" + qml, QUrl());
        QObject *made = component.create();
        if (!made) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        view->setContent(QUrl(), &component, made);
        view->resize(360, 640);
        if (setUp)
            setUp(root());
        return expose();
    }
    // Shows the view at `source`, made with these properties.
    bool show(const QUrl &source, const QVariantMap &properties)
    {
        open();
        view->setInitialProperties(properties);
        view->setSource(source);
        if (!root()) {
            for (const QQmlError &error : view->errors())
                qWarning().noquote() << error.toString();
            return false;
        }
        view->resize(360, 640);
        return expose();
    }
    void close() { view.reset(); }

    QQuickItem *root() const { return view ? view->rootObject() : nullptr; }
    QQuickItem *item(const QString &name) const { return findItem(root(), name); }
    void key(Qt::Key k) { QTest::keyClick(view.get(), k); }
    // Clicks the centre of a named item where it is drawn (through its transform).
    bool click(const QString &name)
    {
        QQuickItem *target = item(name);
        if (!target)
            return false;
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        return true;
    }

    // The window as it is now, under PARLOHAUS_SCREENSHOT_DIR: story media
    // keep playing, so this takes the frame at once.
    bool saveShot(const QString &name) { return saveForReview(view->grabWindow(), name); }

private:
    void open()
    {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
    }
    bool expose()
    {
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    PrivateSoundServer m_sound;
    bool m_soundStarted = false;
};
