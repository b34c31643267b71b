// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <scrollview/Bitmap.h>
#include <scrollview/BmpDecoder.h>
#include <scrollview/BmpError.h>
#include <scrollview/BmpFile.h>
#include <scrollview/BmpHeader.h>
#include <scrollview/Exception.h>
#include "BmpWriter.h"
#include "ScopedCurrentDir.h"

using namespace scrollview;

namespace {

namespace fs = std::filesystem;

// A scratch folder per test, removed afterwards.
class BitmapFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the running test's name go into the folder name, so test programs
        // running side by side, and the tests within one, keep their files apart.
        FDir = fs::temp_directory_path() / ("graphics_tests_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string Write(const std::string& Name, const std::vector<uint8_t>& Bytes) {
        const fs::path path = FDir / Name;
        // The stream is a temporary destroyed at the end of this statement, which flushes and
        // closes the file, so the returned path can be opened straight away.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
        return path.string();
    }

    static std::vector<uint8_t> RedPixelFile() {
        // Channels are stored blue, green, red, so this pixel is red; the fourth byte pads the row
        // to a multiple of 4.
        return BuildBmp(TBmpLayout{.Width = 1, .Height = 1, .Pixels = {0, 0, 0xFF, 0}});
    }

    // Loads `Path` into a 2 x 2 white bitmap, expects failure with a message containing `Expected`,
    // and checks the bitmap was left as it was.
    static void ExpectLoadFails(const std::string& Path, const std::string& Expected) {
        TBitmap bitmap;
        bitmap.SetSize(2, 2);
        try {
            bitmap.LoadFromFile(Path);
            ADD_FAILURE() << "loaded " << Path;
        } catch (const EInvalidGraphic& e) {
            // The match is on a substring, so a caller may pass only the stable part of a message.
            // Only EInvalidGraphic is caught: any other exception escapes and fails the test.
            EXPECT_NE(e.Message().find(Expected), std::string::npos) << e.Message();
        }
        // SetSize left four opaque white pixels, so the size and a pixel of the last row show
        // whether a failed load resized or overwrote the picture.
        EXPECT_EQ(bitmap.Width(), 2);
        EXPECT_EQ(bitmap.Height(), 2);
        EXPECT_EQ(bitmap.Canvas()->ScanLine(1)[1], 0xFFFFFFFFu);
    }

    fs::path FDir;
};

TEST(Bitmap, StartsEmptyAndSetSizeFillsOpaqueWhite) {
    TBitmap bitmap;
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Canvas()->Width(), 0);
    bitmap.SetSize(3, 2);
    TCanvas* canvas = bitmap.Canvas();
    ASSERT_EQ(canvas->Width(), 3);
    ASSERT_EQ(canvas->Height(), 2);
    EXPECT_EQ(canvas->Stride(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas->ScanLine(y)[x], 0xFFFFFFFFu);
    // One negative side empties the whole bitmap: the height of 5 is not kept.
    bitmap.SetSize(-1, 5);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    // The canvas object outlives a change of size, so a pointer taken earlier stays usable.
    EXPECT_EQ(bitmap.Canvas(), canvas);
    EXPECT_THROW(bitmap.SetSize(kMaxBmpDimension + 1, 1), EInvalidGraphic);
    // The sides are not the only limit; the total counts too: 16384 x 16384 x 4 bytes =
    // 1073741824.
    EXPECT_THROW(bitmap.SetSize(16384, 16384), EInvalidGraphic);  // 1 GiB
}

TEST_F(BitmapFileTest, LoadsPixelsOntoItsCanvas) {
    TBitmap bitmap;
    bitmap.LoadFromFile(Write("red.bmp", RedPixelFile()));
    ASSERT_EQ(bitmap.Width(), 1);
    EXPECT_EQ(bitmap.Canvas()->ScanLine(0)[0], 0xFFFF0000u);
}

TEST_F(BitmapFileTest, ZeroLengthFileIsAnEmptyPicture) {
    TBitmap bitmap;
    // Starting from a non-empty bitmap shows that the load replaces the old picture, not merely
    // that nothing happened.
    bitmap.SetSize(2, 2);
    bitmap.LoadFromFile(Write("empty.bmp", {}));
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.Canvas()->Width(), 0);
}

TEST_F(BitmapFileTest, AFileSizedZeroWithContentIsReadNotTakenForEmpty) {
    // The files of /proc report a size of 0 and have content all the same.
    const std::string link = (FDir / "status.bmp").string();
    fs::create_symlink("/proc/self/status", link);
    // This refusal proves the content was read: a loader that went by the reported size would
    // return an empty picture and throw nothing.
    ExpectLoadFails(link, "\"" + link + "\" is not a bitmap file");
}

