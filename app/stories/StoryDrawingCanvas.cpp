/*
 * Paints the current composer's strokes at the item's size and schedules a repaint whenever that
 * composer reports a change.
 */
#include "stories/StoryDrawingCanvas.h"

#include "stories/StoryComposerState.h"

#include <QPainter>

StoryDrawingCanvas::StoryDrawingCanvas(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void StoryDrawingCanvas::setComposer(StoryComposerState *composer)
{
    if (composer == m_composer)
        return;
    // Otherwise the former composer would go on triggering repaints.
    disconnect(m_strokes);
    m_composer = composer;
    if (composer)
        m_strokes = connect(composer, &StoryComposerState::strokesChanged, this, [this] { update(); });
    update();
    emit composerChanged();
}

void StoryDrawingCanvas::paint(QPainter *painter)
{
    // The guarded pointer is null once the composer is destroyed.
    if (m_composer)
        StoryStrokes::paint(*painter, size(), m_composer->strokes());
}
