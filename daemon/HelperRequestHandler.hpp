#pragma once

#include <string_view>

#include "daemon/HelperDaemonState.hpp"
#include "daemon/HelperLog.hpp"
#include "daemon/UptimeClock.hpp"
#include "protocol/HelperRequest.hpp"
#include "protocol/HelperResponse.hpp"

namespace kelvane {

// Reply texts the clients show as they stand.
namespace HelperReplyText {
inline constexpr std::string_view malformed = "Malformed request payload.";
inline constexpr std::string_view versionMismatch = "Protocol version mismatch.";
inline constexpr std::string_view pong = "pong";
inline constexpr std::string_view emergency = "Thermal emergency protection active; fans held at maximum speed.";
// While the fans are not (yet) held at maximum.
inline constexpr std::string_view emergencyForcing = "Thermal emergency protection active; forcing fans to maximum speed.";
// Followed by the error that keeps them from it.
inline constexpr std::string_view emergencyNotHeld = "Thermal emergency protection active; fans not at maximum speed: ";
inline constexpr std::string_view missingFanArguments = "Missing fanIndex or rpm.";
inline constexpr std::string_view invalidRPM = "Invalid RPM value.";
inline constexpr std::string_view noFans = "No fans detected on this Mac.";
inline constexpr std::string_view invalidTargets = "Invalid RPM value in targets.";
inline constexpr std::string_view missingSpeeds = "Missing rpm or targets array.";
inline constexpr std::string_view restoredAuto = "Restored automatic fan control.";
inline constexpr std::string_view invalidFailsafe = "Invalid failsafe temperature.";
}  // namespace HelperReplyText

// Handles one decoded request under the state lock and returns its reply; a
// fan request waiting for the thermal unlock lets the lock go between its
// tries, and gives way to a failsafe that began meanwhile. "Now" is read
// from the clock once the lock is held. A request that needs
// the SMC while it cannot be reached is answered with the openFailed text;
// a lost or regained connection and fans that would not return are logged.
HelperResponse handleHelperRequest(HelperDaemonState& state, const HelperRequest& request, const UptimeClock& clock,
                                   const HelperLogSink& log = {});

// Decodes the bytes of one request and handles it; bytes that do not decode
// get the malformed reply without the state lock being taken.
HelperResponse handleHelperRequestBytes(HelperDaemonState& state, std::string_view bytes, const UptimeClock& clock,
                                        const HelperLogSink& log = {});

}  // namespace kelvane
