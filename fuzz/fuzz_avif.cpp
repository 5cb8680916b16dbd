// Arbitrary bytes through the HEIF/AVIF decoder as Avif, then through recognition and dispatch.
// Seeded from the avif corpus; the fuzz_heif target runs the same decoder from the other one.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_checks.h"
#include "image/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tavrel::fuzz::checkPicture(tavrel::decodeHeif(bytes, tavrel::ImageKind::Avif).value);
    tavrel::fuzz::checkPicture(tavrel::decodeImage(bytes));
    return 0;
}
