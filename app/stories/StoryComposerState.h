#pragma once

#include "chat/model/AppCapabilities.h"
#include "stories/PublishProgress.h"
#include "stories/StoryLayerListModel.h"
#include "stories/StoryStrokes.h"
#include "stories/StoryTextPrompt.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class ChatApiClient;
class HomeShellDialogs;

// One entry of an option group of the server's "story_options".
struct StoryOption
{
    QString id;
    QString label;
    bool operator==(const StoryOption &) const = default;
};

// The layered story composer's state: the frame being built (a text frame on
// a gradient, or an uploaded photo or video under a filter), its layers, the
// background track and the freehand drawing, the preview document the view
// shows, and the publish step. What it offers comes from the server's
// capabilities; it has no built-in option lists.
//
// Text prompts, the sticker and music libraries and the file pick go through
// interfaces (the window's, or scripted ones in tests). After every wait the
// state checks that it still exists before it changes anything. While an
// upload or a publish runs (`publishing`) nothing changes the frame.
class StoryComposerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the messenger window for the composer.")

    Q_PROPERTY(StoryLayerListModel *layers READ layers CONSTANT)
    Q_PROPERTY(StoryTextPrompt *prompt READ prompt CONSTANT)
    // What the server offers (fixed for the dialog's life).
    Q_PROPERTY(bool textModeOffered READ textModeOffered CONSTANT)
    Q_PROPERTY(bool videoModeOffered READ videoModeOffered CONSTANT)
    Q_PROPERTY(bool musicOffered READ musicOffered CONSTANT)
    // The layer kinds offered as chips: maps with "id" and "label".
    Q_PROPERTY(QVariantList layerKinds READ layerKinds CONSTANT)
    // The colours a text layer offers.
    Q_PROPERTY(QStringList swatches READ swatchList CONSTANT)

    // The frame.
    Q_PROPERTY(QString type READ type NOTIFY frameChanged)
    Q_PROPERTY(bool textMode READ textMode NOTIFY frameChanged)
    Q_PROPERTY(QString source READ source NOTIFY frameChanged)
    Q_PROPERTY(QString background READ background WRITE setBackground NOTIFY frameChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY frameChanged)
    Q_PROPERTY(QString privacy READ privacy WRITE setPrivacy NOTIFY frameChanged)
    // What the preview draws, rebuilt on every change.
    Q_PROPERTY(QVariantMap previewDocument READ previewDocument NOTIFY documentChanged)
    // Changes only when another track is chosen or the track is removed.
    Q_PROPERTY(int musicRevision READ musicRevision NOTIFY musicChanged)
    Q_PROPERTY(bool hasMusic READ hasMusic NOTIFY musicChanged)
    Q_PROPERTY(QString musicTitle READ musicTitle NOTIFY musicChanged)
    Q_PROPERTY(QString musicArtist READ musicArtist NOTIFY musicChanged)

    // The selected layer (-1 for none) and what its editor shows: "type",
    // "text", "font" (else "modern"), "color", "align", "hasBackground",
    // "style" (else "pill"), "scale" (within 0.2..3) and "rotation"
    // (within -180..180); empty without a selection.
    Q_PROPERTY(int selectedLayer READ selectedLayer NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap editor READ editor NOTIFY selectionChanged)

    // The drawing.
    Q_PROPERTY(bool drawingMode READ drawingMode WRITE setDrawingMode NOTIFY drawingModeChanged)
    Q_PROPERTY(int strokeCount READ strokeCount NOTIFY strokesChanged)
    // The preview canvas's logical size, which the view keeps up to date:
    // pointer positions and drag deltas are divided by it, and the published
    // drawing is twice its size.
    Q_PROPERTY(QSizeF canvasSize READ canvasSize WRITE setCanvasSize NOTIFY canvasSizeChanged)

    // Busy and failures.
    Q_PROPERTY(bool publishing READ publishing NOTIFY publishingChanged)
    // An upload's share sent (0 to 1); indeterminate while the publish
    // request runs.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY progressChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)

