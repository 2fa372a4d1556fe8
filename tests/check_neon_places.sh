#!/usr/bin/env bash
# The armhf baseline does not promise NEON: the library runs NEON
# instructions only in the functions chosen at load when the CPU has it,
# whose names end in "Neon" (src/link/wide_paths.h). Disassembles the ARM
# library and fails, naming them, for NEON instructions anywhere else - such
# as gcc puts into ordinary functions after a declaration that carries the
# NEON target attribute. Also fails when no NEON function is found at all
# (a build that left the paths out, or a disassembly that did not work).
# Usage: check_neon_places.sh LIBRARY [OBJDUMP]
set -euo pipefail
lib=$1 objdump=${2:-arm-linux-gnueabihf-objdump}

# An Advanced SIMD instruction: a q register, a register above d15 (which
# VFPv3-D16 lacks), a structure load or store, or an integer or polynomial
# element type (.i8, .u16, .s32, .p8, .64, ...) on anything but a conversion
# (vcvt.f64.s32 is VFP) or a move between core and scalar registers.
"$objdump" -d -C --no-show-raw-insn "$lib" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name); next }
    /^ *[0-9a-f]+:\t/ {
        split($0, f, "\t")
        op = f[2]; args = f[3]
        if (op !~ /^v/)
            next
        neon = 0
        if (args ~ /(^|[^a-z])q[0-9]+/ || args ~ /(^|[^a-z])d(1[6-9]|2[0-9]|3[01])([^0-9]|$)/)
            neon = 1
        else if (op ~ /^v(ld|st)[1-4]/)
            neon = 1
        else if (op !~ /^vcvt/ && op !~ /^vmov\.(8|16|32)$/ && op ~ /\.([iusp]?(8|16|32|64))$/)
            neon = 1
        if (!neon)
            next
        fn = name
        sub(/\(.*/, "", fn)
        if (fn ~ /Neon$/) { inside[name]++; next }
        outside[name]++
        if (!(name in first)) first[name] = $0
    }
    END {
        bad = 0
        for (n in outside) {
            printf "NEON outside the NEON paths: %s (%d instructions, first:%s)\n", n, outside[n], first[n]
            bad = 1
        }
        found = 0
        for (n in inside) { printf "NEON path: %s (%d instructions)\n", n, inside[n]; found = 1 }
        if (!found) { print "no NEON path found in the library"; bad = 1 }
        exit bad
    }'
