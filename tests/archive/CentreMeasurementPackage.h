#pragma once
// Measurement packages as the consultation centre sends them back, built from
// the package format: the patient in data.xml under /ROOT/Object/DATA, the
// signal file, and result.xml when an expert answered.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
  // Sample t of channel c (from 1); centreSample when not set.
  std::function<std::int16_t(int channel, int t)> sample;
};

// Sample t of data.bin channel i: a known value that shows which channel went where.
inline std::int16_t centreSample(int channel, int t) { return static_cast<std::int16_t>(channel * 100 + t % 50); }

inline std::vector<package::PackageEntry> centreEntries(int serverPatientId, const CentreMeasurement& m) {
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
      {folder + "data.bin", package::WriteDataBin(names, m.points, [&m](int i, int t) {
         return m.sample ? m.sample(i + 1, t) : centreSample(i + 1, t);
       })}};
  if (m.tactic) {
    PackageXml result("ROOT");
    PackageXml::Number(result.root(), "TaktCode", *m.tactic);
    if (!m.answer.empty()) PackageXml::Binary(result.root(), "ResultRV", m.answer);
    entries.push_back({folder + "result.xml", package::Bytes(result.Bytes())});
  }
  return entries;
}

inline std::vector<std::uint8_t> centrePackage(int serverPatientId, const CentreMeasurement& m) {
  return package::BuildPackage(centreEntries(serverPatientId, m));
}

}  // namespace talvesk::test
