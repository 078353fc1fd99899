#pragma once

// A sound as the sound server takes it: the samples of a WAVE file and their format.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

struct PcmSound {
    uint32_t Rate = 0;
    uint8_t Channels = 0;
    std::string_view Samples; // 16-bit little-endian, channels interleaved; points into the file
};

// The samples of a RIFF WAVE file of 16-bit integer PCM; nothing for any other kind of file or
// for one cut short.
std::optional<PcmSound> ReadWave(std::string_view file);

} // namespace ui
