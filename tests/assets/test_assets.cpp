// Checks the pictures the game embeds: the farmhouse photograph and the four
// targets.  The targets use pure white as their transparency key, so besides
// size and format the tests make sure white only ever means "background".

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Pictures are read from disk whole and checked by two decoders: a small BMP reader and libjpeg.
// Each decoder returns a plain record (Bmp or JpegInfo) instead of failing a test itself, and the
// tests judge that record. Every BMP test runs once for each target, on a picture read again in
// SetUp, and tests that walk pixels first assert that there are some. The JPEG decoder turns
// libjpeg's fatal errors into a result with ok false, which lets one test feed it damaged data on
// purpose.
const std::filesystem::path kAssets{SAGEBRAND_ASSETS_DIR};

// A file that cannot be opened gives an empty vector, not an exception; the callers notice it by
// the size, or by the default values of the Bmp.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- BMP

struct Rgb {
    std::uint8_t r, g, b;
    bool white() const { return r == 255 && g == 255 && b == 255; }
};

// A default Bmp is what a missing or too short file yields, so its zero fields fail the header
// checks.
struct Bmp {
    std::uint16_t magic = 0;
    std::uint32_t fileSize = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // > 0: rows stored bottom-up
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    // Stays empty unless the header describes a supported format and the file holds every row;
    // at() checks no bounds, so test for that first.
    std::vector<Rgb> pixels;  // top row first
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Joins little-endian bytes by starting at the last one: 42 4D in hex gives 4D, then 4D42. Reading
// past the end throws, because at() checks the index.
std::uint32_t le(const std::vector<std::uint8_t>& d, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d.at(at + i);
    return v;
}

// Reads an uncompressed 24-bit bottom-up BMP; header fields are filled in
// whatever the file holds so the tests can report them.
Bmp readBmp(const std::filesystem::path& path) {
    const auto d = readFile(path);
    Bmp bmp;
    // 54 bytes are the 14-byte file header and the 40-byte info header, so none of the reads below
    // can run out of data.
    if (d.size() < 54) return bmp;
    bmp.magic = static_cast<std::uint16_t>(le(d, 0, 2));
    bmp.fileSize = le(d, 2, 4);
    bmp.dataOffset = le(d, 10, 4);
    bmp.headerSize = le(d, 14, 4);
    bmp.width = static_cast<std::int32_t>(le(d, 18, 4));
    bmp.height = static_cast<std::int32_t>(le(d, 22, 4));
    bmp.planes = static_cast<std::uint16_t>(le(d, 26, 2));
    bmp.bitsPerPixel = static_cast<std::uint16_t>(le(d, 28, 2));
    bmp.compression = le(d, 30, 4);
    // A negative height means rows stored top-down, which this reader does not turn round; it
    // leaves the pixels empty.
    if (bmp.bitsPerPixel != 24 || bmp.compression != 0 || bmp.width <= 0 || bmp.height <= 0)
        return bmp;
    // BMP rows are padded to a multiple of 4 bytes: a width of 101 takes 303 bytes and is stored
    // as 304, while a width of 100 needs exactly 300.
    const size_t stride = (static_cast<size_t>(bmp.width) * 3 + 3) / 4 * 4;
    if (bmp.dataOffset + stride * bmp.height > d.size()) return bmp;
    bmp.pixels.resize(static_cast<size_t>(bmp.width) * bmp.height);
    for (int row = 0; row < bmp.height; ++row) {
        const size_t base = bmp.dataOffset + stride * row;
        // The first stored row is the bottom one: with a height of 143, row 0 lands at y = 142.
        const int y = bmp.height - 1 - row;
        for (int x = 0; x < bmp.width; ++x) {
            const size_t p = base + 3 * static_cast<size_t>(x);
            // The file stores blue, green, red, so the bytes are taken in reverse to fill r, g, b.
            bmp.pixels[static_cast<size_t>(y) * bmp.width + x] = {d[p + 2], d[p + 1], d[p]};
        }
    }
    return bmp;
}

// Number of pure-white pixels that cannot be reached from the border by
// stepping (up/down/left/right) through pure-white pixels.
int enclosedWhite(const Bmp& bmp) {
    // Needs filled pixels, as the flood starts by reading the border. White that touches the
    // outside white only at a corner counts as enclosed, since there are no diagonal steps.
    const int w = bmp.width, h = bmp.height;
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    std::vector<int> stack;
    auto push = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (!seen[i] && bmp.pixels[i].white()) {
            // Marking on push, not on pop, puts a pixel on the stack at most once, even the
            // corners that both border loops visit.
            seen[i] = 1;
            stack.push_back(static_cast<int>(i));
        }
    };
    for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
    for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        if (x > 0) push(x - 1, y);
        if (x + 1 < w) push(x + 1, y);
        if (y > 0) push(x, y - 1);
        if (y + 1 < h) push(x, y + 1);
    }
    int enclosed = 0;
    for (size_t i = 0; i < bmp.pixels.size(); ++i)
        if (bmp.pixels[i].white() && !seen[i]) ++enclosed;
    return enclosed;
}

