// SPDX-License-Identifier: MIT
// Conformance against the BMP test corpus: every file of g/ decodes to its reference picture,
// files of q/ decode correctly or are refused cleanly, files of b/ never crash the decoder.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <scrollview/BmpFile.h>
#include <scrollview/Exception.h>

using namespace scrollview;

namespace {

namespace fs = std::filesystem;

const fs::path kSuite = BMPSUITE_DIR;

struct TSuiteEntry {
    std::string File;               // e.g. "g/pal1.bmp"
    std::vector<std::string> Refs;  // acceptable reference pictures in html/
};

std::vector<TSuiteEntry> Entries(const std::string& Folder) {
    std::vector<TSuiteEntry> entries;
    std::ifstream table(kSuite / "refs.tsv");
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#' || line.rfind(Folder + "/", 0) != 0) continue;
        std::istringstream fields(line);
        std::string file, version, refs;
        std::getline(fields, file, '\t');
        std::getline(fields, version, '\t');
        std::getline(fields, refs, '\t');
        TSuiteEntry entry{file, {}};
        std::istringstream alternatives(refs);
        for (std::string ref; std::getline(alternatives, ref, ',');)
            if (ref != "-") entry.Refs.push_back(ref);
        entries.push_back(entry);
    }
    return entries;
}

// Pixels are compared as straight (not premultiplied) ARGB. A pixel fully transparent in both
// pictures matches whatever its colour, since its colour is never seen. Where the reference has no
// alpha channel its alpha is 0xFF, so a decoded alpha below 0xFF is a mismatch.
// Returns "" when they match, else where they first differ.
std::string Difference(const TBmpImage& Ours, const QImage& Loaded, int Tolerance) {
    if (Loaded.isNull()) return "reference unreadable";
    if (Loaded.width() != Ours.Width || Loaded.height() != Ours.Height) return "size differs";
    const QImage ref = Loaded.convertToFormat(Loaded.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < Ours.Height; ++y) {
        const auto* refRow = reinterpret_cast<const uint32_t*>(ref.constScanLine(y));
        for (int x = 0; x < Ours.Width; ++x) {
            const uint32_t a = Ours.Pixels[size_t(y) * Ours.Width + x], b = refRow[x];
            if ((a >> 24) == 0 && (b >> 24) == 0) continue;
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > Tolerance) {
                    std::ostringstream at;
                    at << std::hex << "at " << std::dec << x << "," << y << std::hex << " ours " << a << " reference "
                       << b;
                    return at.str();
                }
        }
    }
    return "";
}

::testing::AssertionResult MatchesAReference(const TBmpImage& Image, const TSuiteEntry& Entry) {
    std::string differences;
    for (const std::string& ref : Entry.Refs) {
        // The JPEG reference is lossy. The 11-bit channels of rgb32-111110 were quantised from the
        // same source as the 8-bit reference, so narrowing them back may land one step away.
        const int tolerance = ref.ends_with(".jpg") ? 8 : Entry.File == "q/rgb32-111110.bmp" ? 1 : 0;
        const std::string difference =
            Difference(Image, QImage(QString::fromStdString((kSuite / "html" / ref).string())), tolerance);
        if (difference.empty()) return ::testing::AssertionSuccess();
        differences += " " + ref + ": " + difference + ";";
    }
    return ::testing::AssertionFailure() << Entry.File << " differs from" << differences;
}

// Decodes a corpus file, or returns the refusal message in `Error`.
std::optional<TBmpImage> Load(const TSuiteEntry& Entry, std::string& Error) {
    const std::string path = (kSuite / Entry.File).string();
    try {
        return ReadBmpFile(path);
    } catch (const EInvalidGraphic& e) {
        Error = e.Message();
        EXPECT_NE(Error.find("\"" + path + "\""), std::string::npos) << "message names the file: " << Error;
        return std::nullopt;
    }
}

class BmpSuiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(kSuite)) GTEST_SKIP() << "BMP corpus not found at " << kSuite;
    }
};

TEST_F(BmpSuiteTest, EveryGoodFileMatchesItsReference) {
    const std::vector<TSuiteEntry> entries = Entries("g");
    EXPECT_EQ(entries.size(), 27u);
    for (const TSuiteEntry& entry : entries) {
        std::string error;
        const std::optional<TBmpImage> image = Load(entry, error);
        ASSERT_TRUE(image) << entry.File << ": " << error;
        EXPECT_TRUE(MatchesAReference(*image, entry));
    }
}

TEST_F(BmpSuiteTest, QuestionableFilesDecodeCorrectlyOrAreRefused) {
    const std::set<std::string> expectedRefusals = {"q/pal1huffmsb.bmp", "q/rgb24jpeg.bmp",  "q/rgb24png.bmp",
                                                    "q/rgb24prof.bmp",   "q/rgb24prof2.bmp", "q/rgba64.bmp"};
    std::set<std::string> refused;
    std::string matched;
    int matches = 0;
    const std::vector<TSuiteEntry> entries = Entries("q");
    EXPECT_EQ(entries.size(), 43u);
    for (const TSuiteEntry& entry : entries) {
        std::string error;
        const std::optional<TBmpImage> image = Load(entry, error);
        if (!image) {
            refused.insert(entry.File);
            std::cout << "  refused " << error << "\n";
            continue;
        }
        const ::testing::AssertionResult match = MatchesAReference(*image, entry);
        EXPECT_TRUE(match);
        if (match) {
            ++matches;
            matched += " " + entry.File;
        }
    }
    std::cout << "  q/ decoded correctly: " << matches << " of " << entries.size() << ":" << matched << "\n";
    EXPECT_GT(matches, 16);
    EXPECT_EQ(refused, expectedRefusals);
}

TEST_F(BmpSuiteTest, BadFilesAreRefusedOrDecodedWhole) {
    const std::vector<TSuiteEntry> entries = Entries("b");
    EXPECT_EQ(entries.size(), 20u);
    for (const TSuiteEntry& entry : entries) {
        std::string error;
        const std::optional<TBmpImage> image = Load(entry, error);
        if (image) {
            EXPECT_EQ(image->Pixels.size(), size_t(image->Width) * image->Height) << entry.File;
            std::cout << "  decoded " << entry.File << " " << image->Width << " x " << image->Height << "\n";
        } else {
            const bool clear = error.find("corrupt or truncated bitmap (") != std::string::npos ||
                               error.find("unsupported bitmap variant (") != std::string::npos;
            EXPECT_TRUE(clear) << error;
            std::cout << "  refused " << error << "\n";
        }
    }
}

TEST_F(BmpSuiteTest, BitmapArrayIsNotABitmapFile) {
    std::string error;
    EXPECT_FALSE(Load({"x/ba-bm.bmp", {}}, error));
    EXPECT_NE(error.find("is not a bitmap file"), std::string::npos) << error;
}

}  // namespace
