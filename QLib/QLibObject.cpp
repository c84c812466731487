/*
 * Default behaviour of objects placed in an image: extent equals origin, painting draws nothing,
 * and DrawToImage sizes an empty view bitmap from the virtual extent before the virtual paint.
 */
#include "QLib/QLibObject.h"

#include "QLib/QLibAssert.h"
#include "QLib/QLibImage.h"

#include <QPainter>

void TQDataObject::DrawToBitmap(QImage*, double, double) {}

void TQDataObject::GetExtent(int& w, int& h) const
{
    w = X0;
    h = Y0;
}

bool TQDataObject::Assign(const TQDataObject* src)
{
    if (!src)
        return false;
    X0 = src->X0;
    Y0 = src->Y0;
    Image = src->Image;
    return true;
}

void TQDataObject::DrawToImage(bool clearFirst)
{
    QLIB_ASSERT(Image != 0, "QLib/QImage");
    QImage* bmp = Image->Bitmap();
    // Only a bitmap with a zero side is remade; negative extents become 0, and the new bitmap
    // starts black.
    if (bmp->width() == 0 || bmp->height() == 0) {
        int w = 0, h = 0;
        GetExtent(w, h);
        *bmp = QImage(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
        bmp->fill(Qt::black);
    }
    if (clearFirst)
        Image->Clear();
    DrawToBitmap(bmp, Image->GetScaleX(), Image->GetScaleY());
    Image->Repaint();
}
