// Packing values into storage a raw pointer names: an array of the
// instance's register image, bounded by the rest of that array
// (image/image_areas.h), or the caller's own storage, bounded only by the
// sign of the positions. The packing itself is image/packing.h. Values set
// through these are the host's, as any other host write into the image
// (image/quality.h). The caller holds imageMutex when area lies in the image.
#ifndef TARVIK_IMAGE_POINTER_PACKING_H
#define TARVIK_IMAGE_POINTER_PACKING_H

#include <QtCore/QByteArray>

struct RegisterImage;

// Bit start + i becomes 1 when values[i] is exactly 1, else 0, for i below
// count and the size of values.
void setImageBits(RegisterImage &d, int start, quint8 *area, const QByteArray &values, int count);
// Word start + i becomes values[2i] + 256 x values[2i + 1] where both exist.
void setImageWords(RegisterImage &d, int start, quint16 *area, const QByteArray &values, int count);
// count bits from bit start into out, a byte (0 or 1) a bit.
void getImageBits(RegisterImage &d, QByteArray &out, const quint8 *area, int start, int count);
// count words from word start into out, two bytes a word, low byte first.
void getImageWords(RegisterImage &d, QByteArray &out, const quint16 *area, int start, int count);

#endif
