// The stable identifier of this computer that the account client sends when it registers the
// device: 32 lowercase hexadecimal digits derived from the hardware identifier.
//
// The hardware identifier is `sysctl -n kern.uuid` on macOS and /etc/machine-id elsewhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "platform/ProcessRunner.h"

namespace quillet::device {

// Part of every digest; changing it changes every registered device's identifier.
inline constexpr std::string_view kDeviceIdPrefix = "quillet-mchnid-s2:";

// The output of `sysctl -n kern.uuid`, trimmed. Errors: "sysctl kern.uuid: <cause>" when it
// cannot be run or fails, "empty hardware UUID".
Result<std::string> hardwareUUIDFromSysctl(const platform::ProcessRunner& runner);

// The content of the machine-id file, trimmed. Errors: "machine-id: <cause>", "empty hardware UUID".
Result<std::string> hardwareUUIDFromMachineId(const std::string& path = "/etc/machine-id");

// The platform's hardware identifier (one of the two above).
Result<std::string> hardwareUUID();

// First 16 bytes of SHA-256(prefix + uuid), as 32 lowercase hex digits.
std::string deviceIdFor(std::string_view hardwareUuid);

// The device identifier. Error: "reading hardware UUID: <cause>".
Result<std::string> GetDeviceID(const std::function<Result<std::string>()>& hardware = hardwareUUID);

}  // namespace quillet::device
