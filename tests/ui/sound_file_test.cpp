// The sounds the program embeds as the sound server takes them, and the files it refuses.
#include "ui/sound/sound_file.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Reads the whole sound at a Qt resource path (":/..."). One that can't be opened gives an empty
// string, which the test reports as not embedded.
std::string Embedded(const char* path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.constData(), size_t(bytes.size())};
}

// Joins bytes 2i and 2i+1, low byte first: FE FF gives 0xFFFE, which is -2. Going through uint8_t
// keeps a negative char from filling the upper bits with ones. i must stay below half the byte
// count.
int16_t SampleAt(std::string_view samples, size_t i) {
    return int16_t(uint16_t(uint8_t(samples[2 * i])) | uint16_t(uint8_t(samples[2 * i + 1])) << 8);
}

class EmbeddedSound : public ::testing::TestWithParam<const char*> {};

// Short enough to be over before the next shot is likely, loud, never clipped.
TEST_P(EmbeddedSound, IsAShortMonoSoundThatNeverClips) {
    const std::string file = Embedded(GetParam());
    ASSERT_FALSE(file.empty()) << GetParam() << " is not embedded";
    const auto sound = ui::ReadWave(file);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Rate, 48000u);
    EXPECT_EQ(sound->Channels, 1);
    const size_t count = sound->Samples.size() / 2;
    EXPECT_GT(count, 0u);
    // 48000 * 300 / 1000 is 14400 samples, 300 milliseconds at the rate checked above.
    EXPECT_LE(count, 48000u * 300 / 1000);
    int peak = 0;
    // Widened to int before abs, so -32768 counts as 32768 and fails the upper bound instead of
    // overflowing.
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(SampleAt(sound->Samples, i))));
    EXPECT_GT(peak, 32767 / 2);
    EXPECT_LT(peak, 32767);
}

INSTANTIATE_TEST_SUITE_P(Sounds, EmbeddedSound,
                         ::testing::Values(":/sounds/shot.wav", ":/sounds/click.wav",
                                           ":/sounds/reload.wav"));

// A WAVE file of `format` (1 is integer PCM) with `bits` per sample and these sample bytes.
std::string Wave(int format, int bits, const std::string& samples, int channels = 1) {
    // Writes the low `size` bytes of v, lowest first: le(8000, 4) is 40 1F 00 00.
    auto le = [](uint32_t v, int size) {
        std::string s;
        for (int i = 0; i < size; ++i)
            s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    const std::string fmt = le(uint32_t(format), 2) + le(uint32_t(channels), 2) + le(8000, 4) +
                            le(8000u * uint32_t(channels * bits / 8), 4) +
                            le(uint32_t(channels * bits / 8), 2) + le(uint32_t(bits), 2);
    // "abc" has an odd length, so a zero byte follows that its length of 3 leaves out. A reader
    // that trusts the length alone would look for "data" one byte early.
    const std::string chunks = "fmt " + le(16, 4) + fmt + "LIST" + le(3, 4) + "abc" + '\0' +
                               "data" + le(uint32_t(samples.size()), 4) + samples;
    // The RIFF length counts "WAVE" and the chunks, but not the eight bytes before them.
    return "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

TEST(ReadWave, FindsTheSamplesPastOtherChunksPaddedToEvenLengths) {
    const std::string file = Wave(1, 16, "abcd", 2); // the samples point into it
    const auto sound = ui::ReadWave(file);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Rate, 8000u);
    EXPECT_EQ(sound->Channels, 2);
    EXPECT_EQ(sound->Samples, "abcd");
}

TEST(ReadWave, RefusesWhatTheServerWouldPlayWrongly) {
    const std::string good = Wave(1, 16, "abcd");
    EXPECT_FALSE(ui::ReadWave(Wave(3, 16, "abcd"))) << "floating point";
    EXPECT_FALSE(ui::ReadWave(Wave(1, 8, "abcd"))) << "8-bit";
    EXPECT_FALSE(ui::ReadWave(Wave(1, 16, "abc"))) << "half a sample";
    // The data chunk still announces four bytes while three are left.
    EXPECT_FALSE(ui::ReadWave(good.substr(0, good.size() - 1))) << "cut short";
    // The length is given because the literal holds zero bytes; without it the view would end
    // after five characters.
    EXPECT_FALSE(ui::ReadWave(std::string_view("RIFF\x04\0\0\0WAVE", 12))) << "no chunks";
    EXPECT_FALSE(ui::ReadWave("not a wave file at all")) << "not RIFF";
}

} // namespace
