// Scoped lock for the driver's mutexes.
//
// Qt 5's QMutex carries no ThreadSanitizer annotations, so in TSan builds the
// guard announces each lock and unlock itself; elsewhere it is a plain lock.
#ifndef TARVIK_CORE_DRIVER_LOCK_H
#define TARVIK_CORE_DRIVER_LOCK_H

#include "core/host_callback.h" // every taker of listMutex asks it first

#include <QtCore/QMutex>

#if defined(__SANITIZE_THREAD__)
#define TARVIK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVIK_TSAN 1
#endif
#endif

#ifdef TARVIK_TSAN
#include <sanitizer/tsan_interface.h>
#endif

inline void lockDriverMutex(QMutex &m)
{
#ifdef TARVIK_TSAN
    __tsan_mutex_pre_lock(&m, 0);
    m.lock();
    __tsan_mutex_post_lock(&m, 0, 0);
#else
    m.lock();
#endif
}

inline void unlockDriverMutex(QMutex &m)
{
#ifdef TARVIK_TSAN
    __tsan_mutex_pre_unlock(&m, 0);
    m.unlock();
    __tsan_mutex_post_unlock(&m, 0);
#else
    m.unlock();
#endif
}

class DriverLock
{
  public:
    explicit DriverLock(QMutex &m) : m_(m) { lockDriverMutex(m_); }
    ~DriverLock() { unlockDriverMutex(m_); }
    DriverLock(const DriverLock &) = delete;
    DriverLock &operator=(const DriverLock &) = delete;

  private:
    QMutex &m_;
};

#endif
