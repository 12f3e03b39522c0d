#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The SMC value types the codec knows, told apart by the key's four-character
// type code. Any other code is kept as `unknown` with its text.
class SMCValueFormat {
public:
    enum class Kind { float32, fpe2, sp78, uint8, uint16, uint32, unknown };

    // Known kinds; Kind::unknown here carries an empty code.
    SMCValueFormat(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)
    static SMCValueFormat unknown(std::string code);
    // Exact comparison: case and trailing spaces matter ("flt " is float32, "flt" is not).
    static SMCValueFormat fromFourCC(std::string_view code);

    Kind kind() const { return kind_; }
    // The type code carried by an unknown format; empty for known ones.
    const std::string& unknownCode() const { return unknownCode_; }

    bool operator==(const SMCValueFormat&) const = default;

private:
    Kind kind_;
    std::string unknownCode_;
};

}  // namespace kelvane
