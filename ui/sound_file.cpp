#include "ui/sound_file.h"

namespace ui {

namespace {

uint32_t Little(std::string_view bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

constexpr uint32_t kIntegerPcm = 1;
constexpr size_t kChunkHeader = 8; // four letters and a 32-bit length
constexpr size_t kFormatSize = 16; // the fields of a PCM "fmt " chunk

} // namespace

std::optional<PcmSound> ReadWave(std::string_view file) {
    if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE")
        return std::nullopt;
    PcmSound sound;
    bool haveFormat = false;
    // The chunks in file order; the format comes before the samples.
    for (size_t at = 12; at + kChunkHeader <= file.size();) {
        const std::string_view id = file.substr(at, 4);
        const size_t size = Little(file, at + 4, 4);
        const size_t body = at + kChunkHeader;
        if (size > file.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            if (size < kFormatSize || Little(file, body, 2) != kIntegerPcm ||
                Little(file, body + 14, 2) != 16)
                return std::nullopt;
            sound.Channels = uint8_t(Little(file, body + 2, 2));
            sound.Rate = Little(file, body + 4, 4);
            haveFormat = sound.Channels > 0 && sound.Rate > 0;
        } else if (id == "data") {
            if (!haveFormat || size % (2 * sound.Channels) != 0)
                return std::nullopt;
            sound.Samples = file.substr(body, size);
            return sound;
        }
        at = body + size + size % 2; // chunks are padded to an even length
    }
    return std::nullopt;
}

} // namespace ui
