#pragma once
// The hospital-system result of a showing of the work place: the exchange file
// of a fresh registration (the referral copy or the start-up patient file)
// gets the study's name in the study row, the measurement results and, with
// ParusFusion, the CDA result document, which then goes to the hospital
// system. A start with "-PARUS" writes the result document into the referral
// file as well.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>

#include "exchange/AdapterSoap.h"
#include "exchange/CdaResult.h"
#include "exchange/StartXml.h"

namespace talvesk::workplace {

// Referral diagnosis 21 is the built-in "Искусственный водитель ритма".
bool hasPacemakerDiagnosis(int diagnosis1, int diagnosis2);

struct HospitalResultRun {
  std::string firstSwitch;  // the command line's first switch, trimmed and upper-cased
  bool newRegistration = false;
  bool ParusFusion = false;
  std::filesystem::path exchangeFile;  // empty: the registration has none
  exchange::MeasurementResults results;
  bool pacemaker = false;
  exchange::HospitalServiceSettings service;
  // Parus/unsent.lst lies below it: documents the service did not take are
  // sent again before the next one; empty: no such list.
  std::filesystem::path programDir;
  // The result document's inputs, the protocol's RTF among them; asked only
  // when a result document is written.
  std::function<exchange::CdaDocumentInput()> cdaInput;
  // Writes the exchange file's name into the study row.
  std::function<bool(const QString& name, QString* error)> storeFileName;
  std::function<void(const QString&)> message;  // a failure shown to the user
};

struct HospitalResultOutcome {
  int cdaWrites = 0;
  bool sent = false;
  QStringList failures;  // each also logged and shown
};

// Every step runs even when an earlier one failed, except the send of a result
// document that was not written.
HospitalResultOutcome runHospitalResult(const HospitalResultRun& run);

}  // namespace talvesk::workplace