struct TargetCase {
    const char* file;
    int width;
    int height;
};

// GoogleTest finds this by argument type and prints the file name for a failing case instead of
// raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.file; }

class TargetPicture : public ::testing::TestWithParam<TargetCase> {
protected:
    void SetUp() override { bmp = readBmp(kAssets / GetParam().file); }
    Bmp bmp;
};

TEST_P(TargetPicture, IsUncompressed24BitBmpOfExactSize) {
    const auto& c = GetParam();
    // The letters B (42 hex) and M (4D hex) read low byte first make 4D42.
    EXPECT_EQ(bmp.magic, 0x4D42) << "no 'BM' signature";
    EXPECT_EQ(bmp.headerSize, 40u) << "expected a BITMAPINFOHEADER";
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bitsPerPixel, 24);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height) << "height must be positive (bottom-up rows)";
    const size_t stride = (static_cast<size_t>(c.width) * 3 + 3) / 4 * 4;
    // The size in the header must leave no room for bytes after the last row, and the next check
    // holds the real file to the same size.
    EXPECT_EQ(bmp.fileSize, bmp.dataOffset + stride * c.height);
    EXPECT_EQ(std::filesystem::file_size(kAssets / c.file), bmp.fileSize);
    ASSERT_EQ(bmp.pixels.size(), static_cast<size_t>(c.width) * c.height);
}

TEST_P(TargetPicture, BottomLeftPixelIsTheWhiteKey) {
    ASSERT_FALSE(bmp.pixels.empty());
    // Pixels are kept top row first, so the bottom row is height - 1; in the file this is the
    // first pixel stored.
    const Rgb p = bmp.at(0, bmp.height - 1);
    EXPECT_TRUE(p.white()) << int(p.r) << "," << int(p.g) << "," << int(p.b);
}

TEST_P(TargetPicture, WhiteOnlyAppearsAsBackgroundAroundTheFigure) {
    ASSERT_FALSE(bmp.pixels.empty());
    EXPECT_EQ(enclosedWhite(bmp), 0) << "white holes inside the figure";
}

TEST_P(TargetPicture, FigureFillsAGoodPartOfTheFrameButNotAll) {
    ASSERT_FALSE(bmp.pixels.empty());
    size_t figure = 0;
    for (const Rgb& p : bmp.pixels) figure += p.white() ? 0 : 1;
    // For the 100 by 143 target, 14300 pixels, the figure must cover more than about 5005 and
    // fewer than about 12870.
    const double share = static_cast<double>(figure) / bmp.pixels.size();
    EXPECT_GT(share, 0.35);
    EXPECT_LT(share, 0.9);
}

TEST_P(TargetPicture, EdgeHasNoPaleFringe) {
    // Each figure pixel next to the white background belongs to the dark
    // outline or a coloured fill; near-white there would show as a halo.
    ASSERT_FALSE(bmp.pixels.empty());
    int pale = 0, edge = 0;
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) {
            const Rgb p = bmp.at(x, y);
            if (p.white()) continue;
            bool touches = false;
            // A neighbour outside the picture is no background, so a figure pixel at the frame is
            // an edge only if white touches it inside.
            if (x > 0 && bmp.at(x - 1, y).white()) touches = true;
            if (x + 1 < bmp.width && bmp.at(x + 1, y).white()) touches = true;
            if (y > 0 && bmp.at(x, y - 1).white()) touches = true;
            if (y + 1 < bmp.height && bmp.at(x, y + 1).white()) touches = true;
            if (!touches) continue;
            ++edge;
            // Pale means a channel average above 200: 201,200,200 sums to 601 and counts,
            // 200,200,200 does not.
            if (p.r + p.g + p.b > 3 * 200) ++pale;
        }
    ASSERT_GT(edge, 0);
    // Fewer than one edge pixel in 50 may be pale: of 500, 9 pass (450 < 500) and 10 fail.
    EXPECT_LT(pale * 50, edge) << pale << " of " << edge << " edge pixels are pale";
}

