#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: fuzz/corpus/<target>/<name>.

Each seed is a short input in the layout the target decodes (fuzz_input.h,
reply_fuzz.cpp, host_api_fuzz.cpp): one exchange state per reply seed, one
typical host session per host API seed. Run it again after changing a
decoder, then commit the corpus.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Index of a block size in reply_fuzz.cpp's kBlockSizes.
BLOCK = {1: 0, 2: 1, 4: 3, 8: 4, 32: 6, 127: 8, 255: 10, 0: 14, -1: 15, 2**31 - 1: 16}


def number(v):
    """The bytes Input::number() reads back as v."""
    if 0 <= v < 64:
        return bytes([v])
    if 0 <= v < 65536:
        return bytes([0x80]) + struct.pack('<H', v)
    return bytes([0xC0]) + struct.pack('<i', v)


def text_number(v):
    """Input::addressText(): the notation of number v."""
    return bytes([0]) + number(v)


def hexchars(values):
    """Body bytes whose low nibbles are the hex digits of values (bytes)."""
    out = []
    for b in values:
        out += [b >> 4, b & 0xF]
    return bytes(out)


# --- fuzz_reply -----------------------------------------------------------

def request(area, address, count, station=1, owner_kind=0, owner_id=0, data=b''):
    return (bytes([area]) + number(address) + number(count) + bytes([station]) +
            number(owner_kind) + bytes([owner_id]) + bytes([0]) +  # rwFlag from the queue
            number(0) + number(0) + bytes([len(data)]) + data)


def good(body=b''):
    """A reply of the right form: kind 3, style 0, body characters."""
    return bytes([3, 0]) + body


def reply_seed(flags, block, area, address, count, replies, station=1, retry=2, data=b'',
               second=b''):
    head = bytes([flags, BLOCK[block], station, retry])
    return head + request(area, address, count, station, 2, 7, data) + second + replies


def reply_seeds():
    probe = bytes([3])  # the ACK of a probe needs no body
    no_reply = bytes([0, 0])
    words = lambda n, v=0x34: good(hexchars(bytes([v, 0x12]) * n))
    seeds = {}
    # Link reads of every area: probe, request, again.
    for area in range(10):
        count = 8 if area >= 7 else 2
        body = words(count) if area >= 7 else good(hexchars(b'\xa5' * count))
        seeds['link_read_area%d' % area] = reply_seed(0x40, 32, area, 16, count,
                                                      (probe + body) * 2)
    # A relay read (one frame, relay reply form).
    seeds['relay_read'] = reply_seed(0x41, 32, 7, 10, 4, good(hexchars(b'\x34\x12' * 4) +
                                                               b'\x00' * 6) * 3)
    # A write sent by a screen, in link and relay form.
    seeds['link_write'] = reply_seed(0x40 | 3 << 2, 32, 8, 5, 2,
                                     probe + good(b'\x00') + probe + words(2),
                                     data=b'\x34\x12\x78\x56')
    seeds['relay_write'] = reply_seed(0x41 | 3 << 2, 32, 0, 3, 1, good(b'\x00') * 2,
                                      data=b'\x01')
    seeds['bit_write_unconditional'] = reply_seed(0x40 | 2 << 2, 32, 0, 9, 1,
                                                  probe + good(b'\x00'), data=b'\x01')
    # One-shot reads, split and queued as they are.
    seeds['once_split'] = reply_seed(0x40 | 4 << 2, 4, 7, 0, 10, (probe + words(4)) * 3)
    seeds['once_raw'] = reply_seed(0x40 | 5 << 2, 32, 9, 3, 3, probe + words(3))
    # Another node's request.
    seeds['remote_node'] = reply_seed(0xC0, 32, 7, 10, 2, probe + words(2) + probe + no_reply)
    # Several stations, a second request, one of each queue.
    second = request(8, 1, 2, 2, 3, 4)
    seeds['multi_station'] = reply_seed(0x62, 8, 7, 4, 4, (probe + words(4)) * 2 + no_reply * 3,
                                        second=second)
    seeds['one_of_each'] = reply_seed(0x40 | 6 << 2, 8, 7, 2, 4, (probe + words(4)) * 6,
                                      data=b'\x11\x22\x33\x44')
    # Failures: nothing, garbage, wrong lengths, damaged replies, until a drop.
    seeds['faults'] = reply_seed(0x40, 32, 7, 10, 2,
                                 probe + no_reply + bytes([1, 3]) + b'\x06\x30\x04' +
                                 bytes([2, 2]) + b'\x06\x06' + number(-1) +
                                 bytes([6, 0]) + hexchars(b'\x34\x12' * 2) + number(3) + b'\x55' +
                                 bytes([0x87, 0]) + hexchars(b'\x34\x12' * 2) + number(40),
                                 retry=1)
    # Values at the edges of the int range.
    seeds['int_limits'] = reply_seed(0x41 | 5 << 2, 2**31 - 1, 7, 2**31 - 1, 2**31 - 1,
                                     good(b'\x00') + bytes([7]) + number(-2**31))
    seeds['huge_bit_address'] = reply_seed(0x40, 255, 2, 2**31 - 8, 255, probe + good(b'\x01'))
    # Found by fuzzing: a screen write with a block size near the int limit.
    seeds['regress_write_block_size_int_max'] = reply_seed(0x40 | 3 << 2, 2**31 - 1, 7, 3, 57,
                                                           probe + good(b'\x00'),
                                                           data=b'\x01\x02')
    # One of each, the read list rebuilt (to one variable of area 8) before
    # every request's reply.
    rebuild = bytes([1, 8, 1]) + number(0) + number(2)
    seeds['rebuild_each_reply'] = reply_seed(0x40 | 7 << 2, 8, 7, 2, 4,
                                             (probe + rebuild + words(4)) * 4)
    # Found by fuzzing: another node's one-shot read that no frame can carry,
    # queued ahead of a local block of the same owner.
    seeds['regress_remote_unframable_once'] = (
        bytes([0x60 | 5 << 2 | 0x80 | 1, BLOCK[32], 1, 2]) +
        request(7, 1, 2**31 - 1, 1, 4, 1) + request(7, 1, 2, 3, 4, 1) + bytes([5]) +
        probe + good(hexchars(b'\x00\x00')))
    return seeds


