#include "view/EditStep.h"

#include "engine/core/Raster.h"

qint64 CEditStep::PictureBytes(const CBitmap& bitmap)
{
    return bitmap.IsNull() ? 0 : qint64(bitmap.Width()) * bitmap.Height() * qint64(sizeof(QRgb));
}