INSTANTIATE_TEST_SUITE_P(Assets, TargetPicture,
                         ::testing::Values(TargetCase{"target1.bmp", 100, 143},
                                           TargetCase{"target2.bmp", 200, 226},
                                           TargetCase{"target3.bmp", 200, 227},
                                           TargetCase{"target4.bmp", 200, 294}),
                         [](const auto& info) {
                             // Test names may not contain the dot of a file name, so the name
                             // comes from the zero-based index; keep the list in the order of the
                             // file numbers.
                             return std::string("target") + std::to_string(info.index + 1);
                         });

// ---------------------------------------------------------------- JPEG

struct JpegError {
    // Must stay the first member: libjpeg only knows a pointer to mgr, and onJpegError casts it
    // back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit never returns, and its default ends the process. The text is
// formatted before the jump, while cinfo is still intact.
void onJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Replaces the default that prints to stderr; negative levels are warnings, the others trace
// messages, which are dropped.
void countJpegWarning(j_common_ptr cinfo, int level) {
    if (level < 0) ++cinfo->err->num_warnings;  // corrupt or truncated data
}

struct JpegInfo {
    bool ok = false;
    std::string error;
    JDIMENSION width = 0, height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    // Starts as true so that a header never read cannot pass for a baseline file.
    bool progressive = true;
    JDIMENSION rowsDecoded = 0;
    long warnings = 0;
    double meanLuma = 0;
};

// Decodes the whole file; libjpeg state lives in a plain struct so longjmp
// from the error handler skips no destructors.
JpegInfo decodeJpeg(const std::vector<std::uint8_t>& data) {
    JpegInfo info;
    jpeg_decompress_struct cinfo;
    JpegError err;
    // Fills in every handler, so it has to come before the two replacements below, and before any
    // call that might report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    err.mgr.emit_message = countJpegWarning;
    static thread_local std::vector<JSAMPLE> row;
    // Returns 0 when first called and 1 when onJpegError jumps back, so this branch runs only
    // after a fatal error.
    if (setjmp(err.jump)) {
        info.error = err.message;
        jpeg_destroy_decompress(&cinfo);
        return info;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this memory without copying it, so data must live until decoding
    // ends.
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    info.width = cinfo.image_width;
    info.height = cinfo.image_height;
    info.components = cinfo.num_components;
    info.colorSpace = cinfo.jpeg_color_space;
    info.progressive = cinfo.progressive_mode;
    // Has to follow jpeg_read_header, which sets the default, and precede the start. Grey output
    // of a YCbCr file is its Y channel, one sample a pixel, which is what the mean needs.
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    // output_width is only settled once decompression has started.
    row.assign(cinfo.output_width, 0);
    double sum = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        info.rowsDecoded += jpeg_read_scanlines(&cinfo, rows, 1);
        for (JSAMPLE v : row) sum += v;
    }
    info.meanLuma = sum / (double(cinfo.output_width) * cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    // Read after finishing, because reading on to the end marker can still add warnings.
    info.warnings = err.mgr.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    info.ok = true;
    return info;
}

TEST(BackgroundPhoto, IsBaselineColourJpegOfFullSize) {
    const auto data = readFile(kAssets / "background.jpg");
    ASSERT_GT(data.size(), 4u);
    EXPECT_LT(data.size(), 4u * 1024 * 1024);
    const JpegInfo info = decodeJpeg(data);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.width, 3872u);
    EXPECT_EQ(info.height, 2592u);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.colorSpace, JCS_YCbCr);
    EXPECT_FALSE(info.progressive);
    EXPECT_EQ(info.rowsDecoded, 2592u);
    EXPECT_EQ(info.warnings, 0) << "libjpeg found corrupt data";
}

TEST(BackgroundPhoto, IsDarkishToMidToneSoTargetsStandOut) {
    const JpegInfo info = decodeJpeg(readFile(kAssets / "background.jpg"));
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_GT(info.meanLuma, 50.0);
    EXPECT_LT(info.meanLuma, 150.0);
}

TEST(BackgroundPhoto, DecoderCheckCatchesDamagedFiles) {
    // Guards the helper above, so a damaged photograph cannot pass.
    const auto data = readFile(kAssets / "background.jpg");
    ASSERT_GT(data.size(), 100000u);

    auto truncated = data;
    truncated.resize(data.size() / 2);
    const JpegInfo cut = decodeJpeg(truncated);
    // libjpeg may fill in for missing data and finish with only a warning, so either sign of
    // damage is accepted.
    EXPECT_TRUE(!cut.ok || cut.warnings > 0) << "a half file decoded cleanly";

    auto notJpeg = data;
    // A JPEG begins with the bytes FF D8; without the first, reading the header is a fatal error.
    notJpeg[0] = 0x00;
    EXPECT_FALSE(decodeJpeg(notJpeg).ok);
}

}  // namespace
