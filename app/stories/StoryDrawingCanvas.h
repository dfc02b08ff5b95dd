#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class StoryComposerState;

// The composer's live drawing: the composer's strokes over the preview,
// painted by the one stroke painter at the item's size.
class StoryDrawingCanvas : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(StoryComposerState *composer READ composer WRITE setComposer NOTIFY composerChanged)

public:
    explicit StoryDrawingCanvas(QQuickItem *parent = nullptr);

    StoryComposerState *composer() const { return m_composer; }
    void setComposer(StoryComposerState *composer);

    void paint(QPainter *painter) override;

signals:
    void composerChanged();

private:
    QPointer<StoryComposerState> m_composer;
    QMetaObject::Connection m_strokes;
};
