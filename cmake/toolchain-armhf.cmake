# Cross build for the 32-bit ARM panel (arm-linux-gnueabihf, hard float) on a
# Debian machine with the armhf architecture added:
#   scripts/deps armhf
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# Qt 5 Core, QSerialPort and GoogleTest come from Debian's armhf packages
# (multiarch, /usr/lib/arm-linux-gnueabihf); Qt's moc is the build machine's.
# CTest runs the ARM programs through qemu-arm.
#
# Further roots to search, e.g. an unpacked sysroot or staged packages, can be
# given with -DCMAKE_FIND_ROOT_PATH=<dir>; the multiarch roots are appended.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(TARVIK_CROSS_PREFIX arm-linux-gnueabihf-)
set(CMAKE_C_COMPILER ${TARVIK_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${TARVIK_CROSS_PREFIX}g++)
# The binutils of the target: the exported-symbol and SONAME checks read the
# library with these, and CPack strips the packaged files with them.
find_program(CMAKE_NM ${TARVIK_CROSS_PREFIX}nm REQUIRED)
find_program(CMAKE_READELF ${TARVIK_CROSS_PREFIX}readelf REQUIRED)
find_program(CMAKE_OBJDUMP ${TARVIK_CROSS_PREFIX}objdump REQUIRED)
find_program(CMAKE_STRIP ${TARVIK_CROSS_PREFIX}strip REQUIRED)

foreach(root /usr/arm-linux-gnueabihf /usr)
  if(NOT root IN_LIST CMAKE_FIND_ROOT_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${root})
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-arm finds the multiarch C library by itself. No -L: AddressSanitizer
# programs crash in pthread_create when it is given.
find_program(TARVIK_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIK_QEMU_ARM})

# The armhf tool chain has no ThreadSanitizer runtime.
if(TARVIK_SANITIZE STREQUAL "thread")
  message(FATAL_ERROR "ThreadSanitizer is not available for arm-linux-gnueabihf")
endif()
