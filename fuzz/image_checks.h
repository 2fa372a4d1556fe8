// The register image around one entry-point call: it changes only inside the
// ranges the call names, and in single-station mode the per-station image
// behind it stays as it was. The image before the call is the checks' copy
// of it as the last checked call left it, so a call costs one comparison of
// the image and, when it changed, one copy.
#ifndef TARVIK_FUZZ_IMAGE_CHECKS_H
#define TARVIK_FUZZ_IMAGE_CHECKS_H

#include "core/instance/tarvik.h"

#include <QtCore/QVarLengthArray>

namespace fuzz
{

class ImageGuard
{
  public:
    explicit ImageGuard(bool multiStation);

    // The driver was reset: its image is all zero.
    static void forgetImage();

    // Image ranges the call may change, in the units of a request: bits for
    // bit areas, words for word areas.
    void allowWrite(int areaType, qint64 address, qint64 count);
    // The payload of a data reply to head.
    void allowStore(const Protocol &head);

    // Fails, naming the call, when the image changed outside those ranges;
    // then takes the image as it is now as the one the next call starts from.
    void check(const char *call) const;

  private:
    struct Span {
        qint64 lo, hi;
    };
    bool multiStation_;
    unsigned char hashBytes_[sizeof(QHash<ExtendKey, int>)];
    QVarLengthArray<Span, 8> allowed_;
};

} // namespace fuzz

#endif
