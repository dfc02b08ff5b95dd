/*
 * Hands back a root state that is a child of the view, after loading the QML that receives it.
 */
#include "core/AppRootView.h"

#include "core/AppRootState.h"
#include "core/NetworkImageProvider.h"

#include <QQuickView>
#include <QVariantMap>

AppRootState *showAppRoot(QQuickView *view, const std::function<void(AppRootState *)> &configure)
{
    auto *state = new AppRootState(view);
    // An empty function is skipped. The caller's changes are made before any QML exists and before
    // start().
    if (configure)
        configure(state);
    // The folders' QML modules live in the resources; one folder's views use another's.
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    NetworkImageProvider::install(view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties are applied while the root object is created, so they must be set before
    // setSource().
    view->setInitialProperties({{QStringLiteral("rootState"), QVariant::fromValue(state)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Core/AppRoot.qml")));
    state->start();
    return state;
}
