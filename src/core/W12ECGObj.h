#pragma once
// The packed 12-lead ECG container. One object holds one electrocardiogram in
// two forms at once: the samples of every lead as 16-bit values, and the same
// samples in the W12 delta packing, the form kept in the ECGData blob of the
// `ecg` table and handed between the workstation, the converter and the
// monitor libraries (which are built from this same declaration, so the member
// order below is shared by all of them).
//
// The W12 delta packing, per stored lead: groups of one sign byte followed by
// up to eight magnitude bytes. Step k of a group (k = 1..8) is the difference
// between the sample and a running value, clamped to 255 in magnitude; bit k-1
// of the sign byte is set for a negative step. The running value starts at the
// lead's first sample, so the first step is always 0 and the packed form keeps
// the shape of a lead, not its absolute level. Readers start from 0 in 16-bit
// arithmetic, so a lead whose samples lie more than 16 bits away from its first
// one would come back wrapped: such a lead is packed from 0 instead and reads
// back at its own level. A full group is 9 bytes for 8
// samples, so a lead of n samples takes ceil(9n/8) bytes. A 12-lead record
// stores only 10 leads (I, II, V1..V6, aVR, aVF); III and aVL are derived when
// unpacking. The blob is the stored leads' buffers one after the other, with no
// header: lead count, seconds and rate travel in their own columns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk {

// ---------------------------------------------------------------------------
// The lead-level packing, shared by every writer of the packed form.
namespace w12 {

// Samples per lead a container accepts: 180 s (the longest long-lead
// registration) at 500 samples per second. A header asking for more comes from
// a damaged row or file, and is refused before anything is allocated.
inline constexpr std::uint32_t kMaxSamplesPerLead = 180u * 500u;

// Bytes of one packed lead of `samples` samples: ceil(9 * samples / 8).
constexpr std::size_t PackedSizeFor(std::size_t samples) { return (9 * samples + 7) / 8; }

// Leads kept in the packed form of a 12-lead record, as lead codes in buffer
// order: I, II, V1..V6, aVR, aVF. III and aVL are derived.
inline constexpr std::array<std::uint8_t, 10> kStoredLeads12 = {1, 2, 7, 8, 9, 10, 11, 12, 4, 6};

// Number of packed buffers for a lead count: 10 for 12 leads, else the count.
constexpr std::size_t StoredLeadCount(std::size_t leads) { return leads == 12 ? 10 : leads; }
// 0-based index in the unpacked lead set of packed buffer k.
constexpr std::size_t LeadOfStoredBuffer(std::size_t leads, std::size_t k) {
  return leads == 12 ? std::size_t{kStoredLeads12[k]} - 1 : k;
}

// Packs one lead into `out`, which must hold PackedSizeFor(samples.size())
// bytes; exactly that many are written. The running value starts at `start`:
// the container passes the lead's first sample, writers of fixed-level areas
// may pass 0. Differences are taken in 32 bits and clamped, so no jump can wrap.
void PackLead(std::span<const std::int16_t> samples, std::int32_t start, std::span<std::uint8_t> out);

// Where the container starts a lead's running value: the first sample, unless
// some sample differs from it by more than a 16-bit reader can follow; then 0.
std::int32_t PackStart(std::span<const std::int16_t> samples);

// Unpacks one lead from `in` (at least PackedSizeFor(out.size()) bytes). The
// running value starts at 0; arithmetic is 16-bit with wrap-around.
void UnPackLead(std::span<const std::uint8_t> in, std::span<std::int16_t> out);
// The plain one-sample-at-a-time form of UnPackLead, kept as the reference the
// vectorised form is checked against.
void UnPackLeadScalar(std::span<const std::uint8_t> in, std::span<std::int16_t> out);

}  // namespace w12

// ---------------------------------------------------------------------------
// ECG types as the recording code assigns them to its recording modes, with the
// names the printed pages and the work place show.
inline constexpr std::uint8_t kNoECGType = 255;
inline constexpr std::uint8_t kLongLeadECGType = 1;

// ECG type for a recording mode (0..25); nullopt for the modes that assign none.
std::optional<std::uint8_t> ECGTypeOfRecordingMode(int mode);
// Name of an ECG type ("На вдохе", ...); empty for the types shown without a
// name (rest ECG, long lead, six-lead recording) and for unknown codes.
std::string_view ECGTypeName(std::uint8_t ecgType);

// ---------------------------------------------------------------------------
// The 33-byte ECG header, serialised little-endian field by field:
//   0 RecordDateTime (double, days since 30.12.1899)   8 ECGType
//   9 LeadsCount  10 Strok  11 ChannelLeads[12]  23 LenghtSec (u16)
//  25 Frequency (u16)  27 ElectrodesControl  28 Neb  29 QRSCount (i32)
struct TECGHeader {
  static constexpr std::size_t kSize = 33;

  double RecordDateTime = 0.0;
  std::uint8_t ECGType = kNoECGType;
  std::uint8_t LeadsCount = 0;
  std::uint8_t Strok = 0;
  // Lead code of channel 1..12: 1..12 the standard leads I, II, III, aVR, aVL,
  // aVF, V1..V6; 13..15 the Nehb leads; 0 no lead; 16 and above the channel's
  // default (see TW12ECGObj::LeadOfChannel).
  std::array<std::uint8_t, 12> ChannelLeads{};
  std::uint16_t LenghtSec = 0;
  std::uint16_t Frequency = 0;
  std::uint8_t ElectrodesControl = 0;
  std::uint8_t Neb = 0;
  std::int32_t QRSCount = 0;

