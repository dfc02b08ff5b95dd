#pragma once

#include <QString>

// The folders the app writes its own files in (voice notes, media for the
// players, story drawings): one per purpose under the temporary location,
// owner-only (0700). A folder that is not ours (a planted link, another
// user's folder) is refused. Throws AppException "The <what> folder ...".
namespace PrivateFolder {

// "<temporary location>/<prefix>-<uid>", made and checked.
QString ensure(const QString &prefix, const QString &what);

// The temporary location the folders go under; tests point it elsewhere.
QString baseDirectory();
void setBaseDirectoryForTesting(const QString &path);

} // namespace PrivateFolder
