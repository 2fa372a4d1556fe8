// The library loaded, used and unloaded again, as a host that opens its
// driver with dlopen() and closes it with dlclose() does, over and over.
//
// This program does not link libTarvik: it loads the built library by path
// (TARVIK_LIBRARY_FILE), so that each dlclose() really ends the library's
// life and runs its static destructors. Memory the library still held then
// is lost for good, as nothing of the library is left to point to it.
// LeakSanitizer finds such memory in the AddressSanitizer build; the plain
// build measures the heap in use over many lives instead. LeakSanitizer
// cannot name the frames of an unloaded library (<unknown module>); to see
// where a lost block was allocated, run the program under
// valgrind --leak-check=full --keep-debuginfo=yes.
#include "tarvik.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>

#include <dlfcn.h>
#include <malloc.h>

#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_TEST_ASAN 1
#include <sanitizer/lsan_interface.h>
#endif
#if defined(__SANITIZE_THREAD__)
#define TARVIK_TEST_TSAN 1
#endif

namespace
{

const char *const kLibrary = TARVIK_LIBRARY_FILE;

// The good reply to a frame: ACK to the probe, the data reply (all '0') to a
// read, the acknowledgement to a write; each but the ACK ends in EOT and the
// low byte of the sum of the characters after the ACK and the '0', as two
// upper-case hex digits.
QByteArray goodReply(const Protocol &frame)
{
    if (frame.frame == QByteArray(1, '\x05'))
        return QByteArray(1, '\x06');
    QByteArray reply("\x06"
                     "0");
    reply.append(frame.var.rwFlag == 0 ? QByteArray(frame.dataLen, '0') : QByteArray(1, '0'));
    reply.append('\x04');
    unsigned sum = 0;
    for (int i = 2; i < reply.size(); ++i)
        sum += static_cast<unsigned char>(reply.at(i));
    reply.append(QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0'));
    return reply;
}

// Whether a mapping of the library's file is in this process's address space.
bool libraryMapped()
{
    const QByteArray file =
        QFileInfo(QString::fromLocal8Bit(kLibrary)).canonicalFilePath().toLocal8Bit();
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // Read whole: the file is produced as it is read, so a line-by-line read
    // could miss a line between two chunks.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.endsWith(' ' + file))
            return true;
    return false;
}

// Whether the library is still loaded, as the dynamic loader sees it.
bool libraryLoaded()
{
    void *handle = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// The library loaded by path, with the entry points one life uses.
class LoadedDriver
{
  public:
    LoadedDriver() : handle_(dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedDriver() { unload(); }
    LoadedDriver(const LoadedDriver &) = delete;
    LoadedDriver &operator=(const LoadedDriver &) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // The entry point called name, of the type of the declaration proto.
    template <typename F> F entry(const char *name, F /*proto*/) const
    {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

    void unload()
    {
        if (handle_)
            dlclose(handle_);
        handle_ = nullptr;
    }

  private:
    void *handle_;
};

// What one life of the library did.
struct Life {
    bool loaded = false;
    bool entriesFound = false;
    int framesAnswered = 0; // frames ComCommunication gave that DataCom took with result 1
    bool writeSent = false;
    bool readSent = false;
    bool unloaded = false;
};

// One life: loaded, given a settings record, its read list built twice (so
// that the second build keeps the first list's records for the next one), a
// screen write queued, three link exchanges run with good replies (the write
// and reads, each a probe and a request, whose records the library keeps for
// the next frames), then unloaded. Kept out of line, so that no pointer into
// the library's memory is left in the caller's frame.
__attribute__((noinline)) Life liveOnce()
{
    Life life;
    LoadedDriver driver;
    life.loaded = driver.loaded();
    if (!life.loaded)
        return life;
    const auto setComInfo = driver.entry("SetComInfo", &SetComInfo);
    const auto rebuildReadList = driver.entry("ReCreatReadVarList", &ReCreatReadVarList);
    const auto addWrite = driver.entry("AddListWriteVar", &AddListWriteVar);
    const auto comCommunication = driver.entry("ComCommunication", &ComCommunication);
    const auto dataCom = driver.entry("DataCom", &DataCom);
    life.entriesFound = setComInfo && rebuildReadList && addWrite && comCommunication && dataCom;
    if (!life.entriesFound)
        return life;

    COM_INFO info;
    std::memset(&info, 0, sizeof info);
    info.blockSize = 32;
    info.stationNo = 1;
    info.retryLimit = 2;
    info.writeMode = 2; // screen writes go to the controller
    setComInfo(&info);

    VAR_ITEM words{};
    words.areaType = 7;
    words.count = 4;
    words.addrText = QStringLiteral("D0");
    words.label = QStringLiteral("words");
    VAR_ITEM bits{};
    bits.areaType = 0;
    bits.count = 8;
    bits.addrText = QStringLiteral("X0");
    bits.label = QStringLiteral("bits");
    QList<VAR_ITEM *> items{&words, &bits};
    rebuildReadList(&items);
    rebuildReadList(&items);

    RW_VAR write;
    write.rwFlag = 1;
    write.areaType = 7;
    write.address = 10;
    write.count = 1;
    write.station = 1;
    write.data = QByteArray("\x01\x02", 2);
    addWrite(&write, 0);

    for (int frame = 0; frame < 6; ++frame) {
        Protocol *p = comCommunication();
        if (!p)
            break;
        const bool probe = p->frame == QByteArray(1, '\x05');
        if (!probe)
            (p->var.rwFlag == 1 ? life.writeSent : life.readSent) = true;
        QByteArray reply = goodReply(*p);
        if (dataCom(&reply, reply.size())->result == 1)
            ++life.framesAnswered;
    }
    setComInfo(nullptr);

    driver.unload();
    life.unloaded = !libraryLoaded() && !libraryMapped();
    return life;
}

// Runs lives and checks that each did all it should; false after the
// first that did not.
bool liveMany(int lives)
{
    for (int i = 0; i < lives; ++i) {
        const Life life = liveOnce();
        EXPECT_TRUE(life.loaded) << "life " << i << ": " << dlerror();
        EXPECT_TRUE(life.entriesFound) << "life " << i;
        EXPECT_EQ(life.framesAnswered, 6) << "life " << i;
        EXPECT_TRUE(life.writeSent) << "life " << i;
        EXPECT_TRUE(life.readSent) << "life " << i;
        // A library that stays loaded keeps what it holds reachable: its
        // memory would never show as lost, whatever it leaves behind.
        EXPECT_TRUE(life.unloaded) << "life " << i << ": the library is still loaded";
        if (::testing::Test::HasFailure())
            return false;
    }
    return true;
}

// liveMany on a thread of its own. The allocator keeps a cache of blocks
// each thread freed, counted as in use; when the thread ends, its cache goes
// back to the heap, so that the heap in use then counts only what is still
// allocated.
bool liveManyOnAThread(int lives)
{
    bool done = false;
    std::thread([&done, lives] { done = liveMany(lives); }).join();
    return done;
}

TEST(LibraryUnload, DlcloseUnloadsTheLibraryAndUnmapsItsFile)
{
    ASSERT_FALSE(libraryLoaded()) << "this program must not link " << kLibrary;
    {
        LoadedDriver driver;
        ASSERT_TRUE(driver.loaded()) << dlerror();
        EXPECT_TRUE(libraryLoaded());
        EXPECT_TRUE(libraryMapped());
    }
    // Neither an RTLD_NODELETE flag nor a unique (STB_GNU_UNIQUE) symbol,
    // which the loader never lets go, holds the library in memory.
    EXPECT_FALSE(libraryLoaded());
    EXPECT_FALSE(libraryMapped());
}

TEST(LibraryUnload, LoadExchangeUnloadCyclesLeaveNoMemoryBehind)
{
    // The first lives pay once for what stays with the process, not with the
    // library: the loader's and Qt's own first-use allocations, and the
    // allocator's heap for threads other than the first.
    ASSERT_TRUE(liveManyOnAThread(3));

#if defined(TARVIK_TEST_ASAN)
#if defined(TARVIK_TESTS_EMULATED)
    ASSERT_TRUE(liveManyOnAThread(5));
    GTEST_SKIP() << "LeakSanitizer does not run under the emulator; "
                    "the lives ran under AddressSanitizer only";
#else
    ASSERT_TRUE(liveManyOnAThread(20));
    // Every block the lives left behind is unreachable now: the data of the
    // library that held it is unmapped.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0)
        << "LeakSanitizer found memory left behind by unloaded libraries (report above)";
#endif
#elif defined(TARVIK_TEST_TSAN)
    ASSERT_TRUE(liveManyOnAThread(5));
    GTEST_SKIP() << "ThreadSanitizer's allocator keeps no count of the heap in use";
#else
    constexpr int kLives = 40;
    const size_t before = mallinfo2().uordblks;
    ASSERT_TRUE(liveManyOnAThread(kLives));
    const size_t after = mallinfo2().uordblks;
    // A life frees all it allocated: the heap in use is back where it was.
    // The frames the library keeps for reuse alone are hundreds of bytes.
    EXPECT_LE(after, before) << "heap in use grew by " << (after - before) << " bytes over "
                             << kLives << " lives, " << (after - before) / kLives
                             << " bytes a life";
#endif
}

} // namespace
