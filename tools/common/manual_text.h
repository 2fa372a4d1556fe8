// Sections of the tools' --help that their manual pages are made from
// (help2man makes a subsection of each "Heading:" line). README holds the
// same rows in its tables, and a test compares the two, so the manual, --help
// and README say the same thing.
#ifndef TARVIK_TOOLS_MANUAL_TEXT_H
#define TARVIK_TOOLS_MANUAL_TEXT_H

#include <QtCore/QList>
#include <QtCore/QString>

namespace tool_options
{

// One row of a section: a term and what it means, in README's words (README
// writes names in backticks, --help without them).
struct ManualRow {
    QString term;
    QString meaning;
};

// "\nHeading:\n" and the intro wrapped to 79 columns, then one row per term:
// "  TERM  meaning", the meaning wrapped and indented under itself; a term
// wider than termWidth puts its meaning on the next line.
QString manualSection(const QString &heading, const QString &intro, const QList<ManualRow> &rows,
                      int termWidth);

// How both tools write addresses, with README's table of examples.
QString addressIntro();
QList<ManualRow> addressExamples();
QString addressHelp();

// The areas: unit, register image and the reach of link and relay mode, in
// the cells of README's area table, from the driver's area table.
QString areaReachHelp();

} // namespace tool_options

#endif
