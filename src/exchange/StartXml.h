#pragma once
// The start-up patient file: one patient's registration data that another
// program hands to the workstation with "-STARTXML", that the card lookup
// leaves in xml/<card>.xml and that the bedside-monitor start writes; after
// the study is measured the workstation completes the same file with its
// results (WriteMeasurementResultsXML). The file is Windows-1251 when the
// workstation writes it; any file is read and completed in the encoding it
// was written in, through the program's one XML reader.

#include <QString>

#include <filesystem>
#include <string>

namespace talvesk::exchange {

// The patient data of a start file, one field per element of /ROOT/DataPacient
// (Code of /ROOT).
struct StartXmlObject {
  QString Code, Amcart, Fio, Birthday, Pol, Constitution, AD;
  int ADS = 0, ADD = 0;  // systolic and diastolic pressure taken from AD
  QString Doctor, Diagnosys, Otdel, Area, Palata, Address, Workplace, Policy, Medic;
  int IWR = 0;  // the pacemaker flag
};

// The pressures of an AD text "systolic.diastolic": the text before the first
// point goes to the systolic value when there is some, the text after it to
// the diastolic one; without a point the whole text is the diastolic value.
// A part that is no whole number leaves 0.
void parseAD(const QString& ad, int* ads, int* add);

// Fills every field from the file: a missing element gives an empty text (0
// for IWR, ADS and ADD). False with the reason, and the object emptied, when
// the file is missing, is no XML document, or holds an IWR that is no whole
// number.
bool ReadStartXML(const std::filesystem::path& file, StartXmlObject& o, std::string* error = nullptr);

// The twelve texts of the protocol's measurement line that go to the results
// block, in the block's order; an empty text is a value the line does not show.
struct MeasurementResults {
  std::string CSS, ElOs, ElOsDirect, Sokolov, PQ, P, QRS, QT, QTd, SP, QTcB, QTcF;
};

// Completes a start file with the pacemaker flag (/ROOT/DataPacient/IWR, "1"
// or "0") and the block /ROOT/MeasurementResults: what is there is replaced
// where it stands, what is missing appended in the block's order, other
// elements kept; the rest of the file keeps its bytes. A missing file is left
// alone (true). A document without /ROOT/DataPacient (a referral copy passed
// as the exchange file) is left as it is (true). False with the reason when
// the file is no XML document or cannot be written; it is then unchanged.
bool WriteMeasurementResultsXML(const std::filesystem::path& file, const MeasurementResults& results, bool pacemaker,
                                std::string* error = nullptr);

}  // namespace talvesk::exchange
