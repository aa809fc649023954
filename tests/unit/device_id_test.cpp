// The device identifier and the hardware identifier it comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "../support/TempHome.h"
#include "device/DeviceId.h"
#include "platform/FileSystem.h"

namespace quillet::device {
namespace {

using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;

// SHA-256 prints as 64 hex digits, so the 32 expected here are its first 16 bytes. The fixed
// answers pin the prefix as well as the hash: a change to either gives a computer a new id.
TEST(DeviceId, IsTheFirstHalfOfTheSha256OfPrefixAndHardwareId) {
  // Known answers, computed independently: printf '<prefix><uuid>' | sha256sum | cut -c1-32
  EXPECT_EQ(deviceIdFor("3d1219c7-C4C5-404a"), "4d4c36d3728c3e6f1a9f63a9eb13155c");
  // An empty hardware id still hashes, to the digest of the prefix alone; refusing empty ids is
  // left to the functions that read them.
  EXPECT_EQ(deviceIdFor(""), "56c4899e9c9011ac9ddaff08ac65239a");
}

TEST(DeviceId, IsStablePerComputerAndDiffersBetweenComputers) {
  auto machineA = [] { return Result<std::string>("A1B2C3D4-0000-1111-2222-333344445555"); };
  // Differs from machineA in the last digit only, 6 for 5.
  auto machineB = [] { return Result<std::string>("A1B2C3D4-0000-1111-2222-333344445556"); };
  auto first = GetDeviceID(machineA);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::regex_match(*first, std::regex("[0-9a-f]{32}"))) << *first;
  EXPECT_EQ(*GetDeviceID(machineA), *first);
  EXPECT_NE(*GetDeviceID(machineB), *first);
}

TEST(DeviceId, HardwareFailureIsWrapped) {
  auto id = GetDeviceID([] { return Result<std::string>(fail("empty hardware UUID")); });
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().message, "reading hardware UUID: empty hardware UUID");
}

TEST(DeviceId, OnThisSystemComesFromTheMachineId) {
  auto machineId = platform::readFile("/etc/machine-id");
  if (!machineId) GTEST_SKIP() << "no /etc/machine-id here";
  auto id = GetDeviceID();
  ASSERT_TRUE(id.has_value()) << id.error().message;
  // Trimmed by hand, so the expected id does not depend on the trimming under test.
  std::string trimmed = *machineId;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
  EXPECT_EQ(*id, deviceIdFor(trimmed));
}

// A blank file must fail rather than yield an empty id, or computers with such a file would all
// share the device id of the bare prefix.
TEST(HardwareUuid, MachineIdFileIsTrimmedAndChecked) {
  TempDir dir;
  dir.write("good", "  3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  dir.write("blank", " \n\t\n");
  EXPECT_EQ(*hardwareUUIDFromMachineId(dir.str() + "/good"), "3d1219c7c4c5404aaa1f6d2a48adfda4");
  auto blank = hardwareUUIDFromMachineId(dir.str() + "/blank");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message, "empty hardware UUID");
  auto missing = hardwareUUIDFromMachineId(dir.str() + "/missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "machine-id: open " + dir.str() + "/missing: No such file or directory");
}

// A stand-in sysctl on PATH that answers only the exact question asked on macOS.
class SysctlOnPath : public ::testing::Test {
 protected:
  void install(const std::string& body) {
    bin_.write("sysctl", "#!/bin/sh\n" + body);
    // The search along PATH runs only files with an execute bit.
    std::filesystem::permissions(bin_.path() / "sysctl", std::filesystem::perms(0755));
  }
  TempDir bin_;
  // PATH holds this one folder, so a real sysctl is not found. It reads bin_ while being built and
  // must stay declared after it.
  ScopedEnv path_{"PATH", bin_.str().c_str()};
  platform::ProcessRunner runner_;
};

TEST_F(SysctlOnPath, OutputIsTrimmed) {
  // The script exits with 3 unless it gets exactly two arguments, -n and kern.uuid, so a changed
  // command line fails the test.
  install("[ \"$1 $2 $#\" = \"-n kern.uuid 2\" ] || exit 3\nprintf '  ABCD-1234 \\n'\n");
  auto uuid = hardwareUUIDFromSysctl(runner_);
  ASSERT_TRUE(uuid.has_value()) << uuid.error().message;
  EXPECT_EQ(*uuid, "ABCD-1234");
}

TEST_F(SysctlOnPath, EmptyOutputIsAnError) {
  install("printf '\\n'\n");
  auto uuid = hardwareUUIDFromSysctl(runner_);
  ASSERT_FALSE(uuid.has_value());
  EXPECT_EQ(uuid.error().message, "empty hardware UUID");
}

TEST_F(SysctlOnPath, FailingRunIsWrapped) {
  // The message carries the exit status; what the program wrote to stderr is not part of it.
  install("echo 'sysctl: unknown oid' >&2\nexit 1\n");
  auto uuid = hardwareUUIDFromSysctl(runner_);
  ASSERT_FALSE(uuid.has_value());
  EXPECT_EQ(uuid.error().message, "sysctl kern.uuid: exit status 1");
}

TEST_F(SysctlOnPath, MissingProgramIsWrapped) {
  // Nothing was installed, so the only folder on PATH is empty.
  auto uuid = hardwareUUIDFromSysctl(runner_);
  ASSERT_FALSE(uuid.has_value());
  EXPECT_TRUE(uuid.error().message.starts_with("sysctl kern.uuid: ")) << uuid.error().message;
}

}  // namespace
}  // namespace quillet::device