TEST_F(BitmapFileTest, FailuresNameTheFileAndLeaveTheBitmapAsItWas) {
    const std::string missing = (FDir / "BG.bmp").string();
    ExpectLoadFails(missing, "Cannot open file \"" + missing + "\": No such file or directory");
    const std::string png = Write("x.bmp", {0x89, 'P', 'N', 'G', 0, 0, 0, 0});
    ExpectLoadFails(png, "\"" + png + "\" is not a bitmap file");
    std::vector<uint8_t> jpeg = RedPixelFile();
    // Writes 4 into the compression field, which lies 16 bytes into the info header, after the
    // 14-byte file header: 14 + 16 = 30.
    Put(jpeg, 30, 4, 4);
    const std::string unsupported = Write("jpeg.bmp", jpeg);
    ExpectLoadFails(unsupported, "\"" + unsupported + "\": unsupported bitmap variant (embedded JPEG)");
    std::vector<uint8_t> cut = RedPixelFile();
    // Takes away the padding byte and the red byte, so the pixel itself is incomplete and not just
    // its row padding.
    cut.resize(cut.size() - 2);
    const std::string truncated = Write("cut.bmp", cut);
    // The parenthesis is left open because the message goes on with details that this test does
    // not fix.
    ExpectLoadFails(truncated, "\"" + truncated + "\": corrupt or truncated bitmap (pixel data truncated");
}

TEST_F(BitmapFileTest, ARelativeNameThatCannotBeOpenedNamesTheFolderItWasLookedUpIn) {
    TScopedCurrentDir inDir(FDir);
    // With a bare name the message has to add the current folder; the absolute path in the test
    // above gets no such addition.
    ExpectLoadFails("BG.bmp", "Cannot open file \"BG.bmp\" in " + FDir.string() + ": No such file or directory");
}

TEST_F(BitmapFileTest, NonRegularFilesAreRefusedWithoutBlocking) {
    // Opening a FIFO for reading would wait for a writer that never comes.
    const std::string fifo = (FDir / "fifo.bmp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ExpectLoadFails(fifo, "Cannot open file \"" + fifo + "\": not a regular file");
    ExpectLoadFails(FDir.string(), "not a regular file");
    // This device never reaches an end of file, so reading it until the end would not return.
    ExpectLoadFails("/dev/zero", "Cannot open file \"/dev/zero\": not a regular file");
}

TEST_F(BitmapFileTest, FileLargerThanAnyAcceptedPictureIsRefusedUnread) {
    // A sparse file: its size is what counts, none of it is read.
    const std::string path = Write("huge.bmp", RedPixelFile());
    // Growing the file leaves its valid header in place, so only the size, one byte over the
    // limit, can be the reason for the refusal.
    fs::resize_file(path, kMaxBmpFileBytes + 1);
    ExpectLoadFails(path, "file of " + std::to_string(kMaxBmpFileBytes + 1) + " bytes is larger than any bitmap");
}

TEST_F(BitmapFileTest, WidestAcceptedPictureAtViewHeightLoads) {
    // 16384 x 3 = 49152 bytes is already a multiple of 4, so the rows need no padding.
    std::vector<uint8_t> row(16384 * 3, 0x80);
    TBmpLayout layout{.Width = 16384, .Height = 356};
    for (int y = 0; y < 356; ++y) layout.Pixels.insert(layout.Pixels.end(), row.begin(), row.end());
    TBitmap bitmap;
    bitmap.LoadFromFile(Write("wide.bmp", BuildBmp(layout)));
    EXPECT_EQ(bitmap.Width(), 16384);
    EXPECT_EQ(bitmap.Canvas()->ScanLine(355)[16383], 0xFF808080u);
}

TEST_F(BitmapFileTest, ExclusivelyLockedFileCannotBeOpened) {
    const std::string path = Write("locked.bmp", RedPixelFile());
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, not to the process, so it conflicts with
    // the descriptor the loader opens even though both are in this process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ExpectLoadFails(path, "Cannot open file \"" + path + "\": locked by another process");

    // A shared lock held elsewhere (another reader) does not stop loading.
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    EXPECT_EQ(bitmap.Width(), 1);
    ::close(fd);
}

TEST_F(BitmapFileTest, ReadingHoldsASharedLockThatKeepsWritersOut) {
    const std::string path = Write("shared.bmp", RedPixelFile());
    // The values start at -1, which matches none of the expected results, so a callback that is
    // never called fails the test.
    int exclusive = -1, shared = -1, lockedAfter = -1;
    const TBmpImage image = ReadBmpFile(path, [&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // Inside the lambda this returns from the lambda only; the test goes on and fails on the
        // values still at -1.
        ASSERT_GE(fd, 0);
        // errno is saved at once, before the next system call can overwrite it.
        exclusive = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        shared = ::flock(fd, LOCK_SH | LOCK_NB);
        ::close(fd);
    });
    EXPECT_EQ(exclusive, EWOULDBLOCK);
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(image.Width, 1);

    // Once loading is over the lock is gone.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    lockedAfter = ::flock(fd, LOCK_EX | LOCK_NB);
    ::close(fd);
    EXPECT_EQ(lockedAfter, 0);
}

