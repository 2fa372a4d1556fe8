/*
 * A qemu-user plugin that counts the guest instructions a thread executes
 * between two markers (count_marker.h), and the ARM memory barriers and
 * exclusive loads and stores among them, decoded from the instruction words.
 *
 *   qemu-arm -plugin insn_count.so,out=FILE[,pcs=FILE] -d plugin PROGRAM...
 *
 * out: "instructions: N" and one line per kind of instruction counted
 * ("dmb", "dsb", "isb", "ldrex", "strex", "windows") - the executions inside
 * the windows of every thread, summed. pcs: for each translated block run in
 * a window, "start-address instructions executions" in hexadecimal and
 * decimal, to tell by the symbol table where the instructions go.
 *
 * A block's instructions are counted when the block starts: a marker is a
 * system call, which ends its block, so the windows are exact to the
 * instruction. Counting is per thread (per vCPU): other threads' work
 * between a thread's markers is not counted.
 */
#include "count_marker.h"
#include "plugin_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

enum { kInsns, kDmb, kDsb, kIsb, kLdrex, kStrex, kWindows, kKinds };
static const char *const kNames[kKinds] = {"instructions", "dmb",   "dsb",    "isb",
                                           "ldrex",        "strex", "windows"};

/* What one translated block holds, and how often it ran inside a window. */
struct Block {
    uint64_t vaddr;
    uint64_t counts[kWindows]; /* per execution */
    uint64_t executions;       /* inside windows */
    struct Block *next;
};

enum { kMaxThreads = 256 };
static unsigned char counting[kMaxThreads];
static uint64_t totals[kKinds];
static struct Block *blocks; /* every block translated, pushed atomically */
static const char *outPath;
static const char *pcsPath;

static uint16_t half(const unsigned char *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

/* The kind of a 32-bit Thumb-2 instruction (first halfword h1), or -1. */
static int thumb32Kind(uint16_t h1, uint16_t h2)
{
    if (h1 == 0xf3bf && (h2 & 0xfff0) == 0x8f50)
        return kDmb;
    if (h1 == 0xf3bf && (h2 & 0xfff0) == 0x8f40)
        return kDsb;
    if (h1 == 0xf3bf && (h2 & 0xfff0) == 0x8f60)
        return kIsb;
    if ((h1 & 0xfff0) == 0xe850 && (h2 & 0x0f00) == 0x0f00)
        return kLdrex; /* LDREX */
    if ((h1 & 0xfff0) == 0xe840)
        return kStrex; /* STREX */
    if ((h1 & 0xfff0) == 0xe8d0 &&
        ((h2 & 0x00f0) == 0x0040 || (h2 & 0x00f0) == 0x0050 || (h2 & 0x00f0) == 0x0070) &&
        (h2 & 0x000f) == 0x000f)
        return kLdrex; /* LDREXB, LDREXH, LDREXD */
    if ((h1 & 0xfff0) == 0xe8c0 &&
        ((h2 & 0x00f0) == 0x0040 || (h2 & 0x00f0) == 0x0050 || (h2 & 0x00f0) == 0x0070))
        return kStrex; /* STREXB, STREXH, STREXD */
    return -1;
}

/* The kind of an ARM-state instruction word, or -1. */
static int armKind(uint32_t w)
{
    if ((w & 0xfffffff0u) == 0xf57ff050u)
        return kDmb;
    if ((w & 0xfffffff0u) == 0xf57ff040u)
        return kDsb;
    if ((w & 0xfffffff0u) == 0xf57ff060u)
        return kIsb;
    /* LDREX{,D,B,H}: cond 0001 1xx1 Rn Rt 1111 1001 1111 */
    if ((w & 0x0f900fffu) == 0x01900f9fu)
        return kLdrex;
    /* STREX{,D,B,H}: cond 0001 1xx0 Rn Rd 1111 1001 Rt */
    if ((w & 0x0f900ff0u) == 0x01800f90u)
        return kStrex;
    return -1;
}

static void onBlock(unsigned int vcpu, void *userdata)
{
    struct Block *b = userdata;
    if (vcpu >= kMaxThreads || !counting[vcpu])
        return;
    for (int k = 0; k < kWindows; ++k)
        if (b->counts[k])
            __atomic_fetch_add(&totals[k], b->counts[k], __ATOMIC_RELAXED);
    __atomic_fetch_add(&b->executions, 1, __ATOMIC_RELAXED);
}

static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    struct Block *b = calloc(1, sizeof *b);
    if (!b)
        return;
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    b->counts[kInsns] = n;

    /* A block is in one instruction set (a change of state is a branch,
     * which ends the block). A 2-byte instruction or one at an address
     * that is not a multiple of 4 says Thumb. A block of 4-byte ones only is
     * decoded as Thumb-2 first: the Thumb-2 barrier and exclusive encodings
     * read as ARM words are conditional SVCs, which compilers do not emit. */
    int thumb = 0;
    for (size_t i = 0; i < n; ++i) {
        const struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        if (qemu_plugin_insn_size(insn) == 2 || (qemu_plugin_insn_vaddr(insn) & 2))
            thumb = 1;
    }
    for (size_t i = 0; i < n; ++i) {
        const struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        if (qemu_plugin_insn_size(insn) != 4)
            continue;
        const unsigned char *p = qemu_plugin_insn_data(insn);
        const uint16_t h1 = half(p), h2 = half(p + 2);
        int kind = thumb32Kind(h1, h2);
        if (kind < 0 && !thumb)
            kind = armKind((uint32_t)h1 | (uint32_t)h2 << 16);
        if (kind >= 0)
            ++b->counts[kind];
    }

    b->next = __atomic_load_n(&blocks, __ATOMIC_RELAXED);
    while (
        !__atomic_compare_exchange_n(&blocks, &b->next, b, 1, __ATOMIC_RELEASE, __ATOMIC_RELAXED)) {
    }
    qemu_plugin_register_vcpu_tb_exec_cb(tb, onBlock, QEMU_PLUGIN_CB_NO_REGS, b);
}

