/*
 * Turns the raw results of the benchmark programs and instruction counters into the list of
 * figures for the report. Each group function reads times and counters through a Program, or
 * per-exchange instruction counts from files in in.directory, converts them to the figure's unit,
 * sets a reference beside them and attaches bounds. A number that cannot be had is NaN and stays
 * NaN through the arithmetic, while its reason goes into Figure::missing, so a figure is appended
 * even when its measurement is absent. collectFigures runs the groups in turn, and they all append
 * to one list.
 */
#include "report/figures.h"

#include "report/callgrind_totals.h"

#include <QtCore/QLocale>

#include <cmath>

namespace
{

// The rate behind wireNs. The texts of the figures spell 115200 out themselves, so they have to
// change together with this constant.
constexpr int kBaud = 115200;

// Instructions a 32-word link read exchange may take, the journal and the
// statistics included, and the share of them those two may take.
constexpr double kInstructionBound = 1800;
// A share of the whole exchange as measured, not of the bound: an exchange of 1,800 instructions
// leaves 216 for the two, one of 1,500 leaves 180.
constexpr double kDiagnosticsShare = 0.12;

// Guest instructions the ARM build's 32-word link read may take under
// qemu-arm, quality recording on, and with a screen list of 8.
constexpr double kArmLinkReadBound = 1800;
constexpr double kArmScreenReadBound = 1900;

// Instructions a choice of ComCommunication may take beside many read-list
// entries no frame carries, against the same choice beside none.
constexpr double kUnbuildableChoiceRatio = 2.0;

// Instructions GetRegisterQuality may take on a range, against
// GetRegisterData on the same range: a screen asks both.
constexpr double kQualityCallRatio = 2.0;

// Time of n bytes at kBaud, 10 bits a byte (8N1), in ns.
double wireNs(double bytes)
{
    // 146 characters at 115200 baud give 1e9 * 10 * 146 / 115200, about 12,670,000 ns or 12.7 ms.
    // A NaN byte count gives a NaN time.
    return 1e9 * 10.0 * bytes / kBaud;
}

// Values of one benchmark program, with the reason when one is missing.
class Program
{
  public:
    Program(const BenchInputs &in, const QString &name) : in_(in), name_(name) {}

    // An empty counter name is what tells get to read the run's time instead of a counter, so a
    // counter can never be asked for by an empty name.
    double time(const QString &run, QString *why) const { return get(run, QString(), why); }
    double counter(const QString &run, const QString &counter, QString *why) const
    {
        return get(run, counter, why);
    }
    // A counter of the repetition whose counter `by` is the median one.
    double counterAtMedianOf(const QString &run, const QString &by, const QString &counter,
                             QString *why) const
    {
        // Called for its checks and its reason more than for its number: once it gives a value,
        // the program and the run are known to exist, and the iterator in the next statement can
        // be used without testing it against constEnd.
        if (std::isnan(get(run, counter, why)))
            return Figure::kNone;
        return in_.results.constFind(name_)->counterAtMedianOf(run, by, counter);
    }
    // The first of runs that the program has, or the first one.
    QString anyOf(const QStringList &runs) const
    {
        // Lets a caller accept several spellings of a benchmark's name. The order of the list is
        // the order of preference, since the search stops at the first run found.
        const auto it = in_.results.constFind(name_);
        if (it != in_.results.constEnd()) {
            for (const QString &r : runs)
                if (it->has(r))
                    return r;
        }
        // With no match the first name is still returned, so that the lookup that follows fails in
        // get and the reason names a concrete run. An empty list gives an empty string.
        return runs.value(0);
    }

  private:
    // The one way to a single value, from the widest failure to the narrowest: program not run,
    // run absent, run ended in an error, value not there. Each of them returns NaN and leaves a
    // reason in why. The order matters, because the later steps use the iterator and the run that
    // the earlier ones have established.
    double get(const QString &run, const QString &counter, QString *why) const
    {
        const auto it = in_.results.constFind(name_);
        if (it == in_.results.constEnd()) {
            // A reason recorded for the program as a whole wins; the general text serves only when
            // in_.missing has no entry for it.
            setWhy(why, in_.missing.value(name_, QStringLiteral("%1 was not run").arg(name_)));
            return Figure::kNone;
        }
        if (!it->has(run)) {
            setWhy(why, QStringLiteral("%1 has no run %2").arg(name_, run));
            return Figure::kNone;
        }
        // A run with an error gives no number at all, even if it carries a time or counters, so a
        // failed run cannot pass or fail a target.
        const QString error = it->error(run);
        if (!error.isEmpty()) {
            setWhy(why, QStringLiteral("%1 %2: %3").arg(name_, run, error));
            return Figure::kNone;
        }
        // The time comes back in nanoseconds. A counter keeps the unit of the program that wrote
        // it, and the callers scale it, for instance by 1e3 where the name ends in _us.
        const double v = counter.isEmpty() ? it->timeNs(run) : it->counter(run, counter);
        if (std::isnan(v))
            setWhy(why, QStringLiteral("%1 %2 gives no %3")
                            .arg(name_, run, counter.isEmpty() ? QStringLiteral("time") : counter));
        return v;
    }

    // Keeps the first reason only. A figure passes the same string to the lookups of its value and
    // its reference, and the text then names the first that failed. That is also why a string used
    // again for another figure has to be cleared in between. A null why means the caller wants no
    // reason, as the notes do.
    static void setWhy(QString *why, const QString &text)
    {
        if (why && why->isEmpty())
            *why = text;
    }

