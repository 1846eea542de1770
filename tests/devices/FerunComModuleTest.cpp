// The built libFerunCom.so as the workstation sees it: loaded with dlopen and
// used only through the object its factory creates.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeFerunDevice.h"
#include "devices/IFerunComm.h"

namespace talvesk::devices {
namespace {

// Owns the library handle. Objects from create() run code inside the library, destructor included,
// so they must be destroyed before the Module; the tests get this by declaring the module first.
class Module {
 public:
  // RTLD_NOW resolves the symbols at load, so an unresolved function makes dlopen fail here and
  // not in a later call.
  Module() : m_handle(::dlopen(TALVESK_FERUNCOM_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (m_handle) ::dlclose(m_handle);
  }
  void* handle() const { return m_handle; }
  // The table points into the strings of the by-value parameter, so its pointers are good only
  // until this function returns. A missing factory gives null.
  std::unique_ptr<IFerunComm> create(std::vector<std::string> paths) const {
    auto factory = reinterpret_cast<FerunComFactory>(::dlsym(m_handle, kFerunComFactoryName));
    if (!factory) return nullptr;
    std::vector<const char*> table;
    for (const auto& p : paths) table.push_back(p.c_str());
    return std::unique_ptr<IFerunComm>(factory(table.data(), static_cast<int>(table.size())));
  }

 private:
  void* m_handle;
};

// Both hidden names must give null from dlsym, so widening the exports makes this fail.
TEST(FerunComModule, ExportsOnlyTheFactory) {
  Module module;
  ASSERT_NE(module.handle(), nullptr) << ::dlerror();
  EXPECT_NE(::dlsym(module.handle(), kFerunComFactoryName), nullptr);
  for (const char* hidden : {"_ZN7talvesk8feruncom13ConvertRecordESt4spanIKhLm16EE", "FerunCom_ReadFerunInfo"})
    EXPECT_EQ(::dlsym(module.handle(), hidden), nullptr) << hidden;
}

// With no paths at all the factory still gives an object; sizes and indices are 0 and a data
// request returns 1.
TEST(FerunComModule, CallsBeforeTheDirectoryIsReadFindNothing) {
  Module module;
  auto comm = module.create({});
  ASSERT_NE(comm, nullptr);
  EXPECT_EQ(comm->GetMaxIndex(), 0u);
  EXPECT_EQ(comm->GetMinIndex(), 0u);
  EXPECT_EQ(comm->GetInspectionSize(1), 0u);
  std::vector<std::uint8_t> buffer(36, 0);
  EXPECT_EQ(comm->GetInspectionData(1, buffer.data(), 36), 1);
}

TEST(FerunComModule, PortsOutsideOneToFourOpenTheFirst) {
  test::FakeFerunDevice device;
  device.setDirectory({{3, 100, 120}});
  Module module;
  // COM2..COM4 point nowhere: only COM1 reaches the cardiograph.
  auto comm = module.create({device.devicePath(), "/nonexistent/com2", "/nonexistent/com3", "/nonexistent/com4"});
  ASSERT_NE(comm, nullptr);
  for (std::int32_t port : {0, 5, 70, 1}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(comm->ReadFerunInfo(port), 0);
    EXPECT_EQ(comm->GetMaxIndex(), 3u);
  }
  // Port 2 is in range, so it takes its own path and fails without falling back to the first.
  EXPECT_EQ(comm->ReadFerunInfo(2), 1);
  // Each call reopened the port and read the directory again.
  EXPECT_EQ(device.readCommands(), 4);
}

TEST(FerunComModule, ABufferOneByteShortIsRefusedAndLeftAlone) {
  test::FakeFerunDevice device;
  device.setDirectory({{3, 100, 120}});
  Module module;
  auto comm = module.create({device.devicePath()});
  ASSERT_EQ(comm->ReadFerunInfo(1), 0);
  const std::uint32_t size = comm->GetInspectionSize(3);
  // Blocks from 100 up to but not including 119: 120 - 100 - 1 = 19, each giving nine 16-bit
  // values.
  ASSERT_EQ(size, 19u * 18);
  // The fill value makes any write by the refused call visible.
  std::vector<std::uint8_t> buffer(size, 0xA5);
  EXPECT_EQ(comm->GetInspectionData(3, buffer.data(), size - 1), 1);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(size, 0xA5));
  // The one read command is the directory's.
  EXPECT_EQ(device.readCommands(), 1);  // no port traffic for the refused call
  EXPECT_EQ(comm->GetInspectionData(3, buffer.data(), size), 0);
  EXPECT_NE(buffer, std::vector<std::uint8_t>(size, 0xA5));
}

}  // namespace
}  // namespace talvesk::devices
