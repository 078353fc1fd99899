#include "ui/sound/sound_file.h"

namespace ui {

namespace {

uint32_t Little(std::string_view bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

constexpr size_t kFileHeader = 12;   // "RIFF", the length of the rest, "WAVE"
constexpr size_t kChunkHeader = 8;   // four letters and a 32-bit length
constexpr size_t kFormatSize = 16;   // the fields of a PCM "fmt " chunk, at these offsets:
constexpr size_t kEncodingAt = 0;    // 16 bits
constexpr size_t kChannelsAt = 2;    // 16 bits
constexpr size_t kRateAt = 4;        // 32 bits, samples a second
constexpr size_t kSampleBitsAt = 14; // 16 bits
constexpr uint32_t kIntegerPcm = 1;
constexpr uint32_t kSampleBits = 16; // the one sample size the server is told of

} // namespace

std::optional<PcmSound> ReadWave(std::string_view file) {
    if (file.size() < kFileHeader || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE")
        return std::nullopt;
    PcmSound sound;
    bool haveFormat = false;
    // The chunks in file order; the format comes before the samples.
    for (size_t at = kFileHeader; at + kChunkHeader <= file.size();) {
        const std::string_view id = file.substr(at, 4);
        const size_t size = Little(file, at + 4, 4);
        const size_t body = at + kChunkHeader;
        if (size > file.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            if (size < kFormatSize || Little(file, body + kEncodingAt, 2) != kIntegerPcm ||
                Little(file, body + kSampleBitsAt, 2) != kSampleBits)
                return std::nullopt;
            sound.Channels = uint8_t(Little(file, body + kChannelsAt, 2));
            sound.Rate = Little(file, body + kRateAt, 4);
            haveFormat = sound.Channels > 0 && sound.Rate > 0;
        } else if (id == "data") {
            if (!haveFormat || size % (kSampleBits / 8 * sound.Channels) != 0)
                return std::nullopt;
            sound.Samples = file.substr(body, size);
            return sound;
        }
        at = body + size + size % 2; // chunks are padded to an even length
    }
    return std::nullopt;
}

} // namespace ui
