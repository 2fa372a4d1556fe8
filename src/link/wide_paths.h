// The wide paths of the exchange (byte sums, the hexadecimal check of a
// payload, the payload's decoding) and how the one that runs is chosen.
//
// On x86-64 the wide paths are SSE2, which every x86-64 CPU has: they are
// chosen when compiling. On 32-bit ARM the armhf baseline (ARMv7-A with
// VFPv3-D16) does not promise NEON, so the NEON paths are compiled for NEON
// function by function (a target attribute; the rest of the library keeps
// the baseline) and chosen once, when the library is loaded, by what the
// kernel says the CPU has. Each such choice is a function pointer that the
// callers call through; it starts at the plain path, so a call made before
// the choice (during another file's static initialisation) is still right.
#ifndef TARVIK_LINK_WIDE_PATHS_H
#define TARVIK_LINK_WIDE_PATHS_H

// NEON paths chosen at run time: little-endian 32-bit ARM compiled by gcc,
// whose arm_neon.h serves a function compiled with target("fpu=neon").
//
// The attribute goes on the NEON functions' definitions only, in files that
// hold nothing else (neon_paths.cpp, image/payload_neon.cpp); headers
// declare them without it. gcc 12 compiles the functions that follow a
// declaration carrying the attribute for NEON too (a 64-bit zero becomes a
// NEON vmov), which would stop a CPU without NEON in baseline code. The
// armhf job checks that NEON instructions lie in those functions alone.
#if defined(__arm__) && defined(__ARMEL__) && defined(__GNUC__) && !defined(__clang__)
#define TARVIK_NEON_CHOICE 1
#define TARVIK_NEON_FUNCTION __attribute__((target("fpu=neon")))
#endif

namespace wide_paths
{

// Which paths the run-time choices take: the widest the CPU runs, or the
// plain ones (for tests that run the same cases both ways on one machine).
enum class Choice { Widest, Plain };

// Whether the CPU runs NEON instructions: asked of the kernel once, at the
// first call. False where the library is not built for 32-bit ARM.
bool neonPresent();

// Sets the link layer's choices (the byte sum of 32 bytes or more, the
// hexadecimal check): to the widest paths when the library is loaded. Not
// for use while another thread judges replies.
void chooseLinkPaths(Choice choice);

} // namespace wide_paths

#endif
