// A minimal host built against an installed libTarvik: it registers a
// settings record, parses address texts and puts a value through the
// register image and asks its quality and a result code's words (TARVIK_1.1
// entry points), whether the read list is merged and a second line's
// instance through the context interface (TARVIK_1.2), using only
// the installed headers and library, and prints the version of the headers
// it was built with.
#include <tarvik.h>
#include <tarvik_context.h>
#include <tarvik_internal.h>
#include <tarvik_merge.h>
#include <tarvik_quality.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdio>
#include <cstring>

namespace
{

int failures = 0;
int checks = 0;

void expectEq(long long got, long long want, const char *what)
{
    ++checks;
    if (got != want) {
        ++failures;
        std::printf("FAIL %s: got %lld, want %lld\n", what, got, want);
    }
}

} // namespace

int main()
{
    expectEq(QueryFinishFlag(), 1, "QueryFinishFlag");

    struct {
        int areaType;
        const char *text;
        int want;
    } const addresses[] = {{2, "3C", 60}, {2, "", -1},   {2, "7", 7},
                           {7, "3C", 0},  {5, "25", 25}, {-1, "12", 12}};
    for (const auto &a : addresses) {
        QString text = QString::fromLatin1(a.text);
        expectEq(PLCAddressChangeIntef(a.areaType, &text), a.want, "PLCAddressChangeIntef");
    }
    // An entry point with C++ linkage: its mangled name carries QString.
    expectEq(StringAddressToInt(0, QStringLiteral("12A")), 202, "StringAddressToInt");

    COM_INFO info;
    std::memset(&info, 0, sizeof info);
    info.blockSize = 32;
    info.stationNo = 1;
    info.retryLimit = 2;
    info.hostWord10 = 55;
    info.hostWord13 = 66;
    info.writeMode = 0; // screen writes go to the register image only
    SetComInfo(&info);
    expectEq(info.hostWord10, 0, "SetComInfo clears word 10");
    expectEq(info.hostWord13, 0, "SetComInfo clears word 13");
    expectEq(info.blockSize, 32, "SetComInfo keeps word 4");

    FlashLocalRegister(1, 2, 3);
    expectEq(LB + LW + RWI, 6, "FlashLocalRegister");

    QString label = QStringLiteral("level");
    QString address = QStringLiteral("10");
    QByteArray values("\x34\x12\x78\x56", 4);
    expectEq(SetRegisterData(label, 7, address, 1, &values, 2, 0, 0), 1, "SetRegisterData");
    QByteArray read;
    expectEq(GetRegisterData(nullptr, 7, address, 1, &read, 2), 1, "GetRegisterData");
    expectEq(read == values, 1, "GetRegisterData returns the written words");
    // Put into the image by the host, never read from the controller.
    RANGE_QUALITY quality{};
    quality.size = sizeof quality;
    expectEq(GetRegisterQuality(7, address, 1, 2, &quality), int(sizeof quality),
             "GetRegisterQuality");
    expectEq(quality.state, TARVIK_QUALITY_UNREAD, "a value never read is unread");
    expectEq(quality.states & (1u << TARVIK_QUALITY_UNCONFIRMED), 1u << TARVIK_QUALITY_UNCONFIRMED,
             "and set by the host");

    // The codes' names come with tarvik.h; their words from the library.
    expectEq(std::strcmp(TarvikResultText(TARVIK_RESULT_NO_REPLY_FIRST), "nothing received"), 0,
             "TarvikResultText");

    // Off after load; asking changes nothing.
    expectEq(MergeStationReads(-1), 0, "MergeStationReads: off after load");
    expectEq(MergeStationReads(1), 0, "MergeStationReads(1)");
    expectEq(MergeStationReads(0), 1, "MergeStationReads(0)");

    // A second line's instance: its image is its own, the default's is not
    // touched, and it goes when destroyed.
    TarvikContext *line = TarvikCreate();
    expectEq(line != nullptr, 1, "TarvikCreate");
    COM_INFO lineInfo = info;
    TarvikSetComInfo(line, &lineInfo);
    QByteArray lineValues("\x01\x00", 2);
    expectEq(TarvikSetRegisterData(line, label, 7, address, 1, &lineValues, 1, 0, 0), 1,
             "TarvikSetRegisterData");
    QByteArray lineRead;
    expectEq(TarvikGetRegisterData(line, 7, address, 1, &lineRead, 1), 1, "TarvikGetRegisterData");
    expectEq(lineRead == lineValues, 1, "the line's image holds its own write");
    expectEq(GetRegisterData(nullptr, 7, address, 1, &read, 2), 1, "GetRegisterData again");
    expectEq(read == values, 1, "the default instance kept its words");
    expectEq(TarvikDestroy(TarvikDefault()), 0, "the default instance is not destroyed");
    expectEq(TarvikDestroy(line), 1, "TarvikDestroy");
    expectEq(TarvikGetRegisterData(line, 7, address, 1, &lineRead, 1), 0,
             "a destroyed line is refused");

    SetComInfo(nullptr);
    static_assert(TARVIK_VERSION == TARVIK_VERSION_NUMBER(TARVIK_VERSION_MAJOR,
                                                          TARVIK_VERSION_MINOR,
                                                          TARVIK_VERSION_PATCH),
                  "TARVIK_VERSION is made of its three parts");
    std::printf("%d of %d host checks passed, headers %d.%d.%d\n", checks - failures, checks,
                TARVIK_VERSION_MAJOR, TARVIK_VERSION_MINOR, TARVIK_VERSION_PATCH);
    return failures == 0 ? 0 : 1;
}