public:
    static constexpr int maxLayers = 30;
    static constexpr int maxTextLength = StoryTextPrompt::maxTextLength;
    static constexpr double edgeMargin = 0.05;
    static constexpr double minScale = 0.2;
    static constexpr double maxScale = 3.0;
    // What an arrow key moves the selected layer by, as a share of the canvas.
    static constexpr double nudgeStep = 0.01;
    static inline const QString publishPath = QStringLiteral("/stories/native/publish");
    static inline const QString stickersPath = QStringLiteral("/stories/native/stickers");
    static inline const QString musicPath = QStringLiteral("/stories/native/music");
    static inline const QString noUploadText = QStringLiteral("The uploaded story media was not returned.");
    static inline const QString noSessionText = QStringLiteral("Missing session token. Please sign in again.");
    // The swatches of a text layer's colour.
    static const QStringList swatches;

    // The API client and the pickers are not owned; the pickers must outlive
    // the state.
    StoryComposerState(ChatApiClient *api, QString token, AppCapabilities capabilities, HomeShellDialogs *pickers,
        QObject *parent = nullptr);
    ~StoryComposerState() override;

    // The object entries of "story_options"[group]; empty when either is
    // missing or of another kind.
    static QList<StoryOption> storyOptions(const AppCapabilities &capabilities, const QString &group);

    StoryLayerListModel *layers() const { return m_layers; }
    StoryTextPrompt *prompt() const { return m_viewPrompt; }
    // Tests script the prompts; nullptr goes back to the view's prompt.
    void setPrompter(StoryTextPrompter *prompter) { m_prompter = prompter; }

    bool textModeOffered() const;
    bool videoModeOffered() const;
    bool musicOffered() const;
    QVariantList layerKinds() const;
    QStringList swatchList() const { return swatches; }

    const QString &type() const { return m_type; }
    bool textMode() const { return m_type == QLatin1String("text"); }
    const QString &source() const { return m_source; }
    const QString &background() const { return m_background; }
    void setBackground(const QString &background);
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &filter);
    const QString &privacy() const { return m_privacy; }
    void setPrivacy(const QString &privacy);
    QVariantMap previewDocument() const;
    int musicRevision() const { return m_musicRevision; }
    const std::optional<QJsonObject> &music() const { return m_music; }
    bool hasMusic() const { return m_music.has_value(); }
    QString musicTitle() const;
    QString musicArtist() const;
    int selectedLayer() const { return m_layers->selected(); }
    QVariantMap editor() const;
    bool drawingMode() const { return m_drawingMode; }
    void setDrawingMode(bool on);
    const QList<StoryStroke> &strokes() const { return m_strokes; }
    int strokeCount() const { return int(m_strokes.size()); }
    QSizeF canvasSize() const { return m_canvasSize; }
    void setCanvasSize(QSizeF size);
    bool publishing() const { return m_publishing; }
    double progress() const { return m_progress.value; }
    bool progressIndeterminate() const { return m_progress.indeterminate; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    // The drawing file of the publish under way ("" when none).
    const QString &drawingFile() const { return m_drawingFile; }

    // The dropdowns: a group's options as maps with "id" and "label", and the
    // row of a value among them (-1 when it is not one).
    Q_INVOKABLE QVariantList options(const QString &group) const;
    Q_INVOKABLE int optionIndex(const QString &group, const QString &value) const;

    // ---- the layers ----------------------------------------------------------------
    // Appends {"x": 0.5, "y": 0.5, "scale": 1, "rotation": 0} overwritten by
    // the object's keys and selects it; false (nothing said) at 30 layers.
    bool addLayer(const QJsonObject &layer);
    // A sticker from the library, a poll through three prompts, or one
    // prompt for any other kind (a link must be http or https with a host).
    QCoro::Task<void> addLayerOfType(QString kind);
    Q_INVOKABLE void selectLayer(int index);
    // Selects the layer and moves its centre by the drag (canvas pixels),
    // kept 5 % inside each edge.
    Q_INVOKABLE void moveLayer(int index, double dx, double dy);
    // Arrow keys: the selected layer by 1 % of the canvas per step.
    Q_INVOKABLE void nudgeSelected(int stepsX, int stepsY);
    // Where a layer's move handle (`side` square) goes so it leaves the
    // layer's drawn box free: centred above the box, below it when the
    // canvas has no room above, and inside the box's top corner only when
    // the box leaves no room either way; always inside the canvas. A layer
    // that draws nothing (empty box) gets the handle centred on its point.
    Q_INVOKABLE static QRectF handleRect(QRectF layerBox, QPointF layerPoint, QSizeF canvas, double side);
    Q_INVOKABLE void removeSelectedLayer();
    // The selected layer's editor writes one key: "text" (cut to 500
    // characters), "font", "color", "align" ("start", "center", "end"),
    // "background" (a switch: "#000000" or ""), "style", "scale" (kept within
    // 0.2..3) or "rotation" (kept within -180..180).
    Q_INVOKABLE void setSelectedValue(const QString &key, const QVariant &value);

    // ---- music and media -------------------------------------------------------------
    QCoro::Task<void> pickMusic();
    Q_INVOKABLE void removeMusic();
    // Picks one image ("photo") or video ("video") and uploads it; on success
    // it becomes the frame's media and the drawing is cleared; a failure
    // keeps the previous media.
    QCoro::Task<void> pickMedia(QString kind);
    // The Text mode button: the type becomes "text", the media stays.
    Q_INVOKABLE void chooseTextMode();

    // ---- the drawing (canvas pixels) --------------------------------------------------
    Q_INVOKABLE void startStroke(double x, double y);
    Q_INVOKABLE void extendStroke(double x, double y);
    Q_INVOKABLE void undoStroke();

    // ---- publishing -------------------------------------------------------------------
    // Checks, uploads the drawing, publishes; success finishes with true.
    QCoro::Task<void> publishStory();
    // The frame has something to publish.
    bool hasContent() const;
    // The "story" object of the publish body, with the drawing when given.
    QJsonObject storyBody(const QString &drawing) const;

    // The view's entry points to the steps above (started, not awaited).
    Q_INVOKABLE void offerLayer(const QString &kind);
    Q_INVOKABLE void chooseMusic();
    Q_INVOKABLE void chooseMedia(const QString &kind);
    Q_INVOKABLE void publish();
    // The close button: finishes with false, unless something runs.
    Q_INVOKABLE void close();

    // Where drawings are written (made owner-only on first use).
    static QString drawingFolder();

signals:
    void frameChanged();
    void documentChanged();
    void musicChanged();
    void selectionChanged();
    void drawingModeChanged();
    void strokesChanged();
    void canvasSizeChanged();
    void publishingChanged();
    void progressChanged();
    void errorChanged();
    // The dialog closes with this result.
    void finished(bool published);

private:
    void setError(std::optional<QString> error);
    void setPublishing(bool publishing);
    void setProgress(double share, bool indeterminate);
    void changeLayer(int row, const QJsonObject &layer);
    void clearStrokes();
    QCoro::Task<std::optional<QString>> ask(const QString &titleKey, const QString &initial);
    // Writes the drawing as a new PNG file in the private folder; its path.
    static QString writeDrawing(const QImage &image);

    QPointer<ChatApiClient> m_api;
    QString m_token;
    AppCapabilities m_capabilities;
    HomeShellDialogs *m_pickers;
    StoryLayerListModel *m_layers;
    StoryTextPrompt *m_viewPrompt;
    StoryTextPrompter *m_prompter = nullptr;

    QString m_type;
    QString m_source;
    QString m_background = QStringLiteral("aurora");
    QString m_filter;
    QString m_privacy = QStringLiteral("public");
    std::optional<QJsonObject> m_music;
    int m_musicRevision = 0;
    bool m_drawingMode = false;
    QList<StoryStroke> m_strokes;
    QSizeF m_canvasSize;
    bool m_publishing = false;
    PublishProgress m_progress;
    std::optional<QString> m_error;
    QString m_drawingFile;
};