// What a decoder made of a file: its pixels, or the reason it refused the file.
struct TOutcome {
    TBmpImage Image;
    std::string Refusal;
};

TOutcome DecodeInMemory(const std::vector<uint8_t>& Bytes) {
    try {
        return {DecodeBmp(Bytes.data(), Bytes.size()), ""};
    } catch (const EBmpError& e) {
        // The file reader words this kind as a fixed phrase after the quoted path, so the same
        // phrase stands in for the reason and can be searched for in its message.
        return {{}, e.Kind() == EBmpError::TKind::kNotBitmap ? "is not a bitmap file" : e.Reason()};
    }
}

TOutcome ReadFromFile(const std::string& Path) {
    try {
        return {ReadBmpFile(Path), ""};
    } catch (const EInvalidGraphic& e) {
        return {{}, e.Message()};
    }
}

// The file reader reads the headers and then the rows a slice at a time; whatever the file, it
// must give what the decoder gives for the same bytes held whole.
void ExpectFileReadsAsInMemory(const std::string& Path, const std::vector<uint8_t>& Bytes) {
    if (Bytes.empty()) return;  // a zero-length file is an empty picture, not a decoder input
    const TOutcome expected = DecodeInMemory(Bytes);
    const TOutcome got = ReadFromFile(Path);
    if (!expected.Refusal.empty()) {
        // The file reader puts the path in front of the reason, so the in-memory text has to be
        // contained in its message, not equal to it.
        EXPECT_NE(got.Refusal.find(expected.Refusal), std::string::npos)
            << Path << ": in memory \"" << expected.Refusal << "\", from the file \"" << got.Refusal << "\"";
        return;
    }
    ASSERT_EQ(got.Refusal, "") << Path;
    EXPECT_EQ(got.Image.Width, expected.Image.Width) << Path;
    EXPECT_EQ(got.Image.Height, expected.Image.Height) << Path;
    EXPECT_EQ(got.Image.HasAlpha, expected.Image.HasAlpha) << Path;
    // A plain truth check keeps the pixel arrays out of the failure message.
    EXPECT_TRUE(got.Image.Pixels == expected.Image.Pixels) << Path << ": pixels differ";
}

TEST_F(BitmapFileTest, RowsReadInSlicesDecodeAsTheWholeFile) {
    struct TCase {
        int Width, Height, Bits;
    };
    // Heights with rows of 64 KiB and more make several slices, the last one short.
    const TCase cases[] = {{700, 100, 24}, {33, 3000, 1},  {37, 700, 4},   {1001, 300, 8},
                           {999, 100, 16}, {300, 300, 32}, {16384, 3, 32}, {1, 1, 24}};
    for (const TCase& c : cases)
        for (const bool topDown : {false, true}) {
            // Rows are rounded up to whole 32-bit words: 33 pixels of 1 bit give (33 + 31) / 32 *
            // 4 = 8 bytes.
            const size_t stride = (size_t(c.Width) * c.Bits + 31) / 32 * 4;
            TBmpLayout layout{.Width = c.Width, .Height = topDown ? -c.Height : c.Height, .BitCount = uint16_t(c.Bits)};
            if (c.Bits <= 8)
                for (uint32_t i = 0; i < (1u << c.Bits); ++i) layout.Palette.push_back(i * 0x010305u);
            layout.Pixels.resize(stride * c.Height);
            // Adding the row number keeps rows distinct where i * 7 repeats: with a stride of
            // 65536 each row would otherwise hold the same bytes, and a misplaced slice would go
            // unseen.
            for (size_t i = 0; i < layout.Pixels.size(); ++i) layout.Pixels[i] = uint8_t(i * 7 + i / stride);
            const std::vector<uint8_t> whole = BuildBmp(layout);
            const std::string name = std::to_string(c.Width) + "x" + std::to_string(c.Height) + "x" +
                                     std::to_string(c.Bits) + (topDown ? "-down" : "-up");
            // Whole; without the last row's padding; one byte short of the last row.
            const size_t padding = stride - (size_t(c.Width) * c.Bits + 7) / 8;
            // For 33 pixels of 1 bit, 5 of the 8 row bytes hold pixels, so the cuts are 0, 3 and
            // 4. Where a row has no padding, as with 700 pixels of 24 bits, the first two cuts are
            // the same.
            for (const size_t cut : {size_t{0}, padding, padding + 1}) {
                const std::vector<uint8_t> bytes(whole.begin(), whole.end() - std::ptrdiff_t(cut));
                ExpectFileReadsAsInMemory(Write(name + "-" + std::to_string(cut) + ".bmp", bytes), bytes);
            }
        }
}

TEST_F(BitmapFileTest, EveryFuzzCorpusInputReadsAsInMemory) {
    const fs::path corpus = BMP_FUZZ_CORPUS_DIR;
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The braces matter: with parentheses this line would declare a function instead of a
        // vector.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ExpectFileReadsAsInMemory(entry.path().string(), bytes);
    }
}

}  // namespace
