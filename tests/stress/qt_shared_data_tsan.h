// ThreadSanitizer builds only: instrumented definitions of the few Qt 5
// functions that can release the last reference to implicitly shared string
// or byte data out of line.
//
// Debian's libQt5Core is not built with TSan, so the reference count update
// inside QString::operator=, QByteArray::operator= and QByteArray::clear is
// invisible to it. When one thread drops its reference in inline (visible)
// code and another thread then drops the last one inside Qt and frees the
// block, TSan sees the free race with the first thread's atomic decrement and
// reports a race that the atomic reference count rules out. Defining the same
// functions in the test program, compiled with -fsanitize=thread, makes every
// call from the program and from libTarvik.so bind to these instrumented
// definitions (ELF interposition); Qt's own internal calls keep binding to
// Qt's.
//
// Each does what its documented contract says (take a reference to the other
// data, drop the own one and free it when it was the last), so behaviour does
// not change. Include this header in exactly one source file of a program.
#ifndef TARVIK_TESTS_STRESS_QT_SHARED_DATA_TSAN_H
#define TARVIK_TESTS_STRESS_QT_SHARED_DATA_TSAN_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/qglobal.h>

#if defined(__SANITIZE_THREAD__)
#define TARVIK_QT_SHARED_DATA_SHIM 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVIK_QT_SHARED_DATA_SHIM 1
#endif
#endif

#if defined(TARVIK_QT_SHARED_DATA_SHIM) && QT_VERSION >= QT_VERSION_CHECK(5, 15, 0) &&             \
    QT_VERSION < QT_VERSION_CHECK(6, 0, 0)

QString &QString::operator=(const QString &other) noexcept
{
    other.d->ref.ref();
    if (!d->ref.deref())
        Data::deallocate(d);
    d = other.d;
    return *this;
}

QByteArray &QByteArray::operator=(const QByteArray &other) noexcept
{
    other.d->ref.ref();
    if (!d->ref.deref())
        Data::deallocate(d);
    d = other.d;
    return *this;
}

void QByteArray::clear()
{
    if (!d->ref.deref())
        Data::deallocate(d);
    d = Data::sharedNull();
}

#endif

#endif
