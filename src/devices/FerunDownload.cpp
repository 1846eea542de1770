/*
 * Downloads every recording of a first-family cardiograph through the communication object, which
 * is borrowed and may be null. Reading the device's directory comes first, since the index bounds
 * and the recordings are asked for after it. Each index then becomes a list entry whose planar
 * samples are converted and loaded into its own record, and the entry's text later follows the
 * user's edits.
 */
#include "devices/FerunDownload.h"

#include <vector>

#include "devices/ChannelConversion.h"

namespace talvesk::devices {

// The null test comes first and guards the call. On failure the earlier bounds are kept; an upper
// index of 0 means nothing is stored.
int FerunDownload::ConnectFerun() {
  if (m_comm == nullptr || m_comm->ReadFerunInfo(m_port) > 0) return 0;
  m_min = m_comm->GetMinIndex();
  m_max = m_comm->GetMaxIndex();
  return m_max == 0 ? 1 : 2;
}

std::string FerunDownload::countText() const {
  return "В кардиографе " + std::to_string(std::int64_t{m_max} - std::int64_t{m_min} + 1) + " ЭКГ. ";
}

bool FerunDownload::download(const Progress& progress, std::chrono::local_seconds now) {
  m_entries.clear();
  m_readCount = 0;
  ShownIndex = -1;
  if (m_comm == nullptr || m_comm->ReadFerunInfo(m_port) > 0) return false;
  m_min = m_comm->GetMinIndex();
  m_max = m_comm->GetMaxIndex();
  // The comparison keeps the unsigned subtraction from wrapping: bounds 3 and 7 give 5, while 1
  // and 0 give 0.
  const std::uint32_t count = m_max >= m_min ? m_max - m_min + 1 : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t index = m_min + i;
    const int k = static_cast<int>(i) + 1;
    if (progress.status)
      progress.status("Чтение ЭКГ " + std::to_string(index) + " (" + std::to_string(k) + " из " +
                      std::to_string(count) + ")");
    FerunEntry e;
    e.index = index;
    e.text = std::to_string(index) + ". " + kNoNameText;
    e.record = std::make_unique<TPacientInfo>();
    e.record->setFIO(kNoNameText);
    e.record->setInputDate(now);
    // Slot 0 takes the lead count and slots 1 to 12 the lead codes. This is done before the read,
    // so a failed entry has them as well.
    e.record->LeadList[0] = 12;
    for (int l = 1; l <= kRecordLeads; ++l) e.record->LeadList[static_cast<std::size_t>(l)] = static_cast<std::int16_t>(l);
    e.record->ImageArea().SourceDevice = 2;
    const std::uint32_t size = m_comm->GetInspectionSize(static_cast<std::int32_t>(index));
    // Rounded up to whole samples, so an odd size still fits: 35 bytes get 18 samples, or 36
    // bytes.
    std::vector<std::int16_t> buffer((size + 1) / 2, 0);
    const std::int32_t r =
        m_comm->GetInspectionData(static_cast<std::int32_t>(index), reinterpret_cast<std::uint8_t*>(buffer.data()), size);
    if (r > 0 || size == 0) {
      e.failed = true;
    } else {
      // Nine arrays of two-byte words make 18 bytes per raw sample, and two raw samples make one
      // at 250 Hz: 90000 bytes are 5000 raw and 2500 converted.
      CardiographSampleCount = static_cast<std::uint16_t>(size / 36);
      e.sampleCount = CardiographSampleCount;
      const RecordImageArea image = ConvertFirstFamily(buffer, size / 18, static_cast<std::uint16_t>(size / 36));
      e.failed = !LoadConverted(*e.record, image);
    }
    e.checked = !e.failed;
    m_entries.push_back(std::move(e));
    m_readCount = k;
    if (progress.entryRead) progress.entryRead(m_entries.back(), k - 1);
  }
  return true;
}

std::string FerunDownload::finishedText() const {
  return "Загружено с кардиографа " + std::to_string(m_readCount) + " ЭКГ";
}

bool FerunDownload::clickable(int position) const {
  return position >= 0 && position < static_cast<int>(m_entries.size()) &&
         !m_entries[static_cast<std::size_t>(position)].failed;
}

// Of three entries, 2 leads to 0, and -1 leads to 0 as well. The empty case returns early to avoid
// a division by zero.
int FerunDownload::nextPosition(int p) const {
  if (m_entries.empty()) return -1;
  return (p + 1) % static_cast<int>(m_entries.size());
}

std::string FerunDownload::editedText(const TPacientInfo& record) {
  return record.FIO() + ";" + record.SexS() + ";" + std::to_string(record.BirthYear());
}

void FerunDownload::StoreListEntry(int p, const std::function<void(TPacientInfo&)>& storeFrame) {
  if (p < 0 || p >= static_cast<int>(m_entries.size())) return;
  FerunEntry& e = m_entries[static_cast<std::size_t>(p)];
  if (storeFrame) storeFrame(*e.record);
  e.text = editedText(*e.record);
}

}  // namespace talvesk::devices
