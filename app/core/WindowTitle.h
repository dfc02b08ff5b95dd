#pragma once

#include <QString>

#include <QCoroTask>

// Sets the native window title through the host's window channel. The title
// is trimmed; an empty one sends nothing. A host without the channel and an
// error reply are ignored.
QCoro::Task<void> setWindowTitle(QString title);
