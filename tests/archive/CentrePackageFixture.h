#pragma once
// Measurement packages as the consultation centre sends them back, built from
// the package format (the patient in data.xml under /ROOT/Object/DATA, the
// signal file, and result.xml when an expert answered), and a centre on the
// loopback that files patients and serves one patient's packages.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FakeCentre.h"
#include "core/CodePage.h"
#include "exchange/MeasurementPackage.h"

namespace talvesk::test {

struct CentreMeasurement {
  std::string name;  // DDMMYYhhmmss
  std::string fio = "ПЕТРОВ ПЁТР ИВАНОВИЧ";
  std::optional<std::string> birthDate = "12.05.1950";
  std::string gender = "М";
  std::string address = "ул. Садовая, 5";
  std::string constitution;
  std::string diagnose1, diagnose2;
  int leads = 12;     // channels of data.bin: 1, 2, 4, 8 or 12
  int points = 2500;  // time points per lead
  std::optional<int> tactic;           // result.xml when set
  std::vector<std::uint8_t> answer;    // its ResultRV
};

// Sample t of data.bin channel i: a known value that shows which channel went where.
inline std::int16_t centreSample(int channel, int t) { return static_cast<std::int16_t>(channel * 100 + t % 50); }

inline std::vector<std::uint8_t> centrePackage(int serverPatientId, const CentreMeasurement& m) {
  using package::PackageXml;
  const std::string folder = std::to_string(serverPatientId) + "\\Measurements\\" + m.name + "\\";
  PackageXml data("ROOT");
  pugi::xml_node d = data.root().append_child("Object").append_child("DATA");
  PackageXml::Text(d, "Name", m.fio);
  if (m.birthDate) PackageXml::Text(d, "BirthDate", *m.birthDate);
  PackageXml::Text(d, "Gender", m.gender);
  PackageXml::Text(d, "Address", m.address);
  if (!m.constitution.empty()) PackageXml::Text(d, "Constitution", m.constitution);
  if (!m.diagnose1.empty()) PackageXml::Text(d, "Diagnose1", m.diagnose1);
  if (!m.diagnose2.empty()) PackageXml::Text(d, "Diagnose2", m.diagnose2);
  std::vector<std::string> names;
  switch (m.leads) {
    case 1: names = {"II"}; break;
    case 2: names = {"I", "V5"}; break;
    case 4: names = {"I", "II", "V1", "V2"}; break;
    default: names = package::NumberedLeadNames(m.leads);
  }
  std::vector<package::PackageEntry> entries = {
      {folder + "data.xml", package::Bytes(data.Bytes())},
      {folder + "data.bin", package::WriteDataBin(names, m.points, [](int i, int t) { return centreSample(i + 1, t); })}};
  if (m.tactic) {
    PackageXml result("ROOT");
    PackageXml::Number(result.root(), "TaktCode", *m.tactic);
    if (!m.answer.empty()) PackageXml::Binary(result.root(), "ResultRV", m.answer);
    entries.push_back({folder + "result.xml", package::Bytes(result.Bytes())});
  }
  return package::BuildPackage(entries);
}

// The centre of one patient: command 10 files the patient under `patientId`,
// the items-data server lists `names` and serves the packages, counting the
// downloads per name.
class CentreOfOnePatient {
 public:
  CentreOfOnePatient(FakeCentre& centre, std::int32_t patientId) : m_id(patientId) {
    centre.onDevice(10, [this](Peer& p) {
      {
        std::lock_guard g(m_lock);
        requests.push_back(p.plainText());
      }
      p.sendText(std::to_string(m_id));
      p.word();
    });
    centre.onItems(12, [this](Peer& p) {
      const std::string id = p.plainText();
      std::lock_guard g(m_lock);
      std::string list;
      for (const std::string& n : names) list += n + ",";
      if (id != std::to_string(m_id) || list.empty())
        p.send(0);
      else
        p.sendText(list);
    });
    centre.onItems(13, [this](Peer& p) {
      const std::string path = p.plainText();
      std::lock_guard g(m_lock);
      const std::string name = path.substr(path.rfind('/') + 1);
      ++downloads[name];
      const auto it = packages.find(name);
      const std::vector<std::uint8_t> bytes = it == packages.end() ? std::vector<std::uint8_t>{} : it->second;
      p.sendText(std::string(bytes.begin(), bytes.end()));
    });
  }
  void add(const CentreMeasurement& m) {
    std::lock_guard g(m_lock);
    names.push_back(m.name);
    packages[m.name] = centrePackage(m_id, m);
  }
  int downloadsOf(const std::string& name) {
    std::lock_guard g(m_lock);
    return downloads[name];
  }
  std::vector<std::string> requestsSeen() {
    std::lock_guard g(m_lock);
    return requests;
  }

  std::vector<std::string> names;  // in the centre's order

 private:
  std::int32_t m_id;
  std::mutex m_lock;
  std::map<std::string, std::vector<std::uint8_t>> packages;
  std::map<std::string, int> downloads;
  std::vector<std::string> requests;
};

}  // namespace talvesk::test
