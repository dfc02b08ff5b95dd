#pragma once

#include <QColor>
#include <QString>

// The avatar colour of a name: one of seven, picked by the sum of the name's
// UTF-16 code units (the name as given, untrimmed); the first colour for a
// name that is blank.
QColor avatarColorFor(const QString &name);
