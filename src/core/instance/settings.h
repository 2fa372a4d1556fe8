// One reading of the host's settings words.
//
// The host owns its COM_INFO record and may change any word of it at any
// time, from any thread. An entry point that decides more than once on the
// same word (whether to refuse, which path to take, how to cut a write)
// reads the words it needs once, here, at its start, and keeps to those
// values until it returns; a change takes effect at the next call. Two
// readings of one word in one call could disagree: a refusal check that saw
// write mode 0 and a dispatch that then saw 2 would take listMutex inside
// the host's callback, on the thread that already holds it.
//
// Only the words the driver decides on are read; the exchange's counters
// (frameTotal, frameIndex, retryCount, cycleDone), which the driver writes
// itself, stay in the record.
#ifndef TARVIK_CORE_SETTINGS_H
#define TARVIK_CORE_SETTINGS_H

#include "tarvik_records.h"

struct Settings {
    int blockSize;
    int stationNo;
    int retryLimit;
    int multiStation;
    int relayMode;
    int localNode;
    int writeMode;
    int callbackTag;

    bool multi() const { return multiStation != 0; }
    bool relay() const { return relayMode != 0; }
    bool writesToController() const { return writeMode == 2; }
};

// One word as it is now. The host writes its record without the driver's
// locks, so each word is read as a single untorn load, and the compiler may
// neither repeat nor merge it.
inline int settingsWord(const int &w)
{
    return __atomic_load_n(&w, __ATOMIC_RELAXED);
}

// Every word of Settings, once. The exchange's hot paths (ComCommunication,
// DataCom) fill only the words they decide on, each once, where they first
// need it.
inline Settings readSettings(const COM_INFO &ci)
{
    return Settings{settingsWord(ci.blockSize),  settingsWord(ci.stationNo),
                    settingsWord(ci.retryLimit), settingsWord(ci.multiStation),
                    settingsWord(ci.relayMode),  settingsWord(ci.localNode),
                    settingsWord(ci.writeMode),  settingsWord(ci.callbackTag)};
}

#endif