# --- fuzz_host_api --------------------------------------------------------

OP_SET, OP_GET, OP_WRITE, OP_ONCE, OP_READ, OP_BUILD, OP_WORD, OP_STEP = 0, 2, 3, 4, 5, 6, 7, 8
OP_GOOD, OP_TEXT, OP_CALLBACK, OP_NOSETTINGS = 12, 13, 14, 15
OP_REBUILD_MID, OP_OVERLAP, OP_SECOND_LINE = 16, 17, 18
# The second line's operations (OP_SECOND_LINE, then one of these).
LINE2_SET, LINE2_GET, LINE2_WRITE, LINE2_ONCE, LINE2_READ, LINE2_BUILD = 0, 1, 2, 3, 4, 5
LINE2_EXCHANGES, LINE2_DIAGNOSTICS, LINE2_WORD, LINE2_REMAKE = 6, 7, 8, 9


def host_head(block=8, station=1, retry=2, multi=0, relay=0, write_mode=2):
    return bytes([block - 1, station, retry, multi, relay, 1 if write_mode == 2 else 0])


def set_register(area, address, values, count, kind=1, oid=0, station=1):
    return (bytes([OP_SET, area]) + text_number(address) + bytes([station, len(values), 1]) +
            values + number(count) + bytes([kind, oid]))


def get_register(area, address, count, prefill=0, station=1):
    return bytes([OP_GET, area]) + text_number(address) + bytes([station, prefill]) + number(count)


def host_request(area, address, count, text_address=None, kind=1, oid=0, rw=1, station=1,
                 data=b''):
    text = text_number(address if text_address is None else text_address)
    return (bytes([1, kind, 1, oid, 1, rw, 1, area]) + text + number(address) + bytes([1, station]) +
            number(count) + number(0) + number(0) + bytes([len(data)]) + data)


def build(items):
    out = bytes([OP_BUILD, len(items)])
    for area, address, count, station in items:
        out += bytes([0, 0, area, station]) + text_number(address) + number(count) + bytes([1])
    return out


