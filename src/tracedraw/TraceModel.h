#pragma once
// What one trace view shows and where it goes, without a screen: the samples
// it keeps of a record, the shown leads and their vertical layout, the paper
// speed and amplitude with their rules, and the geometry that turns samples
// into pixels (pixels per centimetre and per sample, the samples drawn, the
// scroll ranges). The painter and the widget only read it.
//
// Units: samples are 10 µV (100 = 1 mV); horizontal scroll positions count
// millimetres of paper at 250 samples per second; pixel values are of the
// paint device the view is drawn on.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tracedraw/TraceTypes.h"

namespace talvesk {
class TPacientInfo;
class LeadSamples;
}  // namespace talvesk

namespace talvesk::trace {

// ecg.ini [options] keys the view reads.
struct TraceSettings {
  int LeadCaptionsBarWidth = 20;  // 10..60, else 20
  int GridType = 1;               // 0 dots, 1 lines 1/5/10 mm, 2 lines 1/5/25 mm; else 1
  int GridSize = 0;               // 1: the grid is fixed at PixelPerCentimetr
  double PixelPerCentimetr = 50;
  // Sanitised copy: out-of-range values replaced by their defaults.
  TraceSettings checked() const;
};

// The R positions and RR intervals (in samples) of the analysed cycles, per
// column (index 0 = column 1); entry k is cycle k + 1.
struct CycleMarks {
  std::array<std::vector<int>, 2> X6, RR;
};

// What the comparison halves share: the first half drawn keeps its pixel
// baseline of the third lead, the other one puts its first lead there.
struct ComparisonLink {
  int baseline = 0;
};
enum class BaselineRole : std::uint8_t { None, Store, Use };

enum class ViewKind : std::uint8_t { MainEcg = 0, LongLeads = 1, Probe = 2 };

// Inputs of LoadPacientECG that do not live in the record.
struct LoadExtras {
  std::span<const std::uint8_t> PacemakerMarks;  // per sample, non-zero = pacing stimulus
  int DisplayMode = 0;                           // the work place's display mode
  const LeadSamples* ProbeSamples = nullptr;     // kind 3
  int ProbeLeadCount = 0;
  int AdditRegType = 0;
  std::string AdditRegName;
};

class TraceModel {
 public:
  TraceModel();

  // ---- record ----
  // Kind 1 main ECG, 2 long leads, 3 probe, 4 three rows of one lead.
  void LoadPacientECG(const TPacientInfo& record, int kind, const LoadExtras& extras = {});
  // Loads channels directly (tests, the printed page): `leads` ascending,
  // one sample array each, all as long as the first.
  void loadChannels(std::vector<int> leads, std::vector<std::vector<std::int16_t>> samples, int frequency);
  void ShowLeads(TLeadsMask mask);

  // ---- settings and display choices ----
  void setSettings(const TraceSettings& s);
  const TraceSettings& settings() const { return m_settings; }
  // The effective value after the rules; true when it changed.
  bool setScale(TScale v);
  bool setScanning(TScanning v);
  TScale effectiveScale(TScale v) const;
  TScanning effectiveScanning(TScanning v) const;
  bool ScaleUp();      // unless hs100
  bool ScaleDown();    // unless hs12_5
  bool ScanningUp();   // towards vs025
  bool ScanningDown(); // towards vs4
  void setGraphMode(TECGGraphMode m) { m_graphMode = m; }
  void setSeconds(double s);
  void setFrequency(int f);

  // ---- geometry inputs ----
  // The size of the picture. `fixedDotsPerCm` > 0 sets the grid at the
  // device's real resolution (a printer, or the screen's physical size);
  // 0 fits 25 cm of paper (12.5 in a half) into the width.
  void setPictureSize(int width, int height, double fixedDotsPerCm = 0);
  void setTextHeight(int h) { m_textHeight = h; }
  // Pixels at the top of the picture the leads are laid out below (the speed
  // and amplitude buttons with the calibration pulse), so that no trace runs
  // under them.
  void setTopReserve(int px);
  int topReserve() const { return m_topReserve; }
  void setScrollPosition(int pos);
  void setVerticalPosition(int pos);

