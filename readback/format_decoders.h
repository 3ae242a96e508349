// The three decoders behind readback.h, one file each.
#pragma once

#include <optional>

#include <henkan/readback/readback.h>

namespace henkan::readback::detail {

TFacts DecodeJpegRows(std::span<const uint8_t> Bytes, TRowSink& Sink);
TFacts DecodeGifRows(std::span<const uint8_t> Bytes, TRowSink& Sink);
TFacts DecodePngRows(std::span<const uint8_t> Bytes, TRowSink& Sink);

// Width × Height × Channels bytes, or none when that does not fit in memory
// terms (a header that claims more than the address space can hold).
std::optional<size_t> PictureBytes(uint64_t Width, uint64_t Height, uint64_t Channels);

}  // namespace henkan::readback::detail
