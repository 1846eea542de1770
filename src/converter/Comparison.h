#pragma once
// The comparison of a registering workstation's studies with their copies in
// the server's database (the city archive): one line of Compare.txt for each
// copied study whose patient data differ, and, with the repair, the server
// patient taking the source's full birth date or the server study moving to
// the patient it belongs to.

#include <QDate>
#include <QDateTime>
#include <QString>

#include "converter/ConverterRun.h"

namespace talvesk::converter {

// The patient data of one study as each side holds it.
struct ComparedStudy {
  QString fam, name, pname, card;
  int gender = 0;
  QDate birth;
  QDateTime time;
};

// What the comparison makes of one pair: the report line ("" when the pair
// agrees or the line is held back by "только критические") and, with the
// repair, which repair it asks for.
struct ComparisonLine {
  QString line;
  bool dateRepair = false;  // the server patient takes the source's birth date
  bool relink = false;      // the server study goes to the source's patient
};

ComparisonLine compareStudies(int sourceId, int serverId, const ComparedStudy& source, const ComparedStudy& server,
                              bool criticalOnly, bool withRepair);

// Operations 16 (report only) and 17 (report and repairs): `folders.from`
// the workstation's database, `folders.to` the server's.
RunResult compareWithServer(const FolderFields& folders, bool criticalOnly, bool withRepair,
                            const ConverterSetup& setup, IConverterUi& ui);

}  // namespace talvesk::converter
