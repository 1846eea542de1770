// A monitor library for the workstation's tests, written from the entry-point
// contract: TfmCGKVXMonitor_Create keeps the caller's container and gives a
// window; shown modally, the window "records" by filling the container's
// unpacked leads in the prepared shape with a synthetic ECG of known beats
// (channel k takes the lead the container maps to it) and closes with 1,
// completed. FAKE_KVX_RESULT=2 makes it close cancelled without touching the
// container. FAKE_KVX_LOG names a file that receives what the window found
// in the container, one "key=value" a line. Built without the create entry
// (FAKE_KVX_NO_CREATE) it stands for a library that lacks it.

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SyntheticEcg.h"
#include "core/W12ECGObj.h"

namespace {

class FakeMonitorWindow : public QDialog {
 public:
  FakeMonitorWindow(QWidget* parent, talvesk::TW12ECGObj* ecg, std::int32_t modelFlag)
      : QDialog(parent), m_ecg(ecg), m_modelFlag(modelFlag) {}

  void StartProcess() { m_started = true; }
  void StopProcess() { m_started = false; }

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] { finish(); });
  }

 private:
  void finish() {
    const char* result = std::getenv("FAKE_KVX_RESULT");
    const int code = result && std::string(result) == "2" ? 2 : 1;
    log();
    if (code == 1) record();
    done(code);
  }

  void record() {
    talvesk::test::SyntheticEcgSpec spec;
    spec.samples = 2500;
    const talvesk::test::SyntheticEcg synthetic = talvesk::test::generateSyntheticEcg(spec);
    for (std::size_t ch = 0; ch < m_ecg->UnPackedECG.size(); ++ch) {
      const int lead = m_ecg->Header.ChannelLeads[ch];
      auto& out = m_ecg->UnPackedECG[ch];
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = lead >= 1 && lead <= 12 ? synthetic.leads[static_cast<std::size_t>(lead - 1)][i % 2500] : 0;
    }
    m_ecg->PackPending = true;
  }

  void log() const {
    const char* file = std::getenv("FAKE_KVX_LOG");
    if (!file) return;
    std::ofstream out(file, std::ios::app);
    out << "modelFlag=" << m_modelFlag << "\nleads=" << int(m_ecg->Header.LeadsCount)
        << "\nseconds=" << m_ecg->Header.LenghtSec << "\nsamples=" << m_ecg->SamplesCount
        << "\ntype=" << int(m_ecg->Header.ECGType) << "\nvislead=" << m_ecg->VisLead
        << "\nverification=" << int(m_ecg->MonitorMode) << "\nfirmware=" << m_ecg->FirmwareNumber
        << "\npatient=" << (m_ecg->PatientNumRef ? m_ecg->PatientNumRef : "(none)") << "\n";
  }

  talvesk::TW12ECGObj* m_ecg;
  std::int32_t m_modelFlag;
  bool m_started = false;
};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) void fmCGKVXMonitor_StopProcess(QDialog* window) {
  if (auto* w = dynamic_cast<FakeMonitorWindow*>(window)) w->StopProcess();
}
__attribute__((visibility("default"))) void fmCGKVXMonitor_StartProcess(QDialog* window) {
  if (auto* w = dynamic_cast<FakeMonitorWindow*>(window)) w->StartProcess();
}
__attribute__((visibility("default"))) std::int32_t fmCGKVXMonitor_GetKVXMode(QDialog*) { return 0; }
#ifndef FAKE_KVX_NO_CREATE
__attribute__((visibility("default"))) QDialog* TfmCGKVXMonitor_Create(QWidget* appWindow, talvesk::TW12ECGObj* ecg,
                                                                       std::int32_t modelFlag) {
  if (!ecg) return nullptr;
  return new FakeMonitorWindow(appWindow, ecg, modelFlag);
}
#endif
}
