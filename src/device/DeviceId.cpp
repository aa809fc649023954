/*
 * Reads a hardware identifier, through sysctl on macOS and from a file elsewhere, and hashes it
 * behind a fixed prefix into the device identifier. GetDeviceID takes the reader as a parameter
 * and hands on its failure with added context.
 */
#include "device/DeviceId.h"

#include "core/Encoding.h"
#include "core/Strings.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"

namespace quillet::device {

namespace {
// The identifier keeps half of the digest: unique enough for one account's devices, and short.
constexpr size_t kDeviceIdBytes = 16;
}  // namespace

Result<std::string> hardwareUUIDFromSysctl(const platform::ProcessRunner& runner) {
  platform::ProcessSpec spec;
  spec.argv = {"sysctl", "-n", "kern.uuid"};
  spec.stderrMode = platform::OutputMode::Discard;
  auto run = runner.run(spec);
  if (!run) return fail("sysctl kern.uuid", run.error());
  if (!run->succeeded()) return fail("sysctl kern.uuid: " + run->describe());
  std::string uuid(trimSpace(run->out));
  if (uuid.empty()) return fail("empty hardware UUID");
  return uuid;
}

Result<std::string> hardwareUUIDFromMachineId(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text) return fail("machine-id", text.error());
  std::string uuid(trimSpace(*text));
  // Hashing an empty value would give every such machine the same identifier, that of the prefix
  // alone.
  if (uuid.empty()) return fail("empty hardware UUID");
  return uuid;
}

Result<std::string> hardwareUUID() {
#if defined(__APPLE__)
  return hardwareUUIDFromSysctl(platform::ProcessRunner{});
#else
  return hardwareUUIDFromMachineId();
#endif
}

std::string deviceIdFor(std::string_view hardwareUuid) {
  std::string input(kDeviceIdPrefix);
  input += hardwareUuid;
  // The cut is made on the raw digest, before the hex step: 16 bytes become 32 digits, while 16
  // hex digits would hold only 8 bytes.
  return hexLower(platform::sha256(input).substr(0, kDeviceIdBytes));
}

Result<std::string> GetDeviceID(const std::function<Result<std::string>()>& hardware) {
  auto uuid = hardware();
  if (!uuid) return fail("reading hardware UUID", uuid.error());
  return deviceIdFor(*uuid);
}

}  // namespace quillet::device
