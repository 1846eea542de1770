#pragma once
// Makes old record archives for the tests, byte by byte from the record
// layouts: little-endian words, text fields of a length byte and DOS 866
// characters, leads packed in groups of a sign byte and up to eight magnitude
// bytes from a running value of 0. It shares no code with the codec it checks.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvesk::test::oldgen {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

// DOS 866 of the Cyrillic letters, Ё and ASCII; nothing else is needed here.
inline Bytes cp866(const std::string& utf8) {
  Bytes out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    i += 2;
    if (cp >= 0x410 && cp <= 0x42F) out.push_back(static_cast<std::uint8_t>(0x80 + (cp - 0x410)));
    else if (cp >= 0x430 && cp <= 0x43F) out.push_back(static_cast<std::uint8_t>(0xA0 + (cp - 0x430)));
    else if (cp >= 0x440 && cp <= 0x44F) out.push_back(static_cast<std::uint8_t>(0xE0 + (cp - 0x440)));
    else if (cp == 0x401) out.push_back(0xF0);
    else if (cp == 0x451) out.push_back(0xF1);
    else throw std::invalid_argument("no DOS 866 byte for this character");
  }
  return out;
}

inline void word(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

inline void text(Bytes& b, std::size_t at, std::size_t width, const std::string& utf8) {
  const Bytes oem = cp866(utf8);
  if (oem.size() > width) throw std::invalid_argument("text longer than its field");
  b[at] = static_cast<std::uint8_t>(oem.size());
  for (std::size_t k = 0; k < oem.size(); ++k) b[at + 1 + k] = oem[k];
}

// One lead packed from 0; the steps must be at most 255 (the tests' signals are).
inline Bytes pack(const Samples& s) {
  Bytes out;
  int run = 0;
  for (std::size_t g = 0; g < s.size(); g += 8) {
    const std::size_t signAt = out.size();
    out.push_back(0);
    for (std::size_t k = 0; k < 8 && g + k < s.size(); ++k) {
      const int step = s[g + k] - run;
      if (step < -255 || step > 255) throw std::invalid_argument("step too large for an exact test signal");
      if (step < 0) out[signAt] = static_cast<std::uint8_t>(out[signAt] | (1u << k));
      out.push_back(static_cast<std::uint8_t>(step < 0 ? -step : step));
      run = s[g + k];
    }
  }
  return out;
}

// A smooth test signal: a sine of its own period around a level of its own,
// never more than 250 from 0 and with steps of a few units.
inline Samples wave(std::size_t n, int seed) {
  Samples s(n);
  const double period = 150.0 + seed;
  const int level = (seed % 16) * 10;
  for (std::size_t j = 0; j < n; ++j)
    s[j] = static_cast<std::int16_t>(level + std::lround(100.0 * std::sin(6.283185307179586 * static_cast<double>(j) / period)));
  return s;
}

struct Study {
  // dan.dta
  int dni = 0;
  std::string fullName;
  int birthYear = 0;
  std::string sex = "М";
  int ads = 0, add = 0;
  std::string policy, address, area, doctor;
  int diagnosis1 = 0, diagnosis2 = 0;
  std::string comment;
  int electrodeOff = 0;  // word 128
  int longLead = 0, probeKind = 0, kons = 0, medik = 0, longLeadSpeed = 0, nehb = 0;
  // ekg2.dta: I, II, V1..V6, aVR, aVF of 2,500 samples
  std::array<Samples, 10> stored;
  // ekgd.dta: 7,500 samples; ekgp.dta: three leads of 1,248 samples
  Samples longSamples = Samples(7500, 0);
  std::array<Samples, 3> probe{Samples(1248, 0), Samples(1248, 0), Samples(1248, 0)};
  // otv.dta
  int layout = 12;
  std::array<int, 12> channels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  int format = 1;
  // kat.dta
  int year = 9, month = 3, day = 14;
  // dgncodes.dta
  int urgency = 0;
  std::array<int, 10> codes{};

  Study() {
    for (std::size_t k = 0; k < stored.size(); ++k) stored[k] = Samples(2500, 0);
  }
};

// A study with every field of its records set: a long lead of lead II at the
// slow rate, a hyperventilation probe on the Nehb leads, signals of their own
// for every lead.
inline Study fullStudy(int seed) {
  Study s;
  s.fullName = "Петров Иван Петрович";
  s.birthYear = -45;
  s.sex = "М";
  s.ads = 130;
  s.add = 85;
  s.policy = "ab123456789";
  s.address = "ул. Ленина, 5";
  s.area = "Участок 3";
  s.doctor = "Сидорова";
  s.diagnosis1 = 7;
  s.diagnosis2 = 30;
  s.comment = "повторно";
  s.longLead = 2;
  s.probeKind = 5;
  s.kons = 2;
  s.medik = 11;
  s.longLeadSpeed = 1;
  s.nehb = 1;
  for (std::size_t k = 0; k < s.stored.size(); ++k) s.stored[k] = wave(2500, seed + static_cast<int>(k));
  s.longSamples = wave(7500, seed + 20);
  for (std::size_t k = 0; k < 3; ++k) s.probe[k] = wave(1248, seed + 30 + static_cast<int>(k));
  s.year = 9;
  s.month = 3;
  s.day = 14;
  s.urgency = 2;
  s.codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  return s;
}

inline Bytes danRecord(const Study& s) {
  Bytes b(142, 0);
  word(b, 0, s.dni);
  text(b, 2, 20, s.fullName);
  word(b, 23, s.birthYear);
  text(b, 25, 1, s.sex);
  word(b, 27, s.ads);
  word(b, 29, s.add);
  text(b, 31, 13, s.policy);
  text(b, 45, 25, s.address);
  text(b, 71, 13, s.area);
  text(b, 85, 13, s.doctor);
  word(b, 99, s.diagnosis1);
  word(b, 101, s.diagnosis2);
  text(b, 103, 24, s.comment);
  word(b, 128, s.electrodeOff);
  word(b, 130, s.longLead);
  word(b, 132, s.probeKind);
  word(b, 134, s.kons);
  word(b, 136, s.medik);
  word(b, 138, s.longLeadSpeed);
  word(b, 140, s.nehb);
  return b;
}

inline Bytes ekg2Record(const Study& s) {
  Bytes b;
  for (const Samples& lead : s.stored) {
    const Bytes p = pack(lead);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;  // 10 × 2,813 bytes
}

inline Bytes ekgdRecord(const Study& s) {
  Bytes b;
  for (int seg = 0; seg < 3; ++seg) {
    const Samples part(s.longSamples.begin() + seg * 2500, s.longSamples.begin() + (seg + 1) * 2500);
    const Bytes p = pack(part);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;  // 8,439 bytes
}

inline Bytes ekgpRecord(const Study& s) {
  Bytes b;
  for (const Samples& lead : s.probe) {
    const Bytes p = pack(lead);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;  // 4,212 bytes
}

inline Bytes otvRecord(const Study& s) {
  Bytes b(32, 0);
  word(b, 0, s.layout);
  for (std::size_t c = 0; c < 12; ++c) word(b, 2 + 2 * c, s.channels[c]);
  word(b, 30, s.format);
  return b;
}

inline Bytes katRecord(const Study& s) {
  Bytes b(11, 0);
  b[6] = static_cast<std::uint8_t>(s.year);
  b[7] = static_cast<std::uint8_t>(s.month);
  b[8] = static_cast<std::uint8_t>(s.day);
  return b;
}

inline Bytes dgnRecord(const Study& s) {
  Bytes b(11, 0);
  b[0] = static_cast<std::uint8_t>(s.urgency);
  for (std::size_t k = 0; k < 10; ++k) b[1 + k] = static_cast<std::uint8_t>(s.codes[k]);
  return b;
}

inline void writeFile(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes the seven record files of `studies` into `folder` under the names
// given (tests change their case or leave one out with an empty name).
struct FileNames {
  std::string dan = "dan.dta", ekg2 = "ekg2.dta", ekgd = "ekgd.dta", ekgp = "ekgp.dta", otv = "otv.dta",
              kat = "kat.dta", dgn = "dgncodes.dta";
};

inline void writeArchive(const std::filesystem::path& folder, const std::vector<Study>& studies,
                         const FileNames& names = {}) {
  std::filesystem::create_directories(folder);
  auto all = [&](Bytes (*record)(const Study&)) {
    Bytes b;
    for (const Study& s : studies) {
      const Bytes r = record(s);
      b.insert(b.end(), r.begin(), r.end());
    }
    return b;
  };
  if (!names.dan.empty()) writeFile(folder / names.dan, all(danRecord));
  if (!names.ekg2.empty()) writeFile(folder / names.ekg2, all(ekg2Record));
  if (!names.ekgd.empty()) writeFile(folder / names.ekgd, all(ekgdRecord));
  if (!names.ekgp.empty()) writeFile(folder / names.ekgp, all(ekgpRecord));
  if (!names.otv.empty()) writeFile(folder / names.otv, all(otvRecord));
  if (!names.kat.empty()) writeFile(folder / names.kat, all(katRecord));
  if (!names.dgn.empty()) writeFile(folder / names.dgn, all(dgnRecord));
}

// dgn.nsi: names of codes 23 to 45 as text fields of 35 characters.
inline void writeDiagnosisNames(const std::filesystem::path& folder, const std::vector<std::pair<int, std::string>>& names) {
  Bytes b(836, 0);
  for (const auto& [code, name] : names) text(b, static_cast<std::size_t>(code - 23) * 36, 35, name);
  writeFile(folder / "dgn.nsi", b);
}

// tven.dta: one packed record of 2,500 samples per lead, in file order.
inline Bytes tvenFile(const std::vector<Samples>& leads) {
  Bytes b;
  for (const Samples& l : leads) {
    const Bytes p = pack(l);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

}  // namespace talvesk::test::oldgen
