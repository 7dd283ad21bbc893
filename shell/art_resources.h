// The artwork is compiled into the static shell library, so its resources must be registered once
// before the first picture is loaded from ":/art".
#pragma once

class QPixmap;
class QString;

namespace rastrel::shell {

// Registers the ":/art" resources; calling it again does nothing more.
void InitArt();

// The picture `fileName` of the artwork (e.g. "open.png"), the resources registered first.
QPixmap ArtPicture(const QString& fileName);

} // namespace rastrel::shell
