// The converters' restart over a sysfs tree made in a temporary folder: only
// the devices of the converters' vendor are taken away and given back, in
// that order, and a refused write is reported, not taken for a restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/UsbConverterRestart.h"
#include "../support/TestSupport.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;

void device(const test::TempDir& root, const std::string& name, const std::string& vendor) {
  fs::create_directories(root / name);
  if (!vendor.empty()) test::writeFile(root / name / "idVendor", vendor + "\n");
  test::writeFile(root / name / "authorized", "1\n");
}

TEST(UsbConverterRestart, OnlyTheConvertersAreTakenAwayAndGivenBack) {
  test::TempDir root;
  device(root, "1-1", "0403");
  device(root, "1-2", "046d");   // a mouse stays
  device(root, "usb1", "1d6b");  // the root hub stays
  device(root, "1-1:1.0", "");   // the converter's interface has no vendor
  device(root, "2-3", "0403");
  std::vector<std::pair<std::string, std::string>> writes;
  const auto r = platform::RestartUsbSerialConverters(root.path(), [&](const fs::path& a, const char* v, std::string&) {
    writes.emplace_back(a.parent_path().filename().string() + "/" + a.filename().string(), v);
    return true;
  });
  EXPECT_EQ(r.found, 2);
  EXPECT_EQ(r.restarted, 2);
  EXPECT_TRUE(r.failure.empty());
  ASSERT_EQ(writes.size(), 4u);
  std::stable_sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Per device: away first, then back (the stable sort keeps each device's order).
  EXPECT_EQ(writes[0], std::make_pair(std::string("1-1/authorized"), std::string("0")));
  EXPECT_EQ(writes[1], std::make_pair(std::string("1-1/authorized"), std::string("1")));
  EXPECT_EQ(writes[2], std::make_pair(std::string("2-3/authorized"), std::string("0")));
  EXPECT_EQ(writes[3], std::make_pair(std::string("2-3/authorized"), std::string("1")));
}

TEST(UsbConverterRestart, TheDefaultWriterWritesTheAttribute) {
  test::TempDir root;
  device(root, "1-1", "0403");
  const auto r = platform::RestartUsbSerialConverters(root.path());
  EXPECT_EQ(r.restarted, 1);
  EXPECT_EQ(test::readFile(root / "1-1" / "authorized"), "1");
}

TEST(UsbConverterRestart, ARefusedWriteIsReportedWithItsAttribute) {
  test::TempDir root;
  device(root, "1-1", "0403");
  const auto r = platform::RestartUsbSerialConverters(root.path(), [](const fs::path& a, const char*, std::string& e) {
    e = a.string() + ": Permission denied";
    return false;
  });
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.restarted, 0);
  EXPECT_NE(r.failure.find("1-1/authorized: Permission denied"), std::string::npos) << r.failure;
}

TEST(UsbConverterRestart, NoTreeFindsNothingAndSaysWhy) {
  test::TempDir root;
  const auto r = platform::RestartUsbSerialConverters(root / "missing");
  EXPECT_EQ(r.found, 0);
  EXPECT_FALSE(r.failure.empty());
}

}  // namespace
}  // namespace talvesk
