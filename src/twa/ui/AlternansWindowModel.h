#pragma once
// The alternans window without a screen: the thresholds as the edits show
// them, the processing run over the open study's input, the report in its
// document, its storing in the decision document, and the report of an
// earlier study appended below it.

#include <QString>
#include <QTextDocument>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "twa/AlternansSession.h"
#include "twa/AlternansWorkplace.h"

namespace talvesk::twa {

class AlternansWindowModel {
 public:
  // `studyDocument`: the decision document the report is stored in when it
  // holds the report's node (nothing is stored otherwise).
  AlternansWindowModel(IAlternansWorkplace& workplace, AlternansSession& session, std::filesystem::path studyDocument);

  // AR, EAR, RI, S as the edits show them ("0.000").
  std::array<QString, 4> thresholdTexts() const;
  // The edits into the thresholds in memory; nothing changes and false (with
  // the edit's text in `error`) when one holds no number.
  bool takeThresholds(const std::array<QString, 4>& edits, QString* error);
  // "Вернуть пороги по умолчанию": the defaults into the thresholds; the file is not written.
  void revertThresholds();
  // "Сохранить пороги": the edits into the thresholds and the file.
  bool saveThresholds(const std::array<QString, 4>& edits, QString* error);

  // The run over the open study's input: a new report, stored in the
  // decision document when it holds the node. A failure (thrown) leaves the
  // earlier report and stores nothing.
  void process(const std::function<void(int)>& progress = {});
  // "Пред. исследования": the chosen study is visited, measured and its
  // report appended (not stored); the open study is opened again whatever
  // happens. False when the chosen study has no cycles.
  bool appendStudy(const OtherStudy& chosen, const std::function<void(int)>& progress = {});

  QTextDocument& document() { return m_doc; }
  bool processed() const { return m_processed; }
  bool lastStored() const { return m_stored; }
  const AlternansRun& lastRun() const { return m_run; }
  std::size_t leadCount() const { return m_input.leads.size(); }
  IAlternansWorkplace& workplace() { return m_workplace; }
  AlternansSession& session() { return m_session; }

 private:
  IAlternansWorkplace& m_workplace;
  AlternansSession& m_session;
  std::filesystem::path m_studyDocument;
  AlternansInput m_input;  // the open study's; an appended study's never replaces it
  AlternansRun m_run;
  QTextDocument m_doc;
  bool m_processed = false;
  bool m_stored = false;
};

}  // namespace talvesk::twa
