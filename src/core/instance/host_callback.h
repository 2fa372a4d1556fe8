// The host's callback and the list lock.
//
// The callback runs on the exchange thread while that thread holds
// listMutex, which is not recursive. An entry point that would take
// listMutex, called from inside the callback, would wait for its own thread
// for ever; each such entry point asks insideHostCallback() first and, when
// it is true, returns its refusal value (0 or null) at once, having changed
// nothing. The entry points that refuse: ReCreatReadVarList, AddListReadVar,
// AddListWriteVar, AddListOnceReadVar, SetRegisterData in write mode 2,
// ComCommunication and DataCom. SetRegisterData decides on the write mode it
// read once at its start (core/instance/settings.h): in the other modes it takes only
// imageMutex, which the callback's caller does not hold, and so works there.
#ifndef TARVIK_CORE_HOST_CALLBACK_H
#define TARVIK_CORE_HOST_CALLBACK_H

// Set on a thread while it runs the host's callback (HostCallbackScope).
// Per thread, and so outside the instance on purpose: a flag per instance
// would make every other thread's calls refused while one thread runs the
// callback, where only that thread's own calls would wait for ever.
// Asked on every entry into the exchange loop, so it is read inline: a
// plain __thread flag (no initialiser to run, so no wrapper call) in the
// initial-exec model, one load where the default model of a shared library
// calls into the dynamic linker each time. One byte of the static TLS
// reserve, which glibc keeps for libraries loaded later, is enough.
extern __thread bool hostCallbackRunning __attribute__((tls_model("initial-exec")));

// True on a thread while it runs the host's callback.
inline bool insideHostCallback()
{
    return hostCallbackRunning;
}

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
