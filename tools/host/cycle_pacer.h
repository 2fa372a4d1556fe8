// The pace of the cyclic read list: with a period, a turn of the list starts
// no sooner than one period after the start of the turn before, so that a
// poller leaves the rest of the line's time to others. A turn that took
// longer than the period is followed at once. Without a period (0) the list
// runs as fast as the line allows.
#ifndef TARVIK_HOST_CYCLE_PACER_H
#define TARVIK_HOST_CYCLE_PACER_H

#include <QtCore/QtGlobal>

class CyclePacer
{
  public:
    void setPeriod(int ms) { periodMs = ms; }
    int period() const { return periodMs; }

    // How long the next frame must wait at nowMs, 0 when it may go.
    qint64 holdMs(qint64 nowMs) const
    {
        return periodMs > 0 && nowMs < holdUntilMs ? holdUntilMs - nowMs : 0;
    }
    // A frame goes out at nowMs: the first turn starts with the first frame,
    // not when the loop began (a port just opened settles first).
    void frameGoes(qint64 nowMs)
    {
        if (!begun) {
            begun = true;
            turnStartMs = nowMs;
        }
    }
    // The last exchange of a turn of the list ended at nowMs.
    void turnEnded(qint64 nowMs)
    {
        if (periodMs <= 0)
            return;
        holdUntilMs = turnStartMs + periodMs;
        turnStartMs = qMax(holdUntilMs, nowMs);
    }

  private:
    int periodMs = 0;
    bool begun = false;
    qint64 turnStartMs = 0; // of the turn under way
    qint64 holdUntilMs = 0;
};

#endif
