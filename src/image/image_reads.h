// The screens' reads of the register image (GetRegisterData and the
// quality reads, core/access/host_access.cpp).
#ifndef TARVIK_IMAGE_IMAGE_READS_H
#define TARVIK_IMAGE_IMAGE_READS_H

#include <QtCore/QByteArray>

struct RegisterImage;

// Whether a read of the per-station image makes the cells missing for the
// range, as the run lookup of a read does (mayCreate), or leaves them
// missing (onlyExisting).
enum class ImageCells { mayCreate, onlyExisting };

// Reads count values of the image into out, in place, as GetRegisterData
// gives them; the caller holds imageMutex. In multi-station operation the
// station's cells are read.
void readImage(RegisterImage &d, QByteArray &out, bool multi, int station, int areaType,
               int address, int count, ImageCells cells);

#endif