  std::array<std::uint8_t, kSize> ToBytes() const;
  static TECGHeader FromBytes(std::span<const std::uint8_t, kSize> bytes);
};

// A QRS description object of the list the container owns. The workstation
// creates none; the converter's study file defines the concrete kind.
class TQRSItem {
 public:
  virtual ~TQRSItem() = default;
};

using TPackedECG = std::vector<std::vector<std::uint8_t>>;
using PUnPackedECGLead = std::vector<std::int16_t>;
using TUnPackedECG = std::vector<PUnPackedECGLead>;

class TW12ECGObj {
 public:
  // How the container tells the user of a failure (allocation, a refused
  // format). The program installs one that shows a message box with an OK
  // button; without one the message is only kept in LastError().
  using MessageHandler = std::function<void(const std::string&)>;
  static void SetMessageHandler(MessageHandler handler);

  TW12ECGObj();
  virtual ~TW12ECGObj();
  TW12ECGObj(const TW12ECGObj&) = delete;
  TW12ECGObj& operator=(const TW12ECGObj&) = delete;

  // Whole-object stream form, defined by the converter's study-file kind; this
  // class has none and returns false.
  virtual bool ReadObject(std::istream& in);
  virtual bool WriteObject(std::ostream& out) const;

  // Stores the lead count, seconds and rate (250 when 0 is given), marks the
  // samples for packing and allocates the buffers. A lead count outside 1..12
  // or more than w12::kMaxSamplesPerLead samples per lead is refused before
  // anything is allocated: the object is left with no buffers and an empty
  // shape (lead count, seconds and rate 0), so a later ReadPacked reads nothing.
  bool SetECGFormat(std::uint8_t leadsCount, std::uint16_t seconds, std::uint16_t rate);
  // Frees and allocates every buffer for the current header (same refusals).
  bool AllocBuffers();
  // Frees the packed buffers and both lead sets; the header stays.
  void Clear();

  // Copies the given leads in when their shape equals UnPackedECG's.
  bool SetUnPackedECG(const TUnPackedECG& leads);
  // Sample `index` (1-based) of `lead` (1-based), from FilteredECG when
  // UseFiltered is set; 0 outside the record.
  std::int16_t GetSample(std::uint8_t lead, std::int32_t index) const;

  // Reads the ECGData blob: allocates for the current header, takes PackedSize
  // bytes per stored lead and unpacks. Returns the bytes taken, or 0 (object
  // left without buffers) when the header is refused or the blob is short.
  // Bytes after the stored leads are ignored.
  std::size_t ReadPacked(std::istream& in);
  std::size_t ReadPacked(std::span<const std::uint8_t> blob);
  // Packs when PackPending and writes the stored leads one after the other.
  // Returns the bytes written, or 0 when the stream fails or the samples do
  // not have the shape of the header.
  std::size_t WritePacked(std::ostream& out);
  std::size_t WritePacked(std::vector<std::uint8_t>& blob);  // appends

  bool Pack();
  bool UnPack();

  // Lead code of a channel (1-based); 0 outside 1..LeadsCount.
  std::uint8_t LeadOfChannel(std::uint8_t channel) const;
  void SetChannelLead(std::uint8_t channel, std::uint8_t leadCode);
  void SetECGType(std::uint8_t v) { Header.ECGType = v; }
  void SetStrok(std::uint8_t v) { Header.Strok = v; }
  void SetNeb(std::uint8_t v) { Header.Neb = v; }
  void SetElectrodesControl(std::uint8_t v) { Header.ElectrodesControl = v; }
  void SetRecordDateTime(double v) { Header.RecordDateTime = v; }

  void ClearQRSList() { QRSList.clear(); }
  void DeleteQRSItem(std::ptrdiff_t index);

  // Number of packed buffers the current lead count asks for.
  std::size_t StoredLeadCount() const { return w12::StoredLeadCount(Header.LeadsCount); }
  // Why the last operation failed, in words for the user.
  const std::string& LastError() const { return m_lastError; }

  // The container's state, in the order the monitor libraries share.
  bool PackPending = false;          // the unpacked leads may differ from the packed buffers
  TECGHeader Header;
  TPackedECG PackedECG;              // one buffer per stored lead
  std::uint32_t PackedSize = 0;      // bytes of each packed buffer
  TUnPackedECG UnPackedECG;          // LeadsCount leads of SamplesCount samples
  TUnPackedECG FilteredECG;          // a second lead set of the same shape
  std::int32_t SamplesCount = 0;     // samples per lead
  bool UseFiltered = false;          // GetSample reads FilteredECG
  std::vector<std::unique_ptr<TQRSItem>> QRSList;
  std::int16_t VisLead = 0;          // 0-based index of the chosen long lead, -1 none
  bool Pacemaker = false;            // the patient has an artificial pacemaker
  std::int32_t BreathMark = 0;       // sample of the inhalation mark, 0 none
  const char* PatientNumRef = nullptr;  // borrowed: the current record's patient number
  // The cardiomodule's firmware number: the monitor libraries take it as the
  // device number their range limit and sample scale depend on.
  std::int32_t FirmwareNumber = 0;
  // 1 during a verification recording; the monitor libraries lower their
  // sample scale by it (the scale correction).
  std::uint8_t MonitorMode = 0;

 private:
  // Checks the header's shape before any allocation; false with the reason.
  bool ShapeAllowed();
  bool ShapeMatchesHeader() const;
  // Packs when pending; true when the packed buffers fit the header.
  bool ReadyToWrite();
  void Fail(std::string message);

  std::string m_lastError;
};

}  // namespace talvesk
