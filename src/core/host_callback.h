// The host's callback and the list lock.
//
// The callback runs on the exchange thread while that thread holds
// listMutex, which is not recursive. An entry point that would take
// listMutex, called from inside the callback, would wait for its own thread
// for ever; each such entry point asks insideHostCallback() first and, when
// it is true, returns its refusal value (0 or null) at once, having changed
// nothing. The entry points that refuse: ReCreatReadVarList, AddListReadVar,
// AddListWriteVar, AddListOnceReadVar, SetRegisterData in write mode 2,
// ComCommunication and DataCom.
#ifndef TARVIK_CORE_HOST_CALLBACK_H
#define TARVIK_CORE_HOST_CALLBACK_H

// True on a thread while it runs the host's callback.
bool insideHostCallback();

// True inside the callback when SetRegisterData would queue its write for
// the controller (write mode 2), and so take listMutex. In the other write
// modes it only takes imageMutex, which the callback's caller does not hold.
bool screenWriteRefusedInCallback();

// Marks the calling thread as running the host's callback for its lifetime.
class HostCallbackScope
{
  public:
    HostCallbackScope();
    ~HostCallbackScope();
    HostCallbackScope(const HostCallbackScope &) = delete;
    HostCallbackScope &operator=(const HostCallbackScope &) = delete;

  private:
    bool outer_; // a callback may run inside another one's call
};

#endif
