// The register image around one entry-point call: it changes only inside the
// ranges the call names, and in single-station mode the per-station image
// behind it stays as it was.
#ifndef TARVIK_FUZZ_IMAGE_CHECKS_H
#define TARVIK_FUZZ_IMAGE_CHECKS_H

#include "tarvik_records.h"

#include <QtCore/QByteArray>
#include <QtCore/QVector>

namespace fuzz
{

class ImageGuard
{
  public:
    // Takes the image as it is before the call.
    explicit ImageGuard(bool multiStation);

    // Image ranges the call may change, in the units of a request: bits for
    // bit areas, words for word areas.
    void allowWrite(int areaType, qint64 address, qint64 count);
    // The payload of a data reply to head.
    void allowStore(const Protocol &head);

    // Fails, naming the call, when the image changed outside those ranges.
    void check(const char *call) const;

  private:
    struct Span {
        qint64 lo, hi;
    };
    bool multiStation_;
    QByteArray image_;
    QByteArray hashBytes_;
    QVector<Span> allowed_;
};

} // namespace fuzz

#endif
