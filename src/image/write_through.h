// Write-through of written values into the register image.
#ifndef TARVIK_IMAGE_WRITE_THROUGH_H
#define TARVIK_IMAGE_WRITE_THROUGH_H

#include "tarvik_records.h"

struct RegisterImage;

// Puts a request's values into the image: into the per-station cells of
// var.station when multiStation is set, else into the area's array, and
// marks them as set by the host (image/quality.h). The caller holds
// imageMutex (core's writeThrough takes it, core/access/image_writes.h) and
// passes the multi-station word it decided on, so that the cells written
// are those of the station it put into var.
void writeIntoImage(RegisterImage &d, const RW_VAR &var, bool multiStation);

// The moments at which a screen's write may put its values into the image.
enum class WriteStep {
    written,    // SetRegisterData took it, in any write mode
    queued,     // it was queued for the controller (write mode 2)
    linkFrame,  // the link frame that carries it was queued
    relayFrame, // the relay frame that carries it was queued
};

// The writesToController of the queue's and the builders' paths, which only
// writes of mode 2 take.
constexpr bool kForController = true;

// Whether a screen's written value enters the image at this step; the one
// rule every write path asks:
// - a write the controller is not sent (write modes other than 2) enters
//   when it is written, and only then;
// - a write for the controller enters when it is queued while the link is
//   down (commFailed), since no frame carries it until the link is back;
// - else when a link frame carrying it is queued while the link is up (a
//   link write queued while it was down entered then);
// - a relay frame's values enter when the frame is queued, whether or not
//   the link is up: again, for one queued while the link was down.
// What enters is the caller's: a link bit frame carries one bit whatever
// the count, and the image takes that bit alone. writesToController: the
// write mode is 2.
inline bool entersImage(WriteStep step, bool writesToController, bool linkDown)
{
    switch (step) {
    case WriteStep::written:
        return !writesToController;
    case WriteStep::queued:
        return linkDown;
    case WriteStep::linkFrame:
        return !linkDown;
    case WriteStep::relayFrame:
        return true;
    }
    return false;
}

#endif
