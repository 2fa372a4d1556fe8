// bench_report: reads the results of the benchmark programs and prints the
// table of figures (figure, value, reference, ratio, target, met?), and
// writes the same figures as JSON and, with --plot-data, the data files
// bench/plots.gp draws the figures from.
//
//   bench_report --results DIR --json FILE [--fail-on-miss] [--plot-data DIR]
//
// DIR holds PROGRAM.json (Google Benchmark JSON output), PROGRAM.failed (why
// a program has no results) and callgrind.KIND.N (callgrind output files).
#include "report/figures.h"
#include "report/plot_data.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QStringList>

#include <cstdio>

namespace
{

// Returns 2 so that main() can pass it straight on as the exit code. That keeps it apart from 1,
// which stands for missed or valueless targets under --fail-on-miss. Failures to write an output
// file end here too.
int usageError(const QString &message)
{
    std::fprintf(stderr, "bench_report: %s\n", qPrintable(message));
    return 2;
}

// Works in two passes whose order matters: the second corrects what the first stored. Afterwards a
// program is in results or in missing, not in both.
BenchInputs readInputs(const QString &directory)
{
    BenchInputs in;
    in.directory = directory;
    const QDir dir(directory);
    for (const QString &file : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        GbenchResults r;
        QString error;
        // The file name without its last suffix is the key that lookups by program use, so
        // exchange_bench.json is stored as "exchange_bench".
        const QString program = QFileInfo(file).completeBaseName();
        // A file that cannot be loaded costs only its own program; the reason is kept and the loop
        // goes on.
        if (r.load(dir.filePath(file), &error))
            in.results.insert(program, r);
        else
            in.missing.insert(program, error);
    }
    for (const QString &file : dir.entryList({QStringLiteral("*.failed")}, QDir::Files)) {
        QFile f(dir.filePath(file));
        const QString program = QFileInfo(file).completeBaseName();
        const QString why = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed()
                                                        : QStringLiteral("failed");
        // A .failed file outweighs a .json of the same name, so partial results of a failed
        // program do not reach the figures. The insert below also replaces a load error noted in
        // the first pass.
        in.results.remove(program);
        in.missing.insert(program, why);
    }
    return in;
}

QString pad(const QString &s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '));
}

// Formats all rows before printing, because a column's width is known only once its longest cell
// has been seen.
void printTable(const QList<Figure> &figures)
{
    const QStringList heads = {QStringLiteral("figure"),    QStringLiteral("value"),
                               QStringLiteral("reference"), QStringLiteral("ratio"),
                               QStringLiteral("target"),    QStringLiteral("met?")};
    QList<QStringList> rows;
    QVector<int> width(heads.size());
    for (int c = 0; c < heads.size(); ++c)
        width[c] = heads.at(c).size();
    for (const Figure &f : figures) {
        // The cells must match heads in number and order, since width has one entry for each
        // heading and is indexed by cell.
        const QStringList row = {f.name,        f.valueText(),  f.referenceText(),
                                 f.ratioText(), f.targetText(), f.metText()};
        for (int c = 0; c < row.size(); ++c)
            width[c] = qMax(width[c], row.at(c).size());
        rows.append(row);
    }
    const auto line = [&](const QStringList &cells) {
        QStringList out;
        for (int c = 0; c < cells.size(); ++c)
            out << pad(cells.at(c), width[c]);
        // Trimming drops the padding after the last column.
        std::printf("%s\n", qPrintable(out.join(QStringLiteral("  ")).trimmed()));
    };
    line(heads);
    QString group;
    for (int i = 0; i < figures.size(); ++i) {
        // A heading is printed when the group differs from the row before, so figures of one group
        // have to be adjacent or the heading appears again. Leading figures with an empty group
        // get no heading.
        if (figures.at(i).group != group) {
            group = figures.at(i).group;
            std::printf("\n%s\n", qPrintable(group));
        }
        line(rows.at(i));
    }
}

} // namespace

// Runs from options to inputs, figures, table, JSON file and plot data, in that order. Exits with
// 2 on bad usage or a failed write, with 1 when --fail-on-miss is set and a target is missed or
// has no value, and otherwise with 0.
int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription("Table and JSON of the benchmark figures.");
    parser.addHelpOption();
    parser.addOptions({
        {"results", "Directory of the benchmark results.", "dir"},
        {"json", "File to write the figures to, as JSON.", "file"},
        {"fail-on-miss", "Exit with 1 when a target is missed or has no value."},
        {"plot-data", "Directory to write the data files of the figures to.", "dir"},
    });
    // Unlike process(), parse() does not exit by itself on an error, which leaves the message and
    // the exit code to usageError().
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help comes before the check for required options, so --help works alone.
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (!parser.isSet("results") || !parser.isSet("json"))
        return usageError(QStringLiteral("--results and --json are required"));

    const BenchInputs in = readInputs(parser.value("results"));
    const QList<Figure> figures = collectFigures(in);
    printTable(figures);

    int met = 0, missed = 0, missing = 0, info = 0;
    QStringList notes;
    QJsonArray list;
    for (const Figure &f : figures) {
        list.append(f.toJson());
        switch (f.met()) {
        case Figure::Met::Yes:
            ++met;
            break;
        case Figure::Met::No:
            ++missed;
            break;
        case Figure::Met::Info:
            ++info;
            break;
        case Figure::Met::Missing:
            ++missing;
            break;
        }
        // Several figures can lack a value for the same reason, such as one program that failed,
        // so each distinct reason is listed once.
        const QString note = QStringLiteral("  ") + f.missing;
        if (!f.missing.isEmpty() && !notes.contains(note))
            notes << note;
    }
    std::printf("\ntargets: %d met, %d missed, %d without a value; %d figures for information\n",
                met, missed, missing, info);
    if (!notes.isEmpty())
        std::printf("not measured:\n%s\n", qPrintable(notes.join(QLatin1Char('\n'))));

    QJsonObject summary;
    summary.insert(QStringLiteral("met"), met);
    summary.insert(QStringLiteral("missed"), missed);
    summary.insert(QStringLiteral("missing"), missing);
    summary.insert(QStringLiteral("info"), info);
    QJsonObject root;
    root.insert(QStringLiteral("figures"), list);
    root.insert(QStringLiteral("summary"), summary);
    // Keeps the reason for each program, including those whose failure shows in no figure's note.
    QJsonObject missingPrograms;
    for (auto it = in.missing.constBegin(); it != in.missing.constEnd(); ++it)
        missingPrograms.insert(it.key(), it.value());
    root.insert(QStringLiteral("programsWithoutResults"), missingPrograms);

    // The table is already on stdout by now, so a failed write loses the JSON and the plot data
    // but not the printed figures.
    QFile out(parser.value("json"));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0)
        return usageError(
            QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    out.close();
    if (parser.isSet("plot-data")) {
        QString error;
        if (!writePlotData(in, figures, parser.value("plot-data"), &error))
            return usageError(error);
    }
    // The && binds tighter than ?:, so the whole condition picks the exit code. Figures for
    // information never affect it.
    return parser.isSet("fail-on-miss") && (missed > 0 || missing > 0) ? 1 : 0;
}
