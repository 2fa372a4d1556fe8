#include "manual_text.h"

#include "area_reach.h"

#include <QtCore/QStringList>

namespace tool_options
{

namespace
{

constexpr int kWidth = 79;

// Words of text in lines of at most kWidth columns, each after indent
// (the first after first instead).
QString wrapped(const QString &text, const QString &first, const QString &indent)
{
    QString out;
    QString line = first;
    bool empty = true;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!empty && line.size() + 1 + word.size() > kWidth) {
            out += line + QLatin1Char('\n');
            line = indent;
            empty = true;
        }
        line += (empty ? QString() : QStringLiteral(" ")) + word;
        empty = false;
    }
    return out + line + QLatin1Char('\n');
}

} // namespace

QString manualSection(const QString &heading, const QString &intro, const QList<ManualRow> &rows,
                      int termWidth)
{
    QString out = QStringLiteral("\n%1:\n").arg(heading);
    // Indented under its heading, as help2man wants it for a subsection.
    if (!intro.isEmpty())
        out += wrapped(intro, QStringLiteral("  "), QStringLiteral("  ")) + QLatin1Char('\n');
    const QString indent(2 + termWidth + 2, QLatin1Char(' '));
    for (const ManualRow &row : rows) {
        const QString term = QStringLiteral("  ") + row.term;
        if (row.term.size() > termWidth)
            out += term + QLatin1Char('\n') + wrapped(row.meaning, indent, indent);
        else
            out += wrapped(row.meaning, term.leftJustified(indent.size()), indent);
    }
    return out;
}

QString addressIntro()
{
    return QStringLiteral(
        "A bit or word is written AREA:ADDRESS, the same way in the host's targets and "
        "configuration (\"address\" beside \"area\") and in the simulator's --counter, --toggle "
        "and values file. In areas 0 to 4 the address is the word in decimal followed by one hex "
        "digit of bit: bit n is n / 16 in decimal, then n % 16 as one hex digit. In areas 5 to 9 "
        "it is a decimal number: bits in areas 5 and 6, words in areas 7 to 9. Traces, the "
        "journal and messages give the plain bit number beside the text where the two differ: "
        "area 0 at 20 (bit 32).");
}

QList<ManualRow> addressExamples()
{
    return {
        {QStringLiteral("0:20"), QStringLiteral("area 0, word 2 bit 0: bit 32")},
        {QStringLiteral("0:14"), QStringLiteral("area 0, word 1 bit 4: bit 20")},
        {QStringLiteral("0:12A"), QStringLiteral("area 0, word 12 bit A: bit 202")},
        {QStringLiteral("0:3"), QStringLiteral("area 0, one digit alone, word 0 bit 3: bit 3")},
        {QStringLiteral("5:12"), QStringLiteral("area 5, decimal: bit 12")},
        {QStringLiteral("7:10"), QStringLiteral("area 7, decimal: word 10")},
    };
}

QString addressHelp()
{
    return manualSection(QStringLiteral("Addresses"), addressIntro(), addressExamples(), 6);
}

QString areaReachHelp()
{
    QString out = QStringLiteral("\nAreas:\n") +
                  wrapped(QStringLiteral("What the register image holds of each area, and how far "
                                         "a link frame (one address byte) and a relay frame reach "
                                         "into it; a variable or target beyond the reach of the "
                                         "configured mode is refused before anything is sent."),
                          QStringLiteral("  "), QStringLiteral("  ")) +
                  QLatin1Char('\n');
    const auto row = [](const QStringList &cells) {
        return QStringLiteral("  %1  %2  %3  %4  %5\n")
            .arg(cells.at(0).leftJustified(4), cells.at(1).leftJustified(5),
                 cells.at(2).leftJustified(14), cells.at(3).leftJustified(21), cells.at(4));
    };
    out += row({QStringLiteral("area"), QStringLiteral("unit"), QStringLiteral("register image"),
                QStringLiteral("link mode reaches"), QStringLiteral("relay mode reaches")});
    for (int area = 0; area <= 9; ++area) {
        const AreaReach r = areaReach(area);
        const auto span = [area](int last) {
            return area <= 4 ? QStringLiteral("0..%1 (\"%2\"..\"%3\")")
                                   .arg(last)
                                   .arg(addressText(area, 0), addressText(area, last))
                             : QStringLiteral("0..%1").arg(last);
        };
        out += row({QString::number(area), r.unit(), QStringLiteral("0..%1").arg(r.imageLast),
                    span(r.linkLast), QStringLiteral("0..%1").arg(r.relayLast)});
    }
    return out;
}

} // namespace tool_options
