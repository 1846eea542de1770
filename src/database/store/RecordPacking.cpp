/*
 * Moves a record's samples into their packed form, takes in a cardiograph's image, and clears the
 * record's temporary data. Packing reads MainSamples and writes PackedLeads, while image loading
 * fills the record first and derives the envelope last. The routines work on the record in place
 * and report by a bool and an optional text.
 */
#include "database/store/RecordPacking.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/W12ECGObj.h"

namespace talvesk::store {

bool PackECG(TPacientInfo& record, std::string* error) {
  const int n = std::min(record.SamplesPerLead(), kPackedAreaSamples);
  const auto packed = record.PackedLeads();
  std::fill(packed.begin(), packed.end(), std::uint8_t{0});
  const std::size_t bytes = w12::PackedSizeFor(static_cast<std::size_t>(n));
  // The position in kStoredLeads12 decides the area: k = 3 starts at byte 3 x 2,813 = 8,439. A
  // short recording fills only the front of its area, which is why the areas are zeroed first.
  for (std::size_t k = 0; k < w12::kStoredLeads12.size(); ++k) {
    const auto lead = record.MainSamples().lead(w12::kStoredLeads12[k]).first(static_cast<std::size_t>(n));
    w12::PackLead(lead, 0, packed.subspan(k * kPackedLeadBytes, bytes));
  }
  if (record.SamplesPerLead() > kPackedAreaSamples) {
    if (error)
      *error = "Only the first " + std::to_string(kPackedAreaSamples) + " of " +
               std::to_string(record.SamplesPerLead()) + " samples per lead fit a packed area";
    return false;
  }
  return true;
}

bool LoadRecordImage(TPacientInfo& record, std::span<const std::uint8_t> image, std::string* error) {
  if (!record.SetRecordImage(image, error)) return false;
  // Both slots are read from the image area, so they must follow SetRecordImage.
  record.LeadList[0] = record.ImageArea().imageLeadCount();
  record.LeadList[15] = record.ImageArea().SourceDevice;
  const LeadSamples samples = record.ImageArea().WorkSamplesCopy;
  record.SetLeads(samples);
  return record.CalcEnvelope(error);
}

bool DeleteTempFile(TPacientInfo& record, std::string* error) {
  const auto file = record.DanPath() / ("d" + std::to_string(record.PacientNum) + ".dta");
  std::error_code ec;
  bool removed = true;
  if (std::filesystem::exists(file, ec)) {
    std::filesystem::remove(file, ec);
    if (ec) {
      removed = false;
      if (error) *error = "Cannot remove " + file.string() + ": " + ec.message();
    }
  }
  // Runs even when the file could not be removed.
  record.ConclusionDocument.clear();
  return removed;
}

}  // namespace talvesk::store
