#include "art_resources.h"

#include <QPixmap>
#include <QString>
#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE names a function declared in the global namespace, so it must be used outside
// any namespace.
static void RegisterArt() { Q_INIT_RESOURCE(art); }

namespace rastrel::shell {

void InitArt() { RegisterArt(); }

QPixmap ArtPicture(const QString& fileName)
{
    InitArt();
    return QPixmap(QStringLiteral(":/art/") + fileName);
}

} // namespace rastrel::shell
