/*
 * Maps a key's four-character type code to a Kind, keeping unrecognised codes as text.
 */
#include "smc/SMCValueFormat.hpp"

#include <utility>

namespace kelvane {

SMCValueFormat SMCValueFormat::unknown(std::string code) {
    SMCValueFormat format(Kind::unknown);
    format.unknownCode_ = std::move(code);
    return format;
}

SMCValueFormat SMCValueFormat::fromFourCC(std::string_view code) {
    // Each branch returns a bare Kind, which the non-explicit constructor turns into a format with
    // an empty unknown code.
    if (code == "flt ") return Kind::float32;
    if (code == "fpe2") return Kind::fpe2;
    if (code == "sp78") return Kind::sp78;
    if (code == "ui8 ") return Kind::uint8;
    if (code == "ui16") return Kind::uint16;
    if (code == "ui32") return Kind::uint32;
    return unknown(std::string(code));
}

}  // namespace kelvane
