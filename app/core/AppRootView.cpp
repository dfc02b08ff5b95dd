#include "core/AppRootView.h"

#include "core/AppRootState.h"
#include "core/NetworkImageProvider.h"

#include <QQuickView>
#include <QVariantMap>

AppRootState *showAppRoot(QQuickView *view, const std::function<void(AppRootState *)> &configure)
{
    auto *state = new AppRootState(view);
    if (configure)
        configure(state);
    NetworkImageProvider::install(view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QStringLiteral("rootState"), QVariant::fromValue(state)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Core/AppRoot.qml")));
    state->start();
    return state;
}