def host_seeds():
    seeds = {}
    screen = build([(7, 10, 8, 1), (0, 0, 16, 1), (9, 0, 4, 1)])
    seeds['session_link'] = (host_head() + screen + bytes([OP_GOOD, 8, 1, 0]) +
                             set_register(7, 10, b'\x34\x12\x78\x56', 2) + get_register(7, 10, 2) +
                             bytes([OP_GOOD, 8, 2, 0]) + get_register(0, 0, 16, prefill=20))
    seeds['session_relay'] = host_head(relay=1) + screen + bytes([OP_GOOD, 6, 3, 0]) + \
        set_register(0, 5, b'\x01\x00\x01', 3) + bytes([OP_GOOD, 6, 4, 0])
    seeds['session_multi'] = host_head(multi=1) + build([(7, 0, 4, 1), (7, 0, 4, 2), (8, 3, 2, 3)]) + \
        bytes([OP_GOOD, 9, 5, 0]) + get_register(7, 0, 4, station=2) + \
        set_register(7, 1, b'\xff\xff', 1, station=3) + bytes([OP_GOOD, 4, 6, 0])
    seeds['image_only_writes'] = host_head(write_mode=0) + set_register(7, 9998, b'\x01\x02' * 4, 4) + \
        set_register(5, 250, b'\x01' * 10, 10) + get_register(7, 9996, 8) + get_register(5, 248, 16)
    seeds['once_reads'] = host_head() + bytes([OP_ONCE]) + host_request(7, 0, 70, rw=0) + b'\x00' + \
        bytes([OP_ONCE]) + host_request(1, 21, 30, rw=0, kind=2) + b'\x00' + \
        bytes([OP_GOOD, 20, 7, 0])
    seeds['queue_limits'] = host_head(block=1) + set_register(0, 0, b'\x01' * 200, 4096) + \
        bytes([OP_WRITE]) + host_request(7, 3, 1, data=b'\x00\x01') + b'\x00' + \
        bytes([OP_STEP, 0, 0]) * 3
    seeds['settings_changes'] = host_head() + screen + bytes([OP_GOOD, 3, 8, 0]) + \
        bytes([OP_WORD, 14, 1]) + bytes([OP_STEP, 3]) + bytes([OP_WORD, 9, 1]) + \
        bytes([OP_WORD, 4, 0]) + number(2**31 - 1) + set_register(8, 0, b'\x01\x02', 1) + \
        bytes([OP_WORD, 12, 0]) + number(-1) + bytes([OP_STEP, 3, OP_STEP, 0, 1])
    seeds['drops_and_purges'] = host_head(retry=0) + screen + set_register(7, 12, b'\x01\x02', 1) + \
        bytes([OP_ONCE]) + host_request(8, 2, 3, rw=0, kind=4) + b'\x00' + \
        bytes([OP_STEP, 0, 0, OP_STEP, 0, 0]) + \
        bytes([OP_STEP, 1, 2]) + b'\x06\x06' + bytes([OP_GOOD, 5, 9, 0])
    seeds['texts_and_limits'] = host_head() + bytes([OP_TEXT, 2, 3, 5]) + \
        get_register(4, 2**31 - 1, 2**31 - 1) + get_register(7, -1, 5) + \
        set_register(9, 255, b'\x01\x02\x03\x04', 2**31 - 1) + bytes([OP_CALLBACK, 0, OP_NOSETTINGS]) + \
        host_request(7, 1, 1) + bytes([OP_READ]) + host_request(205, -5, -5, rw=0)  # area 300
    # A rebuild of the read list between a probe's answer and the request's
    # reply: to another list, and to an empty one.
    seeds['rebuild_mid_exchange'] = host_head() + screen + \
        bytes([OP_REBUILD_MID]) + build([(8, 0, 4, 1), (7, 40, 2, 1)])[1:] + \
        bytes([3, 0]) + hexchars(b'\x34\x12' * 8) + \
        bytes([OP_REBUILD_MID]) + bytes([0]) + bytes([3, 0]) + hexchars(b'\x34\x12' * 4) + \
        bytes([OP_GOOD, 8, 1, 0])
    # Overlapping screen writes of words (block size 2) and of bits, each
    # write an offset (0..3) and a count (1..4) from the base, bits with
    # their values.
    seeds['overlapping_writes'] = host_head(block=2) + \
        bytes([OP_OVERLAP, 7, 10, 1, 3]) + bytes([0, 0, 0, 1, 1, 2, 0, 0, 0, 3]) + \
        bytes([OP_OVERLAP, 0, 2, 1, 1]) + bytes([0, 2, 1, 1, 1, 1, 0, 0, 3, 0, 1, 0, 1])
    # Found by fuzzing: the host's retryCount word at the int limit, then a
    # failed reply.
    seeds['regress_retry_count_int_max'] = host_head() + build([(7, 10, 8, 1)]) + \
        bytes([OP_WORD, 8, 0]) + number(2**31 - 1) + bytes([OP_STEP, 0, 0])
    # Found by fuzzing: with no callback registered, a one-shot read of
    # owner (9, 6) under way, a second read of it refused (1025 blocks of
    # one word), the exchange dropped; a callback registered afterwards and
    # the next ComCommunication, which has nothing left to report.
    seeds['regress_refusal_dropped_without_callback'] = host_head(block=1, retry=0) + \
        bytes([OP_CALLBACK, 0, OP_ONCE]) + host_request(7, 0, 1, kind=9, oid=6, rw=0) + b'\x00' + \
        bytes([OP_STEP, 3, OP_ONCE]) + \
        host_request(7, 0, 1025, text_address=32, kind=9, oid=6, rw=0) + b'\x00\x00' + \
        bytes([OP_STEP, 0, 0, OP_CALLBACK, 1, OP_STEP])
    # Value quality (quality_model.h): a block read well, then its exchange
    # dropped (retry limit 0, no reply): the block is no longer GOOD.
    seeds['quality_drop_after_good_read'] = host_head(retry=0) + build([(7, 10, 4, 1)]) + \
        bytes([OP_GOOD, 2, 1, 0, OP_STEP, 0, 0])
    # Two stations read well, station 1's block then dropped: station 1's
    # values are uncertain, station 2's stay GOOD.
    seeds['quality_drop_of_one_station'] = host_head(retry=0, multi=1) + \
        build([(7, 0, 4, 1), (7, 0, 4, 2)]) + bytes([OP_GOOD, 4, 2, 0, OP_STEP, 0, 0])
    # Words and one bit read well, then written into the image by the host:
    # what the host wrote is unconfirmed, the bits beside it stay GOOD.
    seeds['quality_host_writes_after_good_read'] = host_head(write_mode=0) + \
        build([(7, 10, 4, 1), (0, 0, 16, 1)]) + bytes([OP_GOOD, 4, 3, 0]) + \
        set_register(7, 11, b'\x01\x02', 1) + set_register(0, 3, b'\x01', 1)
    # Two lines: the default one reads and writes while the second, in
    # relay mode, builds a list, writes, reads once and runs exchanges
    # answered well, then is destroyed and made again.
    line2_build = bytes([OP_SECOND_LINE, LINE2_BUILD, 2, 7, 1]) + text_number(0) + number(4) + \
        bytes([8, 2]) + text_number(3) + number(2) + bytes([1])
    seeds['two_lines'] = host_head() + screen + \
        bytes([OP_SECOND_LINE, LINE2_WORD, 1, 1]) + line2_build + \
        bytes([OP_SECOND_LINE, LINE2_WRITE]) + host_request(7, 2, 1, data=b'\x01\x02') + \
        bytes([OP_SECOND_LINE, LINE2_ONCE]) + host_request(7, 0, 4, rw=0, kind=3) + \
        bytes([OP_GOOD, 8, 1, 0]) + \
        bytes([OP_SECOND_LINE, LINE2_EXCHANGES, 9]) + bytes([1]) * 24 + \
        set_register(7, 10, b'\x34\x12', 1) + \
        bytes([OP_SECOND_LINE, LINE2_DIAGNOSTICS, 1, 1]) + \
        bytes([OP_SECOND_LINE, LINE2_GET, 7]) + text_number(0) + bytes([1]) + number(4) + \
        bytes([1, 8]) + bytes([OP_SECOND_LINE, LINE2_REMAKE]) + \
        bytes([OP_SECOND_LINE, LINE2_EXCHANGES, 3]) + bytes([OP_GOOD, 4, 2, 0])
    return seeds


def write(target, seeds):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    print('%s: %d seeds' % (target, len(seeds)), file=sys.stderr)


if __name__ == '__main__':
    write('fuzz_reply', reply_seeds())
    write('fuzz_host_api', host_seeds())
