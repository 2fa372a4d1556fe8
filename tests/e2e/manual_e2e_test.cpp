// The manual pages are made from --help (help2man), so --help is what the
// engineer reads there: its sections on addresses, the configuration, value
// states and the areas say what README's tables say, row by row.
#include "tool_process.h"

#include "address_text.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

using Rows = QList<QStringList>;

std::string show(const Rows &rows)
{
    QString out;
    for (const QStringList &row : rows)
        out += row.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    return out.toStdString();
}

QString readme()
{
    QFile file(QStringLiteral(TARVIK_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The cells of the first table after the line that starts with header
// ("| member | meaning |"), without README's backticks.
Rows readmeTable(const QString &header)
{
    const QString text = readme();
    const int at = text.indexOf(QStringLiteral("\n") + header);
    if (at < 0)
        return {};
    Rows rows;
    const QStringList lines = text.mid(at + 1).split('\n');
    for (int i = 2; i < lines.size() && lines.at(i).startsWith("| "); ++i) {
        QStringList cells = lines.at(i).mid(2, lines.at(i).size() - 4).split(" | ");
        for (QString &cell : cells)
            cell = cell.remove('`').simplified();
        rows.append(cells);
    }
    return rows;
}

// The rows of a "Heading:" section of --help: "  TERM  meaning" and the
// meaning's continuation lines, indented under it.
Rows helpSection(const QString &help, const QString &heading)
{
    const int at = help.indexOf(QStringLiteral("\n") + heading + QStringLiteral(":\n"));
    if (at < 0)
        return {};
    Rows rows;
    const QRegularExpression row("^  (\\S+(?: \\S+)?)  +(\\S.*)$");
    for (const QString &line : help.mid(at + heading.size() + 3).split('\n')) {
        if (line.isEmpty() && rows.isEmpty())
            continue; // between the introduction and the rows
        if (line.isEmpty())
            break;
        const QRegularExpressionMatch m = row.match(line);
        if (rows.isEmpty() && !m.hasMatch())
            continue; // the section's introduction
        if (line.startsWith("   "))
            rows.last()[1] = (rows.last()[1] + ' ' + line.trimmed()).simplified();
        else if (m.hasMatch())
            rows.append({m.captured(1), m.captured(2).simplified()});
        else if (line.startsWith("  ") && !line.mid(2).contains("  "))
            rows.append({line.trimmed(), QString()}); // a term wider than its column
    }
    return rows;
}

QString helpOf(const QString &program)
{
    const ToolRun run = runTool(program, {"--help"});
    return run.finished && run.exitCode == 0 ? run.out : QString();
}

struct SectionCase {
    const char *name;
    bool host; // tarvik-host, else tarvik-sim
    const char *heading;
    const char *readmeHeader;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const SectionCase &c, std::ostream *os)
{
    *os << c.name;
}

class ManualSection : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P(ManualSection, SaysWhatReadmesTableSays)
{
    const SectionCase &c = GetParam();
    const QString help = helpOf(c.host ? hostPath() : simPath());
    ASSERT_FALSE(help.isEmpty());
    const Rows inHelp = helpSection(help, QLatin1String(c.heading));
    const Rows inReadme = readmeTable(QLatin1String(c.readmeHeader));
    ASSERT_FALSE(inReadme.isEmpty()) << c.readmeHeader;
    EXPECT_TRUE(inHelp == inReadme) << "--help:\n" << show(inHelp) << "README:\n" << show(inReadme);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ManualSection,
    ::testing::Values(SectionCase{"hostAddresses", true, "Addresses", "| written | names |"},
                      SectionCase{"simAddresses", false, "Addresses", "| written | names |"},
                      SectionCase{"hostConfiguration", true, "Configuration",
                                  "| member | meaning |"},
                      SectionCase{"hostValueStates", true, "Value states", "| state | meaning |"},
                      SectionCase{"hostSeveralLines", true, "Several lines", "| part | meaning |"}),
    [](const ::testing::TestParamInfo<SectionCase> &info) { return std::string(info.param.name); });

TEST(Manual, TheAreaTableIsReadmes)
{
    const QString help = helpOf(hostPath());
    const int at = help.indexOf("\nAreas:\n");
    ASSERT_GE(at, 0) << help.toStdString();
    Rows inHelp;
    for (const QString &line : help.mid(at + 1).split('\n')) {
        if (line.isEmpty() && !inHelp.isEmpty())
            break;
        if (line.startsWith("  ") && line.at(2).isDigit())
            inHelp.append(line.trimmed().split(QRegularExpression("  +")));
    }
    const Rows inReadme =
        readmeTable("| area | unit | register image | link mode reaches | relay mode reaches |");
    ASSERT_EQ(inReadme.size(), 10);
    EXPECT_TRUE(inHelp == inReadme) << "--help:\n" << show(inHelp) << "README:\n" << show(inReadme);
}

// Each example names, at its end, the bit or word its text means.
TEST(Manual, EveryAddressExampleNamesTheBitItsTextMeans)
{
    const Rows examples = readmeTable("| written | names |");
    ASSERT_GE(examples.size(), 4);
    const QRegularExpression unit("(bit|word) (\\d+)$");
    for (const QStringList &row : examples) {
        const QStringList target = row.at(0).split(':');
        ASSERT_EQ(target.size(), 2) << row.at(0).toStdString();
        const int area = target.at(0).toInt();
        const QRegularExpressionMatch m = unit.match(row.at(1));
        ASSERT_TRUE(m.hasMatch()) << row.at(1).toStdString();
        EXPECT_EQ(m.captured(1) == "bit", area <= 6) << row.at(0).toStdString();
        EXPECT_EQ(tool_options::addressValue(area, target.at(1)), m.captured(2).toInt())
            << row.at(0).toStdString();
        // The text the tools print for that number reads back as it.
        EXPECT_EQ(tool_options::addressValue(
                      area, tool_options::addressText(area, m.captured(2).toInt())),
                  m.captured(2).toInt());
    }
}

} // namespace
