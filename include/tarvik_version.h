/** @file tarvik_version.h
 * @brief Version of the libTarvik headers, for checks at compile time.
 *
 * The numbers are those of the package the headers come with (the version
 * in the top-level CMakeLists.txt); the build's test `version_macros` fails
 * when the two differ. A host that needs a later addition can test for it:
 *
 * @code
 * #if TARVIK_VERSION >= TARVIK_VERSION_NUMBER(1, 1, 0)
 * @endcode
 *
 * The shared library's SONAME (libTarvik.so.1) changes only with an
 * incompatible change of the exported surface; additions get a symbol
 * version node of their own (TARVIK_1.1: value quality, tarvik_quality.h,
 * and the words for a result code, tarvik_codes.h; TARVIK_1.2: the merged
 * multi-station read list, tarvik_merge.h) and every name of the earlier
 * nodes stays as it is. These macros change with
 * every release.
 */
#ifndef TARVIK_VERSION_H
#define TARVIK_VERSION_H

/** Major version: changes with the SONAME, when the exported surface changes incompatibly. */
#define TARVIK_VERSION_MAJOR 1
/** Minor version: additions that keep every existing entry point and record. */
#define TARVIK_VERSION_MINOR 2
/** Patch version: fixes only. */
#define TARVIK_VERSION_PATCH 0

/** One number for comparisons: 0xMMmmpp (major, minor, patch). */
#define TARVIK_VERSION_NUMBER(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
/** The version of these headers as one number, see TARVIK_VERSION_NUMBER. */
#define TARVIK_VERSION                                                                             \
    TARVIK_VERSION_NUMBER(TARVIK_VERSION_MAJOR, TARVIK_VERSION_MINOR, TARVIK_VERSION_PATCH)

#endif
