// The frame builders: each appends the frames of one exchange for a request
// to the instance's sendQueue and records the exchange's frame count in the
// host's settings; a request a frame cannot carry, or an instance without a
// settings record, queues nothing. The exchange thread's, between
// ComCommunication and DataCom.
#ifndef TARVIK_CORE_FRAME_BUILDERS_H
#define TARVIK_CORE_FRAME_BUILDERS_H

#include "tarvik_records.h"

class Tarvik;

namespace frame_builders
{

// A link read of the request's area: bits for areas 0..6, words for 7..9,
// nothing for any other area.
void read(Tarvik &d, const RW_VAR &var);
// A link read of var.count bytes of bits from the byte holding var.address.
void readBits(Tarvik &d, const RW_VAR &var);
// A link read of var.count words from word var.address.
void readWords(Tarvik &d, const RW_VAR &var);

// A link write of the request's area, as writeBit or writeWords; when it
// was queued, its values enter the image as entersImage says for a link
// frame (image/write_through.h).
void write(Tarvik &d, const RW_VAR &var);
// A link write of the one bit var.address; the image is not written.
void writeBit(Tarvik &d, const RW_VAR &var);
// A link write of var.count words (at most 127); the image is not written.
void writeWords(Tarvik &d, const RW_VAR &var);

// A relay read frame of the request's fields.
void relayRead(Tarvik &d, const RW_VAR &var);
// A relay write frame of the request's fields and values; when it was
// queued, its values enter the image as entersImage says for a relay frame.
void relayWrite(Tarvik &d, const RW_VAR &var);

} // namespace frame_builders

#endif
