/*
 * The marker between a program under qemu-arm and the counting plugin
 * (insn_count.c): a system call of a number Linux does not give out, with
 * argument 1 where counting starts and 0 where it stops, for the calling
 * thread only. Without the plugin, or on a real ARM machine, the call fails
 * with ENOSYS and does nothing else.
 */
#ifndef TARVIK_BENCH_QEMU_COUNT_MARKER_H
#define TARVIK_BENCH_QEMU_COUNT_MARKER_H

#define TARVIK_COUNT_MARKER_SYSCALL 0x7461

#endif