static void onSyscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2,
                      uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num != TARVIK_COUNT_MARKER_SYSCALL || vcpu >= kMaxThreads)
        return;
    if (a1 && !counting[vcpu])
        __atomic_fetch_add(&totals[kWindows], 1, __ATOMIC_RELAXED);
    counting[vcpu] = a1 != 0;
}

static void onExit(qemu_plugin_id_t id, void *userdata)
{
    (void)id, (void)userdata;
    char line[128];
    FILE *out = outPath ? fopen(outPath, "w") : NULL;
    for (int k = 0; k < kKinds; ++k) {
        snprintf(line, sizeof line, "%s: %llu\n", kNames[k], (unsigned long long)totals[k]);
        if (out)
            fputs(line, out);
        else
            qemu_plugin_outs(line);
    }
    if (out)
        fclose(out);
    if (pcsPath) {
        FILE *pcs = fopen(pcsPath, "w");
        for (const struct Block *b = blocks; pcs && b; b = b->next)
            if (b->executions)
                fprintf(pcs, "%llx %llu %llu\n", (unsigned long long)b->vaddr,
                        (unsigned long long)b->counts[kInsns], (unsigned long long)b->executions);
        if (pcs)
            fclose(pcs);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                           char **argv)
{
    if (info->system_emulation) {
        fprintf(stderr, "insn_count: for qemu-user only\n");
        return 1;
    }
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "out=", 4) == 0) {
            outPath = argv[i] + 4;
        } else if (strncmp(argv[i], "pcs=", 4) == 0) {
            pcsPath = argv[i] + 4;
        } else {
            fprintf(stderr, "insn_count: unknown argument '%s' (out=FILE, pcs=FILE)\n", argv[i]);
            return 1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
    qemu_plugin_register_vcpu_syscall_cb(id, onSyscall);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
