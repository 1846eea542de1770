#include "settings/BookProtocol.h"

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "core/CodePage.h"
#include "core/ErrorLogSupport.h"
#include "core/Paths.h"

namespace talvesk::settings {
namespace {

constexpr std::array<FieldTag, 21> kTags = {{
    {"Карта", "<Amcart/>"},
    {"№ исследования", "<NumECG/>"},
    {"Ф.И.О.", "<fio/>"},
    {"Год рождения", "<Birthyear/>"},
    {"Дата рождения", "<Birthday/>"},
    {"Врач", "<Doctor/>"},
    {"Диагноз", "<Diagnosys/>"},
    {"Дата исследования", "<DateTime/>"},
    {"Отделение", "<Otdel/>"},
    {"Участок", "<Area/>"},
    {"Палата", "<Palata/>"},
    {"Возраст", "<Age/>"},
    {"Пол", "<POL/>"},
    {"Адрес", "<Address/>"},
    {"Место раюоты", "<Workplace/>"},
    {"№ полиса", "<Policy/>"},
    {"Конституция", "<Constitution/>"},
    {"АД", "<AD/>"},
    {"Медикаменты", "<Medic/>"},
    {"Место регистрации", "<RegArea/>"},
    {"Учреждение", "<Office/>"},
}};

constexpr const char* kPassport[16] = {
    "Амбулаторная карта № <Amcart/>", "№ исследования <NumECG/>", "Ф. И. О. <fio/>", "год рожд: <Birthyear/>",
    "возраст: <Age/>", "пол: <POL/>", "адрес: <Address/>", "место работы: <Workplace/>", "№ полиса: <Policy/>",
    "Конституция: <Constitution/>", "АД: <AD/>", "принимает: <Medic/>", "участок: <Area/>",
    "Направил врач: <Doctor/>", "Диагноз: <Diagnosys/>", "Дата исследования <DateTime/>",
};

std::string readShort(std::string_view field) {
  const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(field[0]), kMaketTextLength);
  return cp::cp1251ToUtf8(field.substr(1, n));
}

void putShort(std::string& record, std::size_t at, const std::string& utf8) {
  std::string b = cp::utf8ToCp1251(utf8);
  if (b.size() > kMaketTextLength) b.resize(kMaketTextLength);
  record[at] = static_cast<char>(b.size());
  record.replace(at + 1, b.size(), b);
}

std::int32_t readInt(std::string_view b) {
  return static_cast<std::int32_t>(static_cast<std::uint8_t>(b[0]) | (static_cast<std::uint8_t>(b[1]) << 8) |
                                   (static_cast<std::uint8_t>(b[2]) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[3])) << 24));
}

void putInt(std::string& record, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) record[at + static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
}

std::vector<MaketLine> readNamed(const std::filesystem::path& dir, const char* name) {
  auto found = paths::findNoCase(dir, name);
  return found ? readMaketFile(*found) : std::vector<MaketLine>{};
}

}  // namespace

std::vector<MaketLine> readMaketFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<MaketLine> out;
  for (std::size_t at = 0; at + kMaketRecordSize <= bytes.size(); at += kMaketRecordSize) {
    const std::string_view r = std::string_view(bytes).substr(at, kMaketRecordSize);
    out.push_back({readShort(r.substr(0, 101)), readInt(r.substr(101, 4)), readInt(r.substr(105, 4)),
                   readShort(r.substr(109, 101)), static_cast<std::uint8_t>(r[210])});
  }
  return out;
}

bool writeMaketFile(const std::filesystem::path& file, std::span<const MaketLine> lines, std::string* error) {
  std::string bytes;
  for (const MaketLine& l : lines) {
    std::string record(kMaketRecordSize, '\0');
    putShort(record, 0, l.text);
    putInt(record, 101, l.style);
    putInt(record, 105, l.size);
    putShort(record, 109, l.font);
    record[210] = static_cast<char>(l.alignment);
    bytes += record;
  }
  if (logs::replaceFile(file, bytes)) return true;
  if (error) *error = "Unable to write to " + file.string();
  return false;
}

int maketStyleOf(bool bold, bool italic, bool underline) {
  if (underline) return 3;
  if (italic) return 2;
  return bold ? 1 : 0;
}

void makeFirstMaket(const std::filesystem::path& dataDir) {
  if (paths::findNoCase(dataDir, "maket.dta")) return;
  std::vector<MaketLine> lines;
  auto caption = readNamed(dataDir, "caption.dta");
  lines.push_back(caption.empty() ? MaketLine{"", 1, 15, "Arial", 2} : caption.front());
  lines.front().text = "<Office/>";
  for (auto& l : readNamed(dataDir, "header.dta")) lines.push_back(std::move(l));
  if (paths::findNoCase(dataDir, "pass.dta")) {
    for (auto& l : readNamed(dataDir, "pass.dta")) lines.push_back(std::move(l));
  } else {
    for (const char* text : kPassport) lines.push_back({text, 1, 11, "Courier New", 0});
  }
  writeMaketFile(dataDir / "maket.dta", lines);
}

BookProtocolLayout loadBookProtocol(const std::filesystem::path& dataDir) {
  BookProtocolLayout layout;
  auto zakl = readNamed(dataDir, "zakl.dta");
  layout.conclusion = zakl.empty() ? MaketLine{} : zakl.front();
  layout.conclusion.text = "Заключение";
  layout.title = readNamed(dataDir, "maket.dta");
  return layout;
}

bool saveBookProtocol(const std::filesystem::path& dataDir, const BookProtocolLayout& layout, std::string* error) {
  MaketLine zakl = layout.conclusion;
  zakl.text.clear();
  const auto zaklFile = paths::findNoCase(dataDir, "zakl.dta").value_or(dataDir / "zakl.dta");
  const auto maketFile = paths::findNoCase(dataDir, "maket.dta").value_or(dataDir / "maket.dta");
  return writeMaketFile(zaklFile, std::span<const MaketLine>(&zakl, 1), error) &&
         writeMaketFile(maketFile, layout.title, error);
}

std::span<const FieldTag> fieldTags() { return kTags; }

namespace {
constexpr std::string_view kSizes[] = {"6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15",
                                       "16", "18", "20", "22", "24", "26", "28", "32", "36", "40"};
constexpr std::string_view kFonts[] = {"Arial", "Courier New", "Times New Roman"};
constexpr std::string_view kAligns[] = {"По левому краю", "По центру", "По правому краю"};
constexpr int kAlignmentOfItem[] = {0, 2, 1};
}  // namespace

std::span<const std::string_view> maketSizeItems() { return kSizes; }
std::span<const std::string_view> maketFontItems() { return kFonts; }
std::span<const std::string_view> maketAlignItems() { return kAligns; }

int alignmentOfItem(int item) { return item >= 0 && item < 3 ? kAlignmentOfItem[item] : 0; }

int alignItemOf(int alignment) {
  for (int i = 0; i < 3; ++i)
    if (kAlignmentOfItem[i] == alignment) return i;
  return 0;
}

int styleButtonOf(bool bold, bool italic, bool underline) {
  if (bold + italic + underline != 1) return 0;
  return bold ? 1 : italic ? 2 : 3;
}

int maketSizeItem(int size) {
  const std::string text = std::to_string(size);
  for (std::size_t i = 0; i < std::size(kSizes); ++i)
    if (kSizes[i] == text) return static_cast<int>(i);
  return -1;
}

int maketFontItem(std::string_view font) {
  for (std::size_t i = 0; i < std::size(kFonts); ++i)
    if (kFonts[i] == font) return static_cast<int>(i);
  return -1;
}

}  // namespace talvesk::settings
