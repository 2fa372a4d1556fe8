// Scoped lock for the driver's mutexes.
//
// Qt 5's QMutex carries no ThreadSanitizer annotations, so in TSan builds the
// guard announces each lock and unlock itself; elsewhere it is a plain lock.
#ifndef TARVIK_CORE_DRIVER_LOCK_H
#define TARVIK_CORE_DRIVER_LOCK_H

#include "core/instance/host_callback.h" // every taker of listMutex asks it first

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

#include <type_traits>

// The driver's mutexes are never recursive (they are made with QMutex's
// default constructor), so they are taken through QBasicMutex's inline
// lock and unlock: an uncontended lock is then one compare-and-swap in
// place, where QMutex's own functions are calls into Qt that ask first
// whether the mutex is recursive. Both take the same path for a mutex that
// is not.
static_assert(std::is_base_of<QBasicMutex, QMutex>::value,
              "QMutex is a QBasicMutex, whose lock and unlock are inline");

inline void lockDriverMutex(QMutex &m)
{
#ifdef TARVIK_TSAN
    __tsan_mutex_pre_lock(&m, 0);
    static_cast<QBasicMutex &>(m).lock();
    __tsan_mutex_post_lock(&m, 0, 0);
#else
    static_cast<QBasicMutex &>(m).lock();
#endif
}

inline void unlockDriverMutex(QMutex &m)
{
#ifdef TARVIK_TSAN
    __tsan_mutex_pre_unlock(&m, 0);
    static_cast<QBasicMutex &>(m).unlock();
    __tsan_mutex_post_unlock(&m, 0);
#else
    static_cast<QBasicMutex &>(m).unlock();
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