    // A reference, not a copy: the BenchInputs must outlive the Program, as it does in the group
    // functions, which take it as a parameter and hold the Program as a local.
    const BenchInputs &in_;
    QString name_;
};

// For figures where less is better; the bound itself still passes.
Check atMost(Check::Of of, double bound)
{
    return Check{of, true, bound};
}
// For throughput, where more is better: the share of a floor or of the wire's limit that must be
// reached.
Check atLeast(Check::Of of, double bound)
{
    return Check{of, false, bound};
}

// What a part costs an exchange, side by side with the whole: the
// instructions of the whole exchange less those of a build without the
// part, as a share of the whole, checked against `share` (0: for
// information). The counts are callgrind's on x86-64; counts of the armhf
// guest (an instruction-count plugin of qemu-user) are to go through here
// too, with the same shares, once scripts/bench makes them.
Figure partShare(const QString &id, const QString &group, const QString &label, const QString &what,
                 double whole, double without, double share, const QString &wholeMissing)
{
    // A whole of 1,700 instructions against 1,530 without the part gives the value 170 and the
    // ratio 170 / 1,700 = 0.10, which meets a share of 0.12. The value turns negative if the build
    // without the part happens to cost more.
    Figure f;
    f.id = id;
    f.group = group;
    f.name = QStringLiteral("%1: instructions of %2").arg(label, what);
    f.unit = f.referenceUnit = Unit::Count;
    f.value = whole - without;
    f.reference = whole;
    f.referenceName = QStringLiteral("the whole exchange; %1 without %2")
                          .arg(formatValue(without, Unit::Count), what);
    // With a share of 0 the list of checks stays empty, which marks the figure as information.
    if (share > 0)
        f.checks = {atMost(Check::Ratio, share)};
    f.note = QStringLiteral("against a build without %1: %2 instructions")
                 .arg(what)
                 .arg(without, 0, 'f', 0);
    // Either side missing makes the difference NaN. The build without the part is tested first, so
    // its reason is the one shown when both are absent; otherwise the caller's text is passed on,
    // and it is empty when the whole was measured.
    if (std::isnan(without))
        f.missing = QStringLiteral("no callgrind runs of the build without %1").arg(what);
    else
        f.missing = wholeMissing;
    return f;
}

void exchangeFigures(const BenchInputs &in, QList<Figure> &out)
{
    // Times, wire bytes and allocations come from this program, while the instruction counts of
    // the same kinds come from callgrind files. Either source can be absent without taking the
    // other's figures along, because each figure carries its own reason.
    const Program p(in, QStringLiteral("exchange_bench"));
    struct Kind {
        // Name of the run in exchange_bench. The member below it serves twice, as the kind in the
        // callgrind file names and as the middle part of the figure ids, so renaming it changes
        // both.
        const char *run;
        const char *callgrind;
        const char *label;
        double instructionBound; // 0: for information
    };
    // A steady run of exchanges allocates nothing: answered frame records and
    // their buffers are reused, and the read list turns by moving its node.
    static const Kind kinds[] = {
        {"BM_Exchange/link_read", "link-read", "32-word link read", kInstructionBound},
        {"BM_Exchange/screen_read", "screen-read", "32-word link read, screen list of 8",
         kInstructionBound},
        {"BM_Exchange/bit_write", "bit-write", "bit write", 0},
        {"BM_Exchange/relay_read", "relay-read", "32-word relay read", 0},
    };
    // What a part costs the exchange, side by side: the whole exchange
    // less the same exchanges in a build without the part, as a share
    // of the whole. The reference also names the count without it.
    struct Part {
        // Last part of the figure id, as in exchange.link-read.diagnostics.
        const char *id;
        const char *build; // prefix of its callgrind runs
        const char *what;
        double share; // 0: for information
    };
    // The build prefix goes straight before the kind: nodiag- and link-read select the files
    // callgrind.nodiag-link-read.<exchanges>. The plain runs do not match that pattern, because
    // the prefix is compared from the start of the file name.
    static const Part parts[] = {
        {"diagnostics", "nodiag-", "journal and statistics", kDiagnosticsShare},
        {"quality", "noquality-", "value quality", 0},
    };
    const QString group = QStringLiteral("1. whole exchanges from prepared replies");
    for (const Kind &k : kinds) {
        const QString run = QLatin1String(k.run);
        const QString id = QStringLiteral("exchange.") + QLatin1String(k.callgrind);
        QString why;
        // One benchmark iteration runs a batch of exchanges, so its time has to be divided by the
        // batch size: 64,000 ns for 100 exchanges are 640 ns each. If either number is missing,
        // the quotient is NaN.
        const double batch = p.counter(run, QStringLiteral("exchanges_per_iteration"), &why);
        const double perExchange = p.time(run, &why) / batch;
        // Shares why with the two lookups above, since the cost and the rate below need all three
        // numbers. A missing byte count therefore marks both figures as missing.
        const double bytes = p.counter(run, QStringLiteral("wire_bytes"), &why);
        const QString wire = QStringLiteral("wire, %1 bytes at 115200").arg(bytes);

        Figure cost;
        cost.id = id + QStringLiteral(".cost");
        cost.group = group;
        cost.name = QStringLiteral("%1: driver time per exchange").arg(QLatin1String(k.label));
        cost.value = perExchange;
        cost.reference = wireNs(bytes);
        cost.referenceName = wire;
        // Both bounds must hold. A thousandth of the wire time equals 1,000 ns at 1 ms on the
        // wire, which is about 11.5 characters at 115200 baud, so for longer exchanges the fixed
        // 1,000 ns is the stricter one: at 146 characters the ratio alone would allow about 12,700
        // ns.
        cost.checks = {atMost(Check::Ratio, 0.001), atMost(Check::Value, 1000.0)};
        cost.missing = why;
        out.append(cost);

        Figure rate;
        rate.id = id + QStringLiteral(".rate");
        rate.group = group;
        rate.name = QStringLiteral("%1: exchanges per second").arg(QLatin1String(k.label));
        rate.unit = rate.referenceUnit = Unit::PerSecond;
        // The cost figure turned over: 640 ns per exchange are 1,562,500 per second, against about
        // 79 per second for a line carrying 146 characters per exchange. It has no check, as the
        // cost figure already holds the targets.
        rate.value = 1e9 / perExchange;
        rate.reference = 1e9 / wireNs(bytes);
        rate.referenceName = QStringLiteral("the line at 115200");
        rate.missing = why;
        out.append(rate);

        Figure instructions;
        instructions.id = id + QStringLiteral(".instructions");
        instructions.group = group;
        instructions.name =
            QStringLiteral("%1: instructions per exchange (callgrind)").arg(QLatin1String(k.label));
        instructions.unit = instructions.referenceUnit = Unit::Count;
        // Depends only on files in the results directory, not on exchange_bench, so why plays no
        // part here and a NaN gets a reason of its own.
        instructions.value = instructionsPerExchange(in.directory, QLatin1String(k.callgrind));
        if (std::isnan(instructions.value))
            instructions.missing = QStringLiteral("no callgrind runs of exchange_count --kind %1")
                                       .arg(QLatin1String(k.callgrind));
        // The same exchanges counted in a build without journal and
        // statistics, where scripts/bench made one.
        const double plain = instructionsPerExchange(in.directory, QStringLiteral("nodiag-") +
                                                                       QLatin1String(k.callgrind));
        // The bound applies to the value alone, and the count without journal and statistics only
        // stands beside it. Without such runs the reference stays NaN, but the figure is not
        // marked missing, because its own measurement is there. Kinds with a bound of 0 get
        // neither reference nor check.
        if (k.instructionBound > 0) {
            instructions.reference = plain;
            instructions.referenceName = QStringLiteral("without journal and statistics");
            instructions.checks = {atMost(Check::Value, k.instructionBound)};
        }
        out.append(instructions);

        // Only the two link reads, which have a bound, are broken down by part; the bit write and
        // the relay read get no such figures. instructions is still readable here because the
        // append above copied it.
        if (k.instructionBound > 0) {
            for (const Part &part : parts) {
                const double without = instructionsPerExchange(
                    in.directory, QLatin1String(part.build) + QLatin1String(k.callgrind));
                out.append(partShare(id + QLatin1Char('.') + QLatin1String(part.id), group,
                                     QLatin1String(k.label), QLatin1String(part.what),
                                     instructions.value, without, part.share,
                                     instructions.missing));
            }
        }

        Figure allocs;
        // Separate from why, so that a missing time or byte count does not make a measured
        // allocation count look missing.
        QString allocWhy;
        allocs.id = id + QStringLiteral(".allocations");
        allocs.group = group;
        allocs.name =
            QStringLiteral("%1: heap allocations per exchange").arg(QLatin1String(k.label));
        allocs.unit = allocs.referenceUnit = Unit::Count;
        allocs.value = p.counter(run, QStringLiteral("allocations"), &allocWhy);
        allocs.reference = 0;
        allocs.referenceName = QStringLiteral("none: records, buffers and list nodes reused");
        // A count cannot be negative, so this demands exactly zero; a single allocation in a
        // steady run fails it. The reference of 0 is there to be read, and the check is on the
        // value because a ratio to zero means nothing.
        allocs.checks = {atMost(Check::Value, 0)};
        allocs.missing = allocWhy;
        out.append(allocs);
    }
}

// The same exchanges in the ARM build (arm-linux-gnueabihf, Thumb-2),
// counted by the qemu-arm plugin, against the x86-64 count of callgrind;
// the memory barriers beside them, against the exclusive load-store pairs
// of the atomic read-modify-writes that need most of them.
void armhfFigures(const BenchInputs &in, QList<Figure> &out)
{
    struct Kind {
        // The kind in the names of the armhf files and of the callgrind files alike, which is what
        // lets one string fetch both sides of the comparison.
        const char *id;
        const char *label;
        double bound; // 0: for information
    };
    static const Kind kinds[] = {
        {"link-read", "32-word link read", kArmLinkReadBound},
        {"screen-read", "32-word link read, screen list of 8", kArmScreenReadBound},
        {"bit-write", "bit write", 0},
        {"relay-read", "32-word relay read", 0},
    };
    const QString group =
        QStringLiteral("1a. whole exchanges on armhf (qemu-arm, insn_count plugin)");
    const QString none = QStringLiteral("no qemu-arm runs of the ARM exchange_count --kind %1");
    for (const Kind &k : kinds) {
        const QString kind = QLatin1String(k.id);
        const QString label = QLatin1String(k.label);
        Figure f;
        f.id = QStringLiteral("armhf.%1.instructions").arg(kind);
        f.group = group;
        f.name = QStringLiteral("%1: ARM instructions per exchange").arg(label);
        f.unit = f.referenceUnit = Unit::Count;
        // Taken from the lines the counting plugin writes, by the difference between a long and a
        // short run. Work done once per run inside the counted windows therefore drops out.
        f.value = armhfPerExchange(in.directory, kind, QStringLiteral("instructions"));
        // Counts of two different instruction sets, set side by side for scale. Only the ARM value
        // is checked, and a missing callgrind run leaves the reference NaN without marking the
        // figure missing.
        f.reference = instructionsPerExchange(in.directory, kind);
        f.referenceName = QStringLiteral("x86-64 instructions (callgrind)");
        if (k.bound > 0)
            f.checks = {atMost(Check::Value, k.bound)};
        if (std::isnan(f.value))
            f.missing = none.arg(kind);
        out.append(f);

        Figure b;
        b.id = QStringLiteral("armhf.%1.barriers").arg(kind);
        b.group = group;
        b.name = QStringLiteral("%1: memory barriers per exchange (dmb, dsb, isb)").arg(label);
        b.unit = b.referenceUnit = Unit::Count;
        // Has to start from 0, because a new Figure holds NaN and adding to that would give NaN
        // whatever the files say.
        b.value = 0;
        // The three counts are summed, and one NaN among them makes the sum NaN. A kind of barrier
        // that never ran does no harm: the plugin writes a line for it with the count 0. With 12
        // dmb, 0 dsb and 1 isb per exchange the value is 13.
        for (const char *name : {"dmb", "dsb", "isb"})
            b.value += armhfPerExchange(in.directory, kind, QLatin1String(name));
        // Exclusive loads stand for the pairs. The plugin counts executions, so a load repeated
        // after a failed store counts again.
        b.reference = armhfPerExchange(in.directory, kind, QStringLiteral("ldrex"));
        b.referenceName = QStringLiteral("exclusive load-store pairs");
        if (std::isnan(b.value))
            b.missing = none.arg(kind);
        out.append(b);
    }
}

// The same exchanges through the context entry points (tarvik_context.h)
// on an instance of their own, against the legacy ones on PLC_driver: on
// x86-64 (callgrind) and on the armhf guest, instructions and barriers. The
// goal is no more than through the legacy interface.
void contextFigures(const BenchInputs &in, QList<Figure> &out)
{
    struct Kind {
        // The legacy kind. With context- put before it, it names the runs through the context
        // interface, so the two sides of a figure differ in that prefix only.
        const char *id;
        const char *label;
    };
    static const Kind kinds[] = {{"link-read", "32-word link read"},
                                 {"screen-read", "32-word link read, screen list of 8"},
                                 {"bit-write", "bit write"},
                                 {"relay-read", "32-word relay read"}};
    const QString group = QStringLiteral("1b. whole exchanges through the context interface");
    for (const Kind &k : kinds) {
        const QString kind = QLatin1String(k.id);
        // Used for both counters: callgrind.context-link-read.<exchanges> on x86-64 and
        // armhf.context-link-read.<exchanges> on the guest.
        const QString context = QStringLiteral("context-") + kind;
        const QString label = QLatin1String(k.label);

        Figure x86;
        x86.id = QStringLiteral("context.%1.instructions").arg(kind);
        x86.group = group;
        x86.name = QStringLiteral("%1: instructions per exchange (callgrind)").arg(label);
        x86.unit = x86.referenceUnit = Unit::Count;
        x86.value = instructionsPerExchange(in.directory, context);
        x86.reference = instructionsPerExchange(in.directory, kind);
        x86.referenceName = QStringLiteral("through the legacy entry points");
        // No allowance for noise: 1,700 against 1,700 passes and 1,701 against 1,700 does not.
        // That is workable for instruction counts, where a time would need a margin.
        x86.checks = {atMost(Check::Ratio, 1.0)};
        if (std::isnan(x86.value))
            x86.missing =
                QStringLiteral("no callgrind runs of exchange_count --kind %1 --context").arg(kind);
        out.append(x86);

        // Of the barriers only dmb is compared here, unlike the barriers figure of armhfFigures,
        // which also adds dsb and isb. The name is at once the key in the plugin's output and the
        // last part of the figure id.
        for (const char *name : {"instructions", "dmb"}) {
            const bool barriers = QLatin1String(name) == QLatin1String("dmb");
            Figure arm;
            arm.id = QStringLiteral("context.armhf.%1.%2").arg(kind, QLatin1String(name));
            arm.group = group;
            arm.name = QStringLiteral("%1: ARM %2 per exchange")
                           .arg(label, barriers ? QStringLiteral("barriers (dmb)")
                                                : QStringLiteral("instructions"));
            arm.unit = arm.referenceUnit = Unit::Count;
            arm.value = armhfPerExchange(in.directory, context, QLatin1String(name));
            arm.reference = armhfPerExchange(in.directory, kind, QLatin1String(name));
            arm.referenceName = QStringLiteral("through the legacy entry points");
            arm.checks = {atMost(Check::Ratio, 1.0)};
            // Tests the runs through the context interface only. The legacy runs are the same ones
            // armhfFigures reports on, with a reason of their own when they are absent.
            if (std::isnan(arm.value))
                arm.missing =
                    QStringLiteral("no qemu-arm runs of exchange_count --kind %1 --context")
                        .arg(kind);
            out.append(arm);
        }
    }
}

void listFigures(const BenchInputs &in, QList<Figure> &out)
{
    // Three figures for each station mode: growth with the number of items, gain over the literal
    // build, and the cost when the lists change by turns. All are whole rebuild times, and the
    // 10,000-item literal run is the reference for two of them.
    const Program p(in, QStringLiteral("lists_bench"));
    const QString group = QStringLiteral("2. ReCreatReadVarList");
    for (const char *mode : {"SingleStation", "MultiStation"}) {
        // The mode is spelled as in the benchmark names, BM_SingleStation and BM_MultiStation; the
        // label derived from it is what the ids and the names shown use.
        const QString m = QLatin1String(mode);
        const QString label = m == QLatin1String("SingleStation") ? QStringLiteral("single-station")
                                                                  : QStringLiteral("multi-station");
        QString why;
        Figure scale;
        scale.id = QStringLiteral("lists.%1.scale").arg(label);
        scale.group = group;
        scale.name = QStringLiteral("%1: 100,000 items").arg(label);
        scale.value = p.time(QStringLiteral("BM_%1/100000").arg(m), &why);
        scale.reference = p.time(QStringLiteral("BM_%1/10000").arg(m), &why);
        scale.referenceName = QStringLiteral("10,000 items");
        // Ten times the items may take 15 times as long. Linear work gives 10 and n log n gives
        // 12.5, as log 100,000 / log 10,000 is 5/4, so both pass with room for cache effects,
        // while quadratic work would give 100.
        scale.checks = {atMost(Check::Ratio, 15.0)};
        scale.missing = why;
        out.append(scale);

        // Without this the reason of the figure before would stay, since setWhy never overwrites
        // one, and a figure that was measured would be reported as missing.
        why.clear();
        Figure literal;
        literal.id = QStringLiteral("lists.%1.literal").arg(label);
        literal.group = group;
        literal.name = QStringLiteral("%1: 10,000 items").arg(label);
        literal.value = p.time(QStringLiteral("BM_%1/10000").arg(m), &why);
        literal.reference = p.time(QStringLiteral("BM_%1Literal/10000").arg(m), &why);
        literal.referenceName = QStringLiteral("literal quadratic build");
        // If the literal build takes 50 ms, the rebuild may take 1 ms. The check runs on the ratio
        // value / reference, so a speed-up has to be written as its inverse.
        literal.checks = {atMost(Check::Ratio, 1.0 / 50.0)};
        literal.note = QStringLiteral("ratio 0.02 = 50 times faster");
        literal.missing = why;
        out.append(literal);

        why.clear();
        Figure alternating;
        alternating.id = QStringLiteral("lists.%1.alternating").arg(label);
        alternating.group = group;
        alternating.name = QStringLiteral("%1: 10,000 items, three lists by turns").arg(label);
        // The same reference as the figure above, so the two can be compared directly. There is no
        // check: this is the costlier case, shown for information.
        alternating.value = p.time(QStringLiteral("BM_%1Alternating/10000").arg(m), &why);
        alternating.reference = p.time(QStringLiteral("BM_%1Literal/10000").arg(m), &why);
        alternating.referenceName = QStringLiteral("literal quadratic build");
        alternating.note = QStringLiteral("a screen change: no record holds the new texts yet");
        alternating.missing = why;
        out.append(alternating);
    }
}

void imageFigures(const BenchInputs &in, QList<Figure> &out)
{
    // Group 3 asks how a read of 100 words depends on the number of cells, group 4 gives the plain
    // array reads for comparison. Only the scale figure carries a target.
    const Program p(in, QStringLiteral("image_bench"));
    const QString group3 = QStringLiteral("3. GetRegisterData, per-station cells");
    const QString group4 = QStringLiteral("4. GetRegisterData, single-station arrays");
    const QString run = QStringLiteral("BM_PerStationRead100Words");

    QString why;
    Figure scale;
    scale.id = QStringLiteral("image.station.scale");
    scale.group = group3;
    scale.name = QStringLiteral("100 words, 100,000 cells");
    scale.value = p.time(run + QStringLiteral("/100000"), &why);
    scale.reference = p.time(run + QStringLiteral("/1000"), &why);
    scale.referenceName = QStringLiteral("1,000 cells");
    // A hundred times the cells may at most double the time of the same read. A scan over the
    // cells would come out near 100, so this fails as soon as the lookup depends on the cell count
    // in that way.
    scale.checks = {atMost(Check::Ratio, 2.0)};
    scale.missing = why;
    out.append(scale);

    for (const char *cells : {"1000", "100000"}) {
        const QString n = QLatin1String(cells);
        // The literal run is looked up under several names, and the first that the results hold is
        // used. When there is none, the reason names the first of them.
        const QString literalRun =
            p.anyOf({QStringLiteral("BM_PerStationRead100WordsLiteral/%1").arg(n),
                     QStringLiteral("BM_PerStationRead100WordsLinear/%1").arg(n),
                     QStringLiteral("BM_PerStationLiteralRead100Words/%1").arg(n),
                     QStringLiteral("BM_LiteralPerStationRead100Words/%1").arg(n),
                     QStringLiteral("BM_PerStationReadLiteral/%1").arg(n)});
        why.clear();
        Figure literal;
        literal.id = QStringLiteral("image.station.literal.%1").arg(n);
        literal.group = group3;
        literal.name = QStringLiteral("100 words, %1 cells")
                           .arg(n == QLatin1String("1000") ? QStringLiteral("1,000")
                                                           : QStringLiteral("100,000"));
        // The same runs as in the scale figure, here each set against the literal scan at its own
        // number of cells.
        literal.value = p.time(run + QLatin1Char('/') + n, &why);
        literal.reference = p.time(literalRun, &why);
        literal.referenceName = QStringLiteral("literal linear scan");
        literal.missing = why;
        out.append(literal);
    }

    // The word as written completes the benchmark name, BM_SingleStationRead100Words; its
    // lower-case form goes into the id and the name, as in image.single.words. These figures have
    // neither reference nor check.
    for (const char *what : {"Words", "Bits"}) {
        why.clear();
        Figure single;
        single.id = QStringLiteral("image.single.%1").arg(QString::fromLatin1(what).toLower());
        single.group = group4;
        single.name = QStringLiteral("100 %1").arg(QString::fromLatin1(what).toLower());
        single.value =
            p.time(QStringLiteral("BM_SingleStationRead100%1").arg(QLatin1String(what)), &why);
        single.missing = why;
        out.append(single);
    }
}

void latencyFigures(const BenchInputs &in, QList<Figure> &out)
{
    // Each station mode is one run that carries every counter of its phases, so value and
    // reference come from the same process. The table lists which counters belong together; the
    // loop over it does the scaling, the checks and the notes.
    const Program p(in, QStringLiteral("latency_bench"));
    for (const int mode : {0, 1}) {
        const QString run = QStringLiteral("BM_ScreenWaits/multi_station:%1").arg(mode);
        const QString label =
            mode ? QStringLiteral("multi-station") : QStringLiteral("single-station");
        const QString group =
            QStringLiteral("5. screen waits, line flat out, 10,000-item rebuilds (%1)").arg(label);
        struct Row {
            const char *id;
            const char *name;
            const char *counter;
            // Null where there is nothing to compare with, as for the rebuild time itself: a phase
            // without rebuilds has none. The loop has to test it before making a counter name of
            // it.
            const char *reference;
            double bound; // us; 0 for information
            // The default serves every row but list.hold, which is measured against the screens
            // alone and says so as the last entry of its row.
            const char *referenceName = "line flat out, no rebuild";
        };
        static const Row rows[] = {
            {"list.hold", "listMutex: longest hold, rebuilds without the line (probe)",
             "hold_max_us", "alone_hold_max_us", 100, "the screens alone"},
            {"image.p99", "imageMutex: GetRegisterData 100 words, p99", "image_p99_us",
             "ref_image_p99_us", 100},
            {"image.max", "imageMutex: GetRegisterData 100 words, max", "image_max_us",
             "ref_image_max_us", 1000},
            {"list.p99", "listMutex: AddListWriteVar, p99", "list_p99_us", "ref_list_p99_us", 100},
            {"list.max", "listMutex: AddListWriteVar, max, less the screen's run-queue time",
             "list_oncore_max_us", "ref_list_oncore_max_us", 1000},
            {"list.max.seen", "listMutex: AddListWriteVar, max as the screen saw it", "list_max_us",
             "ref_list_max_us", 0},
            {"line.stall", "line: longest exchange-loop turn", "line_stall_max_us",
             "ref_line_stall_max_us", 1000},
            {"rebuild", "ReCreatReadVarList 10,000 items under load, max", "rebuild_max_us",
             nullptr, 0},
        };
        for (const Row &r : rows) {
            QString why;
            Figure f;
            f.id = QStringLiteral("latency.%1.%2").arg(label, QLatin1String(r.id));
            f.group = group;
            f.name = QLatin1String(r.name);
            // The counters are in microseconds and the unit of a Figure is nanoseconds unless set
            // otherwise, hence the factor 1e3: 37.5 us become 37,500 ns. The bound below is scaled
            // in the same way, and the two must stay in step.
            f.value = 1e3 * p.counter(run, QLatin1String(r.counter), &why);
            if (r.reference) {
                f.reference = 1e3 * p.counter(run, QLatin1String(r.reference), &why);
                f.referenceName = QLatin1String(r.referenceName);
            }
            if (r.bound > 0)
                f.checks = {atMost(Check::Value, 1e3 * r.bound)};
            f.missing = why;
            // The notes pass nullptr for the reason, so a counter that serves only a note cannot
            // mark a measured figure as missing.
            if (QLatin1String(r.id) == QLatin1String("rebuild"))
                f.note = QStringLiteral("median %1, read list of %2 requests")
                             .arg(formatValue(
                                 1e3 * p.counter(run, QStringLiteral("rebuild_p50_us"), nullptr),
                                 Unit::Nanoseconds))
                             .arg(p.counter(run, QStringLiteral("read_list"), nullptr));
            if (QLatin1String(r.id) == QLatin1String("list.hold"))
                f.note =
                    QStringLiteral("%1 holds over 100 us in %2 rebuilds; %3 waits left out, the "
                                   "probe lost its core")
                        .arg(p.counter(run, QStringLiteral("hold_over_100us"), nullptr))
                        .arg(p.counter(run, QStringLiteral("hold_rebuilds"), nullptr))
                        .arg(p.counter(run, QStringLiteral("hold_probe_switched"), nullptr));
            if (QLatin1String(r.id) == QLatin1String("list.max.seen"))
                f.note = QStringLiteral("the scheduler's: a woken screen queued behind the "
                                        "flat-out line thread, no lock held");
            if (QLatin1String(r.id) == QLatin1String("line.stall"))
                f.note = QStringLiteral("line thread preempted %1 times in the loaded phase")
                             .arg(p.counter(run, QStringLiteral("line_preempted"), nullptr));
            out.append(f);
        }
        QString why;
        // Shows what the rebuilds cost the line as a whole, beside the longest single turn in the
        // table above. It is a rate read straight from the counter, so no scaling applies, and it
        // has no target.
        Figure turns;
        turns.id = QStringLiteral("latency.%1.line.rate").arg(label);
        turns.group = group;
        turns.name = QStringLiteral("line: exchange-loop turns per second");
        turns.unit = turns.referenceUnit = Unit::PerSecond;
        turns.value = p.counter(run, QStringLiteral("line_steps_per_s"), &why);
        turns.reference = p.counter(run, QStringLiteral("ref_line_steps_per_s"), &why);
        turns.referenceName = QStringLiteral("no rebuild");
        turns.missing = why;
        out.append(turns);
    }
}

// The raw wait of a screen's AddListWriteVar as a small panel sees it: on
// two CPUs, the line paced at 115,200 baud, with the 10,000-item rebuilds
// against the same line without them, in the same run. Each phase's samples
// are pooled over interleaved rounds; the target's figures are those of the
// repetition with the median ratio, the others medians over repetitions.
constexpr double kPacedWaitRatio = 2.0;

void pacedLatencyFigures(const BenchInputs &in, QList<Figure> &out)
{
    // Reads the same program as latencyFigures but other runs, BM_PacedScreenWaits. Many rows have
    // the same short ids in both, and the word paced in the full id is what keeps the two sets
    // apart.
    const Program p(in, QStringLiteral("latency_bench"));
    for (const int mode : {0, 1}) {
        const QString run = QStringLiteral("BM_PacedScreenWaits/multi_station:%1").arg(mode);
        const QString label =
            mode ? QStringLiteral("multi-station") : QStringLiteral("single-station");
        const QString group = QStringLiteral("5. screen waits, line paced at 115,200 on two "
                                             "CPUs, 10,000-item rebuilds (%1)")
                                  .arg(label);
        struct Row {
            const char *id;
            const char *name;
            const char *counter;
            const char *reference;
            // Bounds the ratio here, not the value in microseconds as in latencyFigures. Only
            // list.p999 has one; the other rows help to explain it when it moves.
            double ratioBound; // 0 for information
        };
        static const Row rows[] = {
            {"list.p999", "listMutex: AddListWriteVar as the screen saw it, p99.9", "list_p999_us",
             "ref_list_p999_us", kPacedWaitRatio},
            {"list.p99", "listMutex: AddListWriteVar as the screen saw it, p99", "list_p99_us",
             "ref_list_p99_us", 0},
            {"list.max", "listMutex: AddListWriteVar as the screen saw it, max", "list_max_us",
             "ref_list_max_us", 0},
            {"list.oncore.p999",
             "listMutex: AddListWriteVar less the screen's run-queue time, "
             "p99.9",
             "list_oncore_p999_us", "ref_list_oncore_p999_us", 0},
            {"image.p999", "imageMutex: GetRegisterData 100 words, p99.9", "image_p999_us",
             "ref_image_p999_us", 0},
            {"line.stall", "line: longest exchange-loop turn beyond its wire time",
             "line_stall_max_us", "ref_line_stall_max_us", 0},
            {"rebuild", "ReCreatReadVarList 10,000 items, max", "rebuild_max_us", nullptr, 0},
        };
        for (const Row &r : rows) {
            QString why;
            Figure f;
            f.id = QStringLiteral("latency.paced.%1.%2").arg(label, QLatin1String(r.id));
            f.group = group;
            f.name = QLatin1String(r.name);
            if (r.ratioBound > 0) {
                // The repetition of the median ratio, its two figures side by
                // side: a ratio of medians could pair a quiet repetition's
                // figure with a noisy one's.
                const QString by = QStringLiteral("list_p999_ratio");
                // Repetitions of 40/20, 90/60 and 50/50 us have the ratios 2.0, 1.5 and 1.0. The
                // median ratio picks the second, so 90 and 60 are reported and their ratio is 1.5.
                // The medians taken one by one would be 50 and 50, a ratio of 1.0 that comes from
                // two different repetitions.
                f.value = 1e3 * p.counterAtMedianOf(run, by, QLatin1String(r.counter), &why);
                f.reference = 1e3 * p.counterAtMedianOf(run, by, QLatin1String(r.reference), &why);
                f.checks = {atMost(Check::Ratio, r.ratioBound)};
            } else {
                // Rows without a target take the counter as the results give it, so their value
                // and reference need not stem from the same repetition.
                f.value = 1e3 * p.counter(run, QLatin1String(r.counter), &why);
                if (r.reference)
                    f.reference = 1e3 * p.counter(run, QLatin1String(r.reference), &why);
            }
            if (r.reference)
                f.referenceName = QStringLiteral("the same line, no rebuild");
            f.missing = why;
            const QString id = QLatin1String(r.id);
            // The short id decides which note is added, so a row renamed in the table loses its
            // note unless the comparison here is renamed with it.
            if (id == QLatin1String("list.p999"))
                f.note =
                    QStringLiteral("the repetition of the median ratio; %1 waits in each phase of "
                                   "%2 rounds")
                        .arg(p.counter(run, QStringLiteral("list_samples"), nullptr))
                        .arg(p.counter(run, QStringLiteral("rounds"), nullptr));
            if (id == QLatin1String("list.oncore.p999"))
                f.note = QStringLiteral("the span read includes the two readings of the "
                                        "run-queue time");
            if (id == QLatin1String("line.stall"))
                f.note =
                    QStringLiteral("%1 exchange-loop turns per second, %2 without rebuilds")
                        .arg(p.counter(run, QStringLiteral("line_steps_per_s"), nullptr), 0, 'f', 0)
                        .arg(p.counter(run, QStringLiteral("ref_line_steps_per_s"), nullptr), 0,
                             'f', 0);
            if (id == QLatin1String("rebuild"))
                f.note = QStringLiteral("median %1, read list of %2 requests")
                             .arg(formatValue(
                                 1e3 * p.counter(run, QStringLiteral("rebuild_p50_us"), nullptr),
                                 Unit::Nanoseconds))
                             .arg(p.counter(run, QStringLiteral("read_list"), nullptr));
            out.append(f);
        }
    }
}

void ptyFigures(const BenchInputs &in, QList<Figure> &out)
{
    // Four parts: what the pseudo-terminal itself can carry, the host process against that floor,
    // its use of a paced line, and what an exchange costs the process. The raw exchange floor is
    // computed before the host figure because it is that figure's reference.
    const Program p(in, QStringLiteral("pty_bench"));
    const QString group = QStringLiteral("6. end to end over a pseudo-terminal");
    QString floorWhy;
    // Turns a time in nanoseconds into a rate: 8,000 ns for a round trip are 125,000 per second. A
    // missing run gives NaN, which the division passes on.
    const double roundTrip = 1e9 / p.time(QStringLiteral("BM_PtyFloor/round_trip"), &floorWhy);
    Figure rt;
    rt.id = QStringLiteral("pty.floor.round_trip");
    rt.group = group;
    rt.name = QStringLiteral("floor: raw write/read, 11 bytes out, 133 back");
    rt.unit = rt.referenceUnit = Unit::PerSecond;
    rt.value = roundTrip;
    rt.missing = floorWhy;
    out.append(rt);

    QString exchangeWhy;
    // Kept in a variable because it is used twice, as the value of this figure and as the
    // reference of the host's poll rate.
    const double floorExchange = 1e9 / p.time(QStringLiteral("BM_PtyFloor/exchange"), &exchangeWhy);
    Figure ex;
    ex.id = QStringLiteral("pty.floor.exchange");
    ex.group = group;
    ex.name = QStringLiteral("floor: raw exchange, 1/1 then 11/133 bytes");
    ex.unit = ex.referenceUnit = Unit::PerSecond;
    ex.value = floorExchange;
    ex.missing = exchangeWhy;
    out.append(ex);

    QString why;
    Figure host;
    host.id = QStringLiteral("pty.host");
    host.group = group;
    host.name = QStringLiteral("tarvik-host poll against tarvik-sim, 32-word read");
    host.unit = host.referenceUnit = Unit::PerSecond;
    host.value = p.counter(QStringLiteral("BM_HostPoll"), QStringLiteral("exchanges_per_s"), &why);
    host.reference = floorExchange;
    host.referenceName = QStringLiteral("raw exchange floor");
    // The host must reach at least half of what bare reads and writes of the same byte counts
    // reach. At a floor of 50,000 exchanges per second that is 25,000.
    host.checks = {atLeast(Check::Ratio, 0.5)};
    host.missing = why;
    out.append(host);

    // Against a simulator that holds every reply for its wire time: the
    // share of the wire's limit the host gets through.
    const struct {
        int baud;
        double goal;
    } rates[] = {{9600, 0.95}, {115200, 0.95}, {921600, 0.85}};
    // The 146 characters of an exchange, 1 + 1 + 11 + 133, last about 152 ms at 9600 baud, 12.7 ms
    // at 115200 and 1.6 ms at 921600. A fixed delay per exchange thus weighs most on the fastest
    // line, which has the lowest goal: 0.1 ms is 6 percent there and under 1 percent at 115200.
    for (const auto &r : rates) {
        const QString run = QStringLiteral("BM_LineUse/%1").arg(r.baud);
        QString useWhy;
        Figure use;
        use.id = QStringLiteral("pty.line_use.%1").arg(r.baud);
        use.group = group;
        use.name = QStringLiteral("tarvik-host against tarvik-sim --pace at %1 baud").arg(r.baud);
        use.unit = use.referenceUnit = Unit::PerSecond;
        use.value = p.counter(run, QStringLiteral("exchanges_per_s"), &useWhy);
        // The limit is a counter of the same run and not a result of wireNs, which knows one rate
        // only.
        use.reference = p.counter(run, QStringLiteral("wire_limit_per_s"), &useWhy);
        use.referenceName = QStringLiteral("wire limit, 146 characters 8N1");
        use.checks = {atLeast(Check::Ratio, r.goal)};
        use.missing = useWhy;
        out.append(use);
    }

    // What one 32-word read exchange (a link exchange: probe and request)
    // costs the host process, beside a libmodbus RTU client's read of 32
    // holding registers on a pty of its own, both against a paced peer.
    struct Cost {
        const char *counter;
        const char *id;
        const char *what;
        Unit unit;
        // The CPU time is judged against the libmodbus client, since it depends on the machine.
        // The two counts have fixed limits of their own, and the client's counts only stand beside
        // them.
        Check check;
    };
    const Cost costs[] = {
        {"cpu_us_per_exchange", "cpu", "CPU (user + sys) per exchange", Unit::Nanoseconds,
         atMost(Check::Ratio, 1.5)},
        {"syscalls_per_exchange", "syscalls", "system calls per exchange", Unit::Count,
         atMost(Check::Value, 8)},
        {"switches_per_exchange", "switches", "context switches per exchange", Unit::Count,
         atMost(Check::Value, 2)},
    };
    for (const int baud : {115200, 921600}) {
        const QString hostRun = QStringLiteral("BM_LoopCost/host/%1").arg(baud);
        const QString modbusRun = QStringLiteral("BM_LoopCost/modbus/%1").arg(baud);
        for (const Cost &c : costs) {
            QString why;
            // Only the CPU counter is in microseconds and has to become nanoseconds; the counts go
            // through unchanged. The unit decides, so a new row with a time in another unit would
            // need its own factor.
            const double scale = c.unit == Unit::Nanoseconds ? 1000.0 : 1.0;
            Figure f;
            f.id = QStringLiteral("pty.loop.%1.%2").arg(QLatin1String(c.id)).arg(baud);
            f.group = group;
            f.name =
                QStringLiteral("tarvik-host, %1, %2 baud").arg(QLatin1String(c.what)).arg(baud);
            f.unit = f.referenceUnit = c.unit;
            f.value = scale * p.counter(hostRun, QLatin1String(c.counter), &why);
            // The client's counters have the same names as the host's, so one table entry fetches
            // both sides. A missing client run marks the figure as missing, even where the check
            // needs the value alone.
            f.reference = scale * p.counter(modbusRun, QLatin1String(c.counter), &why);
            f.referenceName = QStringLiteral("libmodbus RTU client");
            f.checks = {c.check};
            f.missing = why;
            // The number of frames puts the two counts in proportion, since an exchange may
            // consist of more than one request and reply. It is left out for the CPU time.
            if (c.unit == Unit::Count)
                f.note =
                    QStringLiteral("%1 frames per exchange")
                        .arg(p.counter(hostRun, QStringLiteral("frames_per_exchange"), nullptr), 0,
                             'f', 2);
            out.append(f);
        }
    }
}

// The quality calls on 100 units stored by good replies, counted per call
// under callgrind (screen_count), against GetRegisterData on the same range.
void qualityCallFigures(const BenchInputs &in, QList<Figure> &out)
{
    struct Image {
        // Also the third part of the figure id, and the word missingRuns tests to add
        // --multi-station. A changed name has to match the files, the id and that test.
        const char *id; // last part of the callgrind runs' names
        const char *group;
    };
    static const Image images[] = {
        {"single", "7. quality calls, single-station arrays: instructions per call (callgrind)"},
        {"cells", "8. quality calls, per-station cells: instructions per call (callgrind)"},
    };
    struct Call {
        const char *kind; // screen_count --kind
        const char *function;
        const char *units;
        // Only GetRegisterQuality on words has to meet the ratio. The other three rows are
        // reported without a check.
        bool target; // else for information
    };
    static const Call calls[] = {
        {"quality", "GetRegisterQuality", "words", true},
        {"quality", "GetRegisterQuality", "bits", false},
        {"data-quality", "GetRegisterDataQuality", "words", false},
        {"data-quality", "GetRegisterDataQuality", "bits", false},
    };
    // Rebuilds the screen_count options that would make the runs: data-quality, bits and cells
    // give --kind data-quality --bits --multi-station. Words and single are the defaults and add
    // nothing.
    const auto missingRuns = [](const QString &kind, const QString &units, const QString &image) {
        return QStringLiteral("no callgrind runs of screen_count --kind %1%2%3")
            .arg(kind, units == QLatin1String("bits") ? QStringLiteral(" --bits") : QString(),
                 image == QLatin1String("cells") ? QStringLiteral(" --multi-station") : QString());
    };
    for (const Image &image : images) {
        const QString where = QLatin1String(image.id);
        for (const Call &c : calls) {
            const QString kind = QLatin1String(c.kind);
            const QString units = QLatin1String(c.units);
            Figure f;
            f.id = QStringLiteral("quality_call.%1.%2.%3").arg(where, kind, units);
            f.group = QLatin1String(image.group);
            f.name = QStringLiteral("%1, 100 %2").arg(QLatin1String(c.function), units);
            f.unit = f.referenceUnit = Unit::Count;
            // Files named callgrind.screen-quality-words-single.<calls>, against
            // callgrind.screen-get-words-single.<calls>. The calls take the place of exchanges in
            // perExchange, so the result is instructions per call.
            f.value = instructionsPerExchange(
                in.directory, QStringLiteral("screen-%1-%2-%3").arg(kind, units, where));
            f.reference = instructionsPerExchange(
                in.directory, QStringLiteral("screen-get-%1-%2").arg(units, where));
            f.referenceName = QStringLiteral("GetRegisterData, 100 %1").arg(units);
            if (c.target)
                f.checks = {atMost(Check::Ratio, kQualityCallRatio)};
            // Both sides are tested, as the ratio is the point of the figure and needs both. The
            // reason names the quality runs first, and the runs of the get kind only when those
            // are there.
            if (std::isnan(f.value))
                f.missing = missingRuns(kind, units, where);
            else if (std::isnan(f.reference))
                f.missing = missingRuns(QStringLiteral("get"), units, where);
            out.append(f);
        }
    }
}

void scheduleFigures(const BenchInputs &in, QList<Figure> &out)
{
    // One figure only: the same choice with 100,000 entries beside it that can never be sent, and
    // with none. It guards against a choice that walks over such entries on every call.
    Figure f;
    f.id = QStringLiteral("schedule.unbuildable.100000");
    f.group = QStringLiteral(
        "9. ComCommunication beside read-list entries no frame carries: instructions per "
        "choosing call (callgrind)");
    f.name = QStringLiteral("one 32-word link read beside 100,000 reads of area 12");
    f.unit = f.referenceUnit = Unit::Count;
    // The number in the kind is the count of such entries; the number of calls follows it in the
    // file name after another dot.
    f.value = instructionsPerExchange(in.directory, QStringLiteral("schedule-100000"));
    f.reference = instructionsPerExchange(in.directory, QStringLiteral("schedule-0"));
    f.referenceName = QStringLiteral("the same read alone");
    // A choice of 500 instructions alone may take 1,000 beside the 100,000 entries. A scan
    // spending a single instruction on each of them would already add 100,000 and fail by far.
    f.checks = {atMost(Check::Ratio, kUnbuildableChoiceRatio)};
    const auto missingRuns = [](int n) {
        return QStringLiteral("no callgrind runs of schedule_count --unbuildable %1").arg(n);
    };
    // Reports the side that is absent with the option that makes its runs; when both are, the run
    // with 100,000 entries is named.
    if (std::isnan(f.value))
        f.missing = missingRuns(100000);
    else if (std::isnan(f.reference))
        f.missing = missingRuns(0);
    out.append(f);
}

// One turn of a multi-station read list, link mode, block size 32, merged
// and not (station_cycle_bench): exchanges, and the line's time at 115,200
// baud computed from the frames' and replies' characters and the quiet
// times after the replies.
void stationCycleFigures(const BenchInputs &in, QList<Figure> &out)
{
    const Program p(in, QStringLiteral("station_cycle_bench"));
    const QString group =
        QStringLiteral("10. multi-station read list over 256 stations, link mode, block size 32");
    for (const char *n : {"1000", "10000", "100000"}) {
        const QString count = QLatin1String(n);
        const QString plainRun = QStringLiteral("BM_StationCycle/%1/merged:0").arg(count);
        const QString mergedRun = QStringLiteral("BM_StationCycle/%1/merged:1").arg(count);
        // The locale is fixed so that 10000 reads 10,000 on every machine. Run names and ids keep
        // the bare number, which makes them stable keys.
        const QString variables =
            QLocale(QLocale::English, QLocale::UnitedStates).toString(count.toInt());

        QString why;
        Figure exchanges;
        exchanges.id = QStringLiteral("station_cycle.%1.exchanges").arg(count);
        exchanges.group = group;
        exchanges.name = QStringLiteral("%1 variables: exchanges per cycle, merged").arg(variables);
        exchanges.unit = exchanges.referenceUnit = Unit::Count;
        // The merged list is the value and the default the reference, so a ratio below 1 is what
        // merging saves: 250 exchanges instead of 1,000 give 0.25.
        exchanges.value = p.counter(mergedRun, QStringLiteral("exchanges"), &why);
        exchanges.reference = p.counter(plainRun, QStringLiteral("exchanges"), &why);
        exchanges.referenceName = QStringLiteral("not merged (the default)");
        // Merging never adds a request: each block joins one or opens one.
        exchanges.checks = {atMost(Check::Ratio, 1.0)};
        exchanges.missing = why;
        out.append(exchanges);

        why.clear();
        Figure cycle;
        cycle.id = QStringLiteral("station_cycle.%1.cycle_time").arg(count);
        cycle.group = group;
        cycle.name = QStringLiteral("%1 variables: cycle time at 115200, merged").arg(variables);
        // The counter is in seconds and the figure in nanoseconds: 12.5 s become 1.25e10. No check
        // is set, because a merged request also reads the gaps between its variables, and fewer
        // exchanges can carry more characters.
        cycle.value = 1e9 * p.counter(mergedRun, QStringLiteral("cycle_s"), &why);
        cycle.reference = 1e9 * p.counter(plainRun, QStringLiteral("cycle_s"), &why);
        cycle.referenceName = QStringLiteral("not merged (the default)");
        cycle.note = QStringLiteral("characters of frames and replies, 1.5 quiet after each "
                                    "reply, 10 bits each; gaps are read with their neighbours");
        cycle.missing = why;
        out.append(cycle);
    }
}

} // namespace

QList<Figure> collectFigures(const BenchInputs &in)
{
    // Grows in the order of the calls below, which follows the numbers in the group headings: 1,
    // 1a, 1b, then 2 to 10. A new group belongs at the place its number gives it. The calls share
    // nothing but this list and the inputs, which they only read.
    QList<Figure> out;
    exchangeFigures(in, out);
    armhfFigures(in, out);
    contextFigures(in, out);
    listFigures(in, out);
    imageFigures(in, out);
    latencyFigures(in, out);
    pacedLatencyFigures(in, out);
    ptyFigures(in, out);
    qualityCallFigures(in, out);
    scheduleFigures(in, out);
    stationCycleFigures(in, out);
    return out;
}