  // ---- geometry ----
  double DotsPerCentimeterFor(int width, TECGGraphMode mode) const;
  double DotsPerCentimeter() const;
  double pixelsPerMm() const { return DotsPerCentimeter() / 10.0; }
  double pixelsPerUnit() const;     // per sample unit of amplitude
  double pixelsPerMillivolt() const { return pixelsPerUnit() * 100.0; }
  double pixelsPerSample() const;
  int samplesPerScreen() const;     // o
  int drawnSamples() const;
  int firstDrawnSample() const;
  int traceLeftEdge() const;
  int scrollMaximum() const { return m_scrollMax; }
  int scrollPosition() const { return m_scrollPos; }
  int verticalMaximum() const { return m_vMax; }
  int verticalPosition() const { return m_vPos; }
  bool verticalBarShown() const { return m_vMax > 0; }
  static constexpr int kVerticalBarWidth = 15;
  // Recomputes the horizontal range (on load, speed, mode and size changes)
  // and the vertical extent; called by the setters.
  void updateScrollRanges();
  // Pixel level of the zero line of shown lead i.
  std::vector<int> pixelBaselines(ComparisonLink* link = nullptr, BaselineRole role = BaselineRole::None) const;
  double levelOf(int baselinePx, int sample) const;

  // ---- state read by the painter and the work place ----
  int Frequency() const { return m_frequency; }
  double Seconds() const { return m_seconds; }
  int samplesPerChannel() const { return m_samplesPerChannel; }
  TScale Scale() const { return m_scale; }
  TScanning Scanning() const { return m_scanning; }
  TECGGraphMode ECGGraphMode() const { return m_graphMode; }
  TLeadsMask AvailableLeads() const { return m_available; }
  TLeadsMask ShownLeads() const { return m_shown; }
  int VisibleLeadsCount() const { return static_cast<int>(m_visible.size()); }
  const std::vector<int>& channelLeads() const { return m_channelLeads; }
  const std::vector<int>& visibleOrder() const { return m_visible; }  // channel indices
  std::span<const std::int16_t> channel(int c) const { return m_channels[static_cast<std::size_t>(c)]; }
  int channelMean(int c) const { return m_means[static_cast<std::size_t>(c)]; }
  const std::vector<int>& baselines() const { return m_baselines; }
  bool largeAmplitude() const { return m_largeAmplitude; }
  ViewKind viewKind() const { return m_viewKind; }
  int viewSubKind() const { return m_subKind; }
  const std::array<std::int16_t, 16>& leadHeader() const { return m_header; }
  bool pacemakerMark(int sample) const {
    return sample >= 0 && sample < static_cast<int>(m_pacemaker.size()) && m_pacemaker[static_cast<std::size_t>(sample)];
  }
  int breathPosition() const { return m_breath; }
  void setBreathPosition(int p) { m_breath = p; }
  const std::string& ViewCaption() const { return m_caption; }
  void setViewCaption(std::string c) { m_caption = std::move(c); }
  int pictureWidth() const { return m_width; }
  int pictureHeight() const { return m_height; }
  int longLeadRows() const { return m_rows; }

  // Shown options.
  int NehbCaptions = 0;
  bool ECGTwoColumns = false;
  bool ShowComment = false;
  bool Filtered = true;
  TShowCSS_RR ShowCSS_RR = TShowCSS_RR::sNone;

  // The caption of shown lead i as the view writes it.
  std::string captionOf(int shownIndex) const;

 private:
  void allocateChannels();
  void buildBlockExtremes();
  void layoutLeads();
  void fillMainChannels(const TPacientInfo& record);

  TraceSettings m_settings;
  int m_frequency = 250;
  double m_seconds = 10.0;
  int m_samplesPerChannel = 2500;
  TLeadsMask m_available = masks::kTwelve, m_shown = 0;
  std::vector<int> m_channelLeads, m_visible;
  std::vector<std::vector<std::int16_t>> m_channels;
  std::vector<std::vector<std::int16_t>> m_blockMax, m_blockMin;
  std::vector<int> m_means, m_baselines;
  bool m_largeAmplitude = false;
  TScale m_scale = TScale::hs25;
  TScanning m_scanning = TScanning::vs2;
  TECGGraphMode m_graphMode = TECGGraphMode::gmFull;
  ViewKind m_viewKind = ViewKind::MainEcg;
  int m_subKind = 0, m_rows = 0, m_breath = 0;
  std::array<std::int16_t, 16> m_header{};
  std::vector<std::uint8_t> m_pacemaker;
  std::string m_caption = "-";
  int m_width = 0, m_height = 0, m_textHeight = 12, m_topReserve = 0;
  double m_fixedDpc = 0;
  int m_scrollPos = 0, m_scrollMax = 0, m_vPos = 0, m_vMax = 0;
};

// The leads named in words 1..12 of a lead header, as a mask.
TLeadsMask leadsOfHeader(const std::array<std::int16_t, 16>& header);

}  // namespace talvesk::trace
