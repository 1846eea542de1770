// The patient and study record's binary forms: a dan.dta record (the 616-byte
// patient header), the 32-byte input-time block, the 379,262-byte record
// image and a dan.dta file of any length.
//
// Input: a mode byte, then the bytes of that form (repeated to fill it).
// Properties: every form reads back byte for byte; texts read and written
// again read the same; the input date is the fallback day or exactly the day
// and time the block holds; the birthday is a real day; a dan.dta file counts
// its whole records and reports a cut one.

#include "FuzzSupport.h"
#include "core/PacientInfo.h"

using namespace talvesk;

namespace {

std::vector<std::uint8_t> tiled(std::span<const std::uint8_t> bytes, std::size_t size) {
  std::vector<std::uint8_t> out(size, 0);
  if (!bytes.empty())
    for (std::size_t i = 0; i < size; ++i) out[i] = bytes[i % bytes.size()];
  return out;
}

void checkHeader(TPacientInfo& r, std::span<const std::uint8_t> bytes) {
  const auto header = tiled(bytes, PatientHeader::kSize);
  FUZZ_CHECK(r.Header().setBytes(header), "a whole header is taken");
  FUZZ_CHECK(std::equal(header.begin(), header.end(), r.Header().bytes().begin()), "the header reads back");
  FUZZ_CHECK(r.Birthday().ok(), "the birthday is a real day");
  (void)r.BirthYear();
  (void)r.Sex();
  struct Slot {
    PatientHeader::Field field;
    std::size_t capacity;
  };
  for (const Slot s : {Slot{PatientHeader::FIO, TPacientInfo::kFIOLength}, Slot{PatientHeader::Gender, 1},
                       Slot{PatientHeader::PolicyNum, TPacientInfo::kPolicyLength},
                       Slot{PatientHeader::WorkPlace, TPacientInfo::kWorkPlaceLength},
                       Slot{PatientHeader::Address, TPacientInfo::kAddressLength},
                       Slot{PatientHeader::Area, TPacientInfo::kAreaLength},
                       Slot{PatientHeader::Doctor, TPacientInfo::kDoctorLength},
                       Slot{PatientHeader::Comment, TPacientInfo::kCommentLength}}) {
    const std::string text = r.Header().text(s.field, s.capacity);
    FUZZ_CHECK(text.size() <= s.capacity, "a text stays inside its slot");
    r.Header().setText(s.field, s.capacity, text);
    FUZZ_CHECK(r.Header().text(s.field, s.capacity) == text, "a text written again reads the same");
  }
}

void checkInputTime(TPacientInfo& r, std::span<const std::uint8_t> bytes) {
  using namespace std::chrono;
  const auto block = tiled(bytes, InputTimeBlock::kSize);
  FUZZ_CHECK(r.InputTime().setBytes(block), "a whole block is taken");
  FUZZ_CHECK(std::equal(block.begin(), block.end(), r.InputTime().bytes().begin()), "the block reads back");
  const local_seconds t = r.InputDate();
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  const bool fallback = t == local_days{year{2000} / January / 1};
  const bool exact = static_cast<int>(ymd.year()) == r.InputYear() &&
                     static_cast<int>(static_cast<unsigned>(ymd.month())) == r.InputMonth() &&
                     static_cast<int>(static_cast<unsigned>(ymd.day())) == r.InputDay() &&
                     hms.hours().count() == r.InputTime().value(InputTimeBlock::Hour) &&
                     hms.minutes().count() == r.InputTime().value(InputTimeBlock::Minute) &&
                     hms.seconds().count() == r.InputTime().value(InputTimeBlock::Second);
  FUZZ_CHECK(fallback || exact, "the input date is the day the block holds, or the fallback day");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TPacientInfo& record = *new TPacientInfo;  // large: made once
  record.setCurrentYearForTesting(2024);
  fuzz::Input in(data, size);
  const int mode = in.byte() % 4;
  const auto bytes = in.rest();
  switch (mode) {
    case 0:
      checkHeader(record, bytes);
      break;
    case 1:
      checkInputTime(record, bytes);
      break;
    case 2: {
      const auto image = tiled(bytes, RecordImageArea::kSize);
      FUZZ_CHECK(record.SetRecordImage(image), "a whole image is taken");
      FUZZ_CHECK(record.RecordImage() == image, "the record image reads back");
      break;
    }
    default: {
      const auto dir = fuzz::freshDir("dan");
      fuzz::writeBytes(dir / "DAN.DTA", std::string(bytes.begin(), bytes.end()));
      record.SetDanPath({});  // it acts only when the folder changes
      const bool whole = record.SetDanPath(dir);
      FUZZ_CHECK(whole == (bytes.size() % PatientHeader::kSize == 0), "a cut record is reported");
      FUZZ_CHECK(record.DanRecordCount() == bytes.size() / PatientHeader::kSize, "whole records are counted");
    }
  }
  return 0;
}
