#pragma once

#include <QString>

#include <QCoroTask>

// Runs a coroutine that nobody awaits. An exception that escapes it is
// caught and logged with the label, never lost silently.
void startDetached(QCoro::Task<void> task, const QString &label);
