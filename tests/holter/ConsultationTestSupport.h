#pragma once
// What the Holter consultation's tests share: a program folder with the
// device's profile, a long-recording folder with its patient and uid.dta,
// the clients and settings for the fake centre, and one doctor's entry of the
// centre's state list (items-data command 24) as the centre sends it.

#include <filesystem>
#include <memory>
#include <string>

#include "FakeCentre.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "holter/LongRecordingFiles.h"
#include "holter/consultation/HolterConsultation.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::test {

inline constexpr const char* kHolterKey = "key17";
inline constexpr const char* kHolterDeviceId = "dev-17";
inline constexpr const char* kHolterDeviceName = "Станция";

// Profile/Devices/dev-17/DATA.XML in Windows-1251.
inline void writeHolterDeviceProfile(const std::filesystem::path& program, const std::string& zone) {
  const std::filesystem::path dir = program / "Profile" / "Devices" / kHolterDeviceId;
  std::filesystem::create_directories(dir);
  writeFile(dir / "DATA.XML",
                           cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>" +
                                            std::string(kHolterDeviceName) + "</Name><Password>" + kHolterKey +
                                            "</Password><Zone>" + zone + "</Zone></ROOT>"));
}

// Pacient.dta of Иванов Пётр Ильич and uid.dta of a recording started at
// `start`.
inline void writeHolterFolder(const std::filesystem::path& folder, double start) {
  std::filesystem::create_directories(folder);
  IniFile ini(folder / "Pacient.dta");
  ini.writeString("Police", "Fam", "Иванов");
  ini.writeString("Police", "Name", "Пётр");
  ini.writeString("Police", "PName", "Ильич");
  holter::writeUidFile(folder / "uid.dta", holter::UidRecord{0, 12, start});
}

inline std::unique_ptr<tele::ItemsDataServerClientHolter> itemsClient(int devicePort) {
  return std::make_unique<tele::ItemsDataServerClientHolter>("127.0.0.1", devicePort + 1, kHolterDeviceId,
                                                             cp::utf8ToCp1251(kHolterDeviceName), kHolterKey,
                                                             tele::allWaits(5000));
}

inline holter::HolterConsultationSettings centreSettings(const std::filesystem::path& program, int devicePort) {
  holter::HolterConsultationSettings s;
  s.programDir = program;
  s.host = "127.0.0.1";
  s.port = devicePort;
  s.waits = tele::allWaits(5000);
  s.itemsWaits = tele::allWaits(5000);
  return s;
}

// One doctor of command 24: id, no second text, kind 1, the on-line word,
// no value, two empty stamps, the queue, 0, the processed count, no info.
inline void sendDoctorState(Peer& p, const std::string& id, int online, int queue, int processed) {
  p.sendText(id);
  p.sendText("");
  p.send(1);
  p.send(online);
  p.send(0);
  p.sendRaw(std::string(16, '\0'));
  p.send(queue);
  p.send(0);
  p.send(processed);
  p.sendText("");
}

}  // namespace talvesk::test
