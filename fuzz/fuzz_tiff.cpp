// Arbitrary bytes through the TIFF decoder, then through recognition, dispatch and the
// orientation step.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_checks.h"
#include "image/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tavrel::fuzz::checkPicture(tavrel::decodeTiff(bytes).value);
    tavrel::fuzz::checkPicture(tavrel::decodeImage(bytes));
    return 0;
}
