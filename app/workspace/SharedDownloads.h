#pragma once

#include "chat/model/SharedMedia.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

// The save dialog a download asks for its path: the title, the proposed file
// name (never a path), any file type. Returns the chosen local path, or an
// empty text when the member cancelled.
class SaveFileChooser
{
public:
    virtual ~SaveFileChooser() = default;
    virtual QCoro::Task<QString> chooseSavePath(QString title, QString proposedName) = 0;
};

// How long a download may take in all, and without a byte arriving.
struct DownloadLimits
{
    int totalMs = 300'000;
    int stallMs = 30'000;
};

// Saves a shared item's file where the member chooses: a plain GET of its
// address (http or https only; no API headers, no session token; the
// configured CA) streamed into the chosen file, which appears only when
// complete. Notices go to `noticeArea` (a NoticePresenter, or nothing): "Unable
// to download this item.", "Download canceled.", "Downloading <title>..."
// (with a percentage when the size is known), "Downloaded to <path>", "Unable
// to download: <reason>". Never throws.
QCoro::Task<void> downloadSharedItem(
    QPointer<QObject> noticeArea, SaveFileChooser *chooser, SharedMediaItem item, DownloadLimits limits = {});
