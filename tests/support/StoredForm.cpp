/*
 * Sends a record through one container object into a packed blob and through a second one back
 * out, so that nothing but the blob carries the samples across.
 */
#include "StoredForm.h"

#include <algorithm>
#include <stdexcept>

#include "core/W12ECGObj.h"

namespace talvesk::test {

RealEcg storedForm(const RealEcg& ecg) {
  // Rounds up to whole seconds: 2500 samples give 10, 2501 give 11.
  const auto seconds = static_cast<std::uint16_t>((ecg.samples + 249) / 250);
  TW12ECGObj writer;
  if (!writer.SetECGFormat(12, seconds, 250)) throw std::runtime_error(ecg.name + ": " + writer.LastError());
  TUnPackedECG leads = writer.UnPackedECG;
  for (std::size_t k = 0; k < 12; ++k)
    std::copy(ecg.leads[k].begin(), ecg.leads[k].begin() + std::min<std::ptrdiff_t>(ecg.samples, static_cast<std::ptrdiff_t>(leads[k].size())),
              leads[k].begin());
  std::vector<std::uint8_t> blob;
  if (!writer.SetUnPackedECG(leads) || writer.WritePacked(blob) == 0)
    throw std::runtime_error(ecg.name + ": " + writer.LastError());
  TW12ECGObj reader;
  // The reader needs the writer's format, and must consume the blob to its last byte.
  if (!reader.SetECGFormat(12, seconds, 250) || reader.ReadPacked(blob) != blob.size())
    throw std::runtime_error(ecg.name + ": " + reader.LastError());
  // The copy keeps the other fields; the loop overwrites just the original sample count, leaving
  // out any padding.
  RealEcg out = ecg;
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= ecg.samples; ++i)
      out.leads[static_cast<std::size_t>(lead - 1)][static_cast<std::size_t>(i - 1)] = reader.GetSample(static_cast<std::uint8_t>(lead), i);
  return out;
}

}  // namespace talvesk::test
