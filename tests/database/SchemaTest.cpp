// The empty template holds every table, column, generator, trigger,
// procedure, function and the view of the study database. The expected
// lists below are written from the description of the database, not from
// the scripts, and compared with Firebird's system tables.

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <set>

#include "DatabaseTestSupport.h"

namespace talvesk::test {
namespace {

// "NAME:TYPE" items; TYPE is SMALLINT, INTEGER, DATE, TIMESTAMP, VARCHAR(n),
// BLOB(segment) for BLOB SUB_TYPE 0, or ANY where the width is free; a
// trailing "!" marks NOT NULL.
const std::map<QString, QString> kTables = {
    {"PACIENT",
     "ID:INTEGER! FAM:VARCHAR(30) NAME:VARCHAR(30) PNAME:VARCHAR(50) INSURANCE_COMPANY:VARCHAR(50) "
     "MIP_SERIA:VARCHAR(20) MIP_NUM:VARCHAR(50) MIP_ID_NUM:VARCHAR(70) BIRTH_DATE:DATE "
     "ONLY_BIRTH_YEAR:SMALLINT GENDER:SMALLINT ADDRESS:VARCHAR(100) WORK_PLACE:VARCHAR(50) "
     "INSURANCE_CONTRACT:VARCHAR(40) KONS:SMALLINT KD:BLOB(10) BASE:INTEGER ZONE:VARCHAR(100) "
     "CARD:VARCHAR(30) VES:SMALLINT PASSWRD:VARCHAR(20)"},
    {"STUDY",
     "ID:INTEGER! PACIENT_ID:INTEGER CLINIC_ID:INTEGER INPUTDATETIME:TIMESTAMP CASEHISTORYNUM:VARCHAR(20) "
     "KONS:SMALLINT ADS:SMALLINT ADD:SMALLINT APMFLAG:SMALLINT HEARTPACEMAKERTYPE:SMALLINT "
     "SINCFLAG:SMALLINT CONSULTANT_ID:INTEGER MEDSISTER_ID:INTEGER OTDEL_ID:INTEGER AREA_ID:INTEGER "
     "DOCTOR_ID:INTEGER VES:SMALLINT ROST:SMALLINT DNI:SMALLINT COMMENT:VARCHAR(100) CITO:SMALLINT "
     "DECISION:BLOB(10) MEDIK:BLOB(10) KD:BLOB(10) ZAKL:BLOB(10) INSTITUTION:VARCHAR(300) SEND:SMALLINT "
     "SENDINGN:INTEGER SENDDATE:TIMESTAMP WAV:BLOB(80) CONSULTING:SMALLINT BASE:INTEGER TPR:BLOB(80) "
     "DIN2:BLOB(80) REZDIN:BLOB(80) REZDIN_OP:BLOB(80) TAKT:SMALLINT COMMENT_DIN:VARCHAR(100) "
     "Z_D1:SMALLINT Z_D2:SMALLINT Z_D3:SMALLINT Z_D4:SMALLINT Z_D5:SMALLINT Z_D6:SMALLINT Z_D7:SMALLINT "
     "Z_D8:SMALLINT Z_D9:SMALLINT Z_D10:SMALLINT Z1:SMALLINT Z2:SMALLINT Z3:SMALLINT Z4:SMALLINT "
     "Z5:SMALLINT Z6:SMALLINT Z7:SMALLINT Z8:SMALLINT Z9:SMALLINT Z10:SMALLINT WHEREDATE:TIMESTAMP "
     "FROMIP:VARCHAR(100) CONS:SMALLINT IDFROM:INTEGER DOCTORCODE:SMALLINT MB_BAZA:SMALLINT DLIT:INTEGER "
     "REFER:VARCHAR(230) ANAM1:SMALLINT ANAM2:SMALLINT STAT:BLOB(80) X6:BLOB(80) RR:BLOB(80) "
     "CIKL1:SMALLINT CIKL2:SMALLINT DOCTORCODE2:SMALLINT HOLTERTYPE:SMALLINT NUMBER:INTEGER "
     "OTVKOL:SMALLINT MONITORAD:INTEGER REGNUM:INTEGER SOURCE:VARCHAR(100) DOMAINS:VARCHAR(150) "
     "CITOCOMMENT:VARCHAR(200) ISDECISION:SMALLINT DOCDIAGNOSE:SMALLINT IDSERV:INTEGER "
     "PARUSXMLFILENAME:VARCHAR(50) RTFZAKL:BLOB(80) OPERATORID:VARCHAR(20) OPERATORPHONENUMBER:VARCHAR(70) "
     "ANKETA:BLOB(80) STATE:INTEGER STATE_DATA:VARCHAR(50) STATE_TIMESTAMP:TIMESTAMP STUDYGUID:VARCHAR(50) "
     "EXPERTID:VARCHAR(64)"},
    {"ECG",
     "ID:INTEGER! STUDY_ID:INTEGER TEST_ID:INTEGER TYPE:SMALLINT INPUTDATETIME:TIMESTAMP "
     "LEADS_COUNT:SMALLINT STROK:SMALLINT LENGHTSEC:SMALLINT FREQUENCY:SMALLINT LEADS:BLOB(24) "
     "ELECTRODESCONTROL:SMALLINT NEB:SMALLINT COMMENT:VARCHAR(100) ECGDATA:BLOB(10) QRSCOUNT:INTEGER "
     "QRSDATA:BLOB(10) VISLEAD:SMALLINT BREATH:INTEGER AMPLITUDE:INTEGER"},
    {"TMPFILES", "ID:INTEGER! ID_ECG:INTEGER FILENAME:ANY FILEDATA:ANY FILESIZE:INTEGER"},
    {"AREA", "ID:INTEGER! NAME:VARCHAR(50) COMMENT:INTEGER"},
    {"DOCTOR", "ID:INTEGER! NAME:VARCHAR(50) COMMENT:INTEGER"},
    {"OTDEL", "ID:INTEGER! NAME:VARCHAR(50) COMMENT:INTEGER"},
    {"CONSULTANT", "ID:INTEGER! NAME:VARCHAR(50) COMMENT:VARCHAR(100)"},
    {"MEDSISTER", "ID:INTEGER! NAME:VARCHAR(50) COMMENT:VARCHAR(100)"},
    {"DIAGN", "KD:INTEGER! NAME:VARCHAR(50)"},
    {"CLINIC", "NAME:ANY ADDRESS:VARCHAR(100) TEL:VARCHAR(100) COMMENT:VARCHAR(100)"},
    {"STATISTIC",
     "ID:INTEGER! EXAMDATE:INTEGER BIRTHYEAR:INTEGER GENDER:SMALLINT AREACODE:INTEGER DOCTORCODE:INTEGER "
     "RESULTCODES:BLOB(10) YEAROF:INTEGER INSTITUTION:VARCHAR(300)"},
    {"STUDYSTATISTIC", "ID:INTEGER! STUDY_ID:INTEGER REGISTRATIONTIME:TIMESTAMP ZAKLTIME:TIMESTAMP"},
    {"HOLTERSTATISTIC", "ID:INTEGER! STUDY_ID:INTEGER ECGLENGTH:INTEGER ECGCOMPLEXCOUNT:INTEGER TAHI_1_OB_DL:INTEGER TAHI_2_OB_DL:INTEGER TAHI_3_OB_DL:INTEGER TAHI_4_OB_DL:INTEGER BRADI_1_OB_DL:INTEGER BRADI_2_OB_DL:INTEGER BRADI_3_OB_DL:INTEGER R_NE_OPR_KOL:INTEGER R_NE_OPR_OB_DL:INTEGER R_SIN_KOL:INTEGER R_SIN_OB_DL:INTEGER R_PREDS_KOL:INTEGER R_PREDS_OB_DL:INTEGER R_PREDS_Q_KOL:INTEGER R_PREDS_Q_OB_DL:INTEGER R_FIBR_PREDS_KOL:INTEGER R_FIBR_PREDS_OB_DL:INTEGER R_MIGR_KOL:INTEGER R_MIGR_OB_DL:INTEGER R_NADZ_TAH_KOL:INTEGER R_NADZ_TAH_OB_DL:INTEGER R_SIN_TAH_KOL:INTEGER R_SIN_TAH_OB_DL:INTEGER R_AV_RITM_KOL:INTEGER R_AV_RITM_OB_DL:INTEGER R_ZHEL_KOL:INTEGER R_ZHEL_OB_DL:INTEGER R_NAVYAZ_KOL:INTEGER R_NAVYAZ_OB_DL:INTEGER R_NADZ_ABER_TAH_KOL:INTEGER R_NADZ_ABER_TAH_OB_DL:INTEGER R_SIN_AR_KOL:INTEGER R_SIN_AR_OB_DL:INTEGER R_NAVYAZ_TAH_KOL:INTEGER R_NAVYAZ_TAH_OB_DL:INTEGER R_TREP_PREDS_KOL:INTEGER R_TREP_PREDS_OB_DL:INTEGER R_PREDS_TAH_KOL:INTEGER R_PREDS_TAH_OB_DL:INTEGER R_AV_BLOK_3_STEP_KOL:INTEGER R_AV_BLOK_3_STEP_OB_DL:INTEGER R_AV_DISSOC_KOL:INTEGER R_AV_DISSOC_OB_DL:INTEGER BAP_NE_OPR:INTEGER BAP_AV_BLOK:INTEGER BAP_SA_BLOK:INTEGER BAP_BLOK_NE:INTEGER BAP_OST_SIN_UZL:INTEGER BAP_OTS_STIM:INTEGER BAP_BEZOTV_IMP:INTEGER BAP_BLOK_Q:INTEGER BAP_VYR_AR:INTEGER BAP_POST_EXTR:INTEGER BAP_POST_TAH:INTEGER BAP_P_NA_FONE_R:INTEGER BAP_P_NA_FONE_R_NE_OPR:INTEGER BAP_P_NA_FONE_R_SIN:INTEGER BAP_P_NA_FONE_R_PREDS:INTEGER BAP_P_NA_FONE_R_PREDS_Q:INTEGER BAP_P_NA_FONE_R_FIBR_PREDS:INTEGER BAP_P_NA_FONE_R_MIGR:INTEGER BAP_P_NA_FONE_R_NADZ_TAH:INTEGER BAP_P_NA_FONE_R_SIN_TAH:INTEGER BAP_P_NA_FONE_R_AV_RITM:INTEGER BAP_P_NA_FONE_R_ZHEL:INTEGER BAP_P_NA_FONE_R_NAVYAZ:INTEGER BAP_P_NA_FONE_R_NADZ_ABER_TAH:INTEGER BAP_P_NA_FONE_R_SIN_AR:INTEGER BAP_P_NA_FONE_R_NAVYAZ_TAH:INTEGER BAP_P_NA_FONE_R_TREP_PREDS:INTEGER BAP_P_NA_FONE_R_PREDS_TAH:INTEGER BAP_P_NA_FONE_R_AV_BLOK_3_STEP:INTEGER BAP_P_NA_FONE_R_AV_DISSOC:INTEGER BAP_ZAM_COMPL:INTEGER BAP_ZAM_NADZ:INTEGER BAP_ZAM_ZHEL:INTEGER BAP_NE_OPR_EPIS:INTEGER BAP_AV_BLOK_EPIS:INTEGER BAP_SA_BLOK_EPIS:INTEGER BAP_BLOK_NE_EPIS:INTEGER BAP_AV_DISSOC_EPIS:INTEGER BAP_AV_BLOK_2_STEP_EPIS:INTEGER BAP_AV_BLOK_3_STEP_EPIS:INTEGER BAP_OTS_STIM_EPIS:INTEGER BAP_BPVLNPG_EPIS:INTEGER BAP_BZVLNPG_EPIS:INTEGER PN_BLN_OB_DL:INTEGER PN_BPN_OB_DL:INTEGER PN_WPW_OB_DL:INTEGER PN_NE_OPR_OB_DL:INTEGER PN_NESPEC_VZB_OB_DL:INTEGER NE_NZ_KOL:INTEGER NE_NZ_ODIN:INTEGER NE_NZ_VSTAV:INTEGER NE_NZ_BIGEM:INTEGER NE_NZ_TRIGEM:INTEGER NE_NZ_PARA:INTEGER NE_NZ_GROUP:INTEGER NE_NZ_PAROKS:INTEGER NE_NZ_NERZE:INTEGER NE_NZ_SLS:INTEGER NE_NZ_NZRPS:INTEGER NE_NZ_ZERPS:INTEGER NE_NZ_KVADR:INTEGER NE_NZ_ABER:INTEGER ZE_ZE_KOL:INTEGER ZE_ZE_ODIN:INTEGER ZE_ZE_VSTAV:INTEGER ZE_ZE_BIGEM:INTEGER ZE_ZE_TRIGEM:INTEGER ZE_ZE_PARA:INTEGER ZE_ZE_GROUP:INTEGER ZE_ZE_PAROKS:INTEGER ZE_ZE_NERZE:INTEGER ZE_ZE_SLS:INTEGER ZE_ZE_NZRPS:INTEGER ZE_ZE_ZERPS:INTEGER ZE_ZE_KVADR:INTEGER ZE_ZE_RANN:INTEGER ZE_PARASIST:INTEGER ZE_ZE_OBRAZ:INTEGER ST_ELEV_OB_DL:INTEGER ST_DEPR_OB_DL:INTEGER QT_QT_UV_OB_DL:INTEGER QT_QTC_UV_OB_DL:INTEGER QT_SP_UV_OB_DL:INTEGER QT_QTP80_UK_OB_DL:INTEGER QT_QTP88_UK_OB_DL:INTEGER PQ_PQ_UV_OB_DL:INTEGER PQ_PQ_UK_OB_DL:INTEGER V_CI:INTEGER T_FHRT_AVER_DATA:INTEGER T_SR_TO:INTEGER T_SR_TS:INTEGER T_TO_I_TS_V_NORME:INTEGER T_TO_ILI_TS_ZA_PRED_NORMY:INTEGER T_TO_BOL_0:INTEGER T_TS_MEN_2_I_5:INTEGER T_TO_I_TS_ZA_PRED_NORMY:INTEGER M_KOL_M:INTEGER S_KORR_LECH_NE_TREB:INTEGER S_OBR_K_VR_NE_SR:INTEGER S_OBR_K_VR_V_BL_VREM:INTEGER S_SR_OBR_K_VR:INTEGER D_BEZ_D:INTEGER D_OTM_NEZN_UL:INTEGER D_OTM_UL:INTEGER D_OTM_NEZN_UH:INTEGER D_OTM_UH:INTEGER R_IND_REKOM:INTEGER"},
    {"LASTRECORD", "LASTID:INTEGER"},
    // The answer grouping the search by answer group reads.
    {"ANSWER_GROUP", "GRP:SMALLINT! CODE:SMALLINT!"},
};

// Keyed tables and the generator of each.
const std::map<QString, QString> kKeyGenerators = {
    {"PACIENT", "GEN_PACIENT_ID"},   {"STUDY", "GEN_STUDY_ID"},
    {"ECG", "GEN_ECG_ID"},           {"TMPFILES", "GEN_TMP_ID"},
    {"AREA", "GEN_AREA_ID"},         {"DOCTOR", "GEN_DOCTOR_ID"},
    {"OTDEL", "GEN_OTDEL_ID"},       {"CONSULTANT", "GEN_CONSULTANT_ID"},
    {"MEDSISTER", "GEN_MEDSISTER_ID"}, {"DIAGN", "GEN_DIA_ID"},
    {"STATISTIC", "GEN_STAT_ID"},    {"STUDYSTATISTIC", "GEN_STUDYSTATISTIC_ID"},
    {"HOLTERSTATISTIC", "GEN_HOLTERSTATISTIC_ID"},
};

// Procedures: inputs in order; outputs in any order.
struct ProcedureShape {
  // Names parted by single spaces, compared as an ordered list with the parameter numbers in the
  // database, so swapping two inputs fails the test. An empty string means no inputs, as for
  // GET_GEN_PACIENT_ID.
  QString inputs;
  // Both sides are sorted before they are compared, so the order here is free, but a missing,
  // extra or repeated name still fails.
  QString outputs;
};
// The twelve output columns shared by the study listings. Entries below append to it with a
// leading space; without that space INSTITUTION and the next name would run together into one
// word. It must stay above kProcedures, because objects in one source file are initialized in the
// order they are defined and the map reads this string while it is being built.
const QString kListing = "FIO ID INPDATE GR SEX COMMENT DOCTORN AREAN IDATE SGR PID INSTITUTION";
// The keys are the complete set of procedures: one added to the scripts must be added here too, or
// the comparison of names fails. Some parameters differ from the column they resemble, so a caller
// cannot reuse column names blindly: STUDY has ADD where INSSTUDY takes ADD1, and ECG has TYPE
// where INSECG takes TYPE1.
const std::map<QString, ProcedureShape> kProcedures = {
    {"GET_AREA_ID", {"IN_NAME", "OUT_ID"}},
    {"GET_DOCTOR_ID", {"IN_NAME", "OUT_ID"}},
    {"GET_OTDEL_ID", {"IN_NAME", "OUT_ID"}},
    {"GET_CONSULTANT_ID", {"IN_NAME", "OUT_ID"}},
    {"GET_MEDSISTER_ID", {"IN_NAME", "OUT_ID"}},
    {"GET_DIAGN_ID", {"IN_NAME", "OUT_ID"}},
    {"INSAREA", {"NAME", "OUT_ID"}},
    {"INSDOCTOR", {"NAME", "OUT_ID"}},
    {"INSDIAGN", {"NAME", "OUT_ID"}},
    {"INSOTDEL", {"NAME", "OUT_ID"}},
    {"INSCONSULTANT", {"NAME", "OUT_ID"}},
    {"INSMEDSISTER", {"NAME", "OUT_ID"}},
    {"GET_GEN_PACIENT_ID", {"", "OUT_ID"}},
    {"GET_GEN_STUDY_ID", {"", "OUT_ID"}},
    {"INSPACIENT",
     {"FAM NAME PNAME INSURANCE_COMPANY MIP_SERIA MIP_NUM MIP_ID_NUM BIRTH_DATE ONLY_BIRTH_YEAR GENDER "
      "ADDRESS WORK_PLACE INSURANCE_CONTRACT KONS KD ZONE CARD VES PASSWRD",
      "OUT_ID"}},
    {"INSSTUDY",
     {"PACIENT_ID CLINIC_ID INPUTDATETIME CASEHISTORYNUM KONS ADS ADD1 APMFLAG HEARTPACEMAKERTYPE SINCFLAG "
      "CONSULTANT_ID MEDSISTER_ID OTDEL_ID AREA_ID DOCTOR_ID VES ROST DNI COMMENT CITO DECISION MEDIK KD "
      "ZAKL INSTITUTION SEND SENDINGN WAV WHEREDATE FROMIP CONS IDFROM Z1 Z2 Z3 Z4 Z5 Z6 Z7 Z8 Z9 Z10 TPR "
      "RR X6 CIKL1 CIKL2 ANAM1 ANAM2 DOCTORCODE DOCTORCODE2 TAKT CITOCOMMENT SOURCE DOMAINS OPERATORID "
      "OPERATORPHONENUMBER CONSULTING ANKETA",
      "OUT_ID"}},
    {"INSECG",
     {"STUDY_ID TEST_ID TYPE1 INPUTDATETIME LEADS_COUNT STROK LEADS LENGHTSEC FREQUENCY AMPLITUDE "
      "ELECTRODESCONTROL NEB COMMENT ECGDATA QRSCOUNT QRSDATA VISLEAD",
      "OUT_ID"}},
    {"CHECK_PACIENT_EXISTS", {"IN_FAM IN_NAME IN_PNAME IN_GENDER IN_BIRTH_DATE", "OUT_PACIENT_ID"}},
    {"LOADDAN",
     {"ID_S",
      "FIO SGR GR SEX GENDER MR OTD UCAST WRAC ADRES Q MIP_ID_NUM CARD KD1 KD2 RAST_EL DLIT0 LONGLEADREG60 "
      "LONG30 LONG60 E200 E200_12 TM10 MEDIK VES ROST DNI ADS ADD1 KONS CITOCOMMENT SOURCE IDSERV"}},
    {"LOADOTV", {"ID_S", "STROK1 ECG_TYPE OT1 OT2 OT3 OT4 OT5 OT6 OT7 OT8 OT9 OT10 OT11 OT12"}},
    {"LOADOTVBYID", {"ID_S", "STROK1 ECG_TYPE OT1 OT2 OT3 OT4 OT5 OT6 OT7 OT8 OT9 OT10 OT11 OT12"}},
    {"LOADDGNCODES", {"ID_S", "CITO Z1 Z2 Z3 Z4 Z5 Z6 Z7 Z8 Z9 Z10"}},
    {"LOADSTAT", {"D1 D2", "ID EXAMDATE BIRTHYEAR GENDER AREACODE DOCTORCODE YEAROF ZAKL"}},
    {"GETECGCOUNT", {"STID", "CNT"}},
    {"SETDINMODE",
     {"ID_S", kListing + " CONSULTANTN MEDSISTERN OTDELN GENDER FAM NAME PNAME WORK_PLACE CARD FROMIP "
                         "CONSULTING ISDECISION SOURCE"}},
    {"SETDINMODEALL", {"ID_S", kListing + " GENDER FAM NAME PNAME WORK_PLACE"}},
    {"SETDINMODEARCH", {"ID_P", kListing + " GENDER FAM NAME PNAME"}},
    {"SOMESTUDY",
     {"POROG", kListing + " FAM NAME PNAME GENDER WORK_PLACE OTDELN CONSULTANTN MEDSISTERN CARD FROMIP "
                          "CONSULTING ISDECISION SOURCE"}},
    {"DEFSELSTUDYS", {"", kListing}},
    {"SEARCHPACIENT",
     {"SFIO SI SO GEN",
      "FAM NAME PNAME INSURANCE_COMPANY MIP_SERIA MIP_NUM MIP_ID_NUM BIRTH_DATE ONLY_BIRTH_YEAR GENDER "
      "ADDRESS WORK_PLACE INSURANCE_CONTRACT ID SEX SGR FIO VES"}},
    {"SEARCHSTUDY",
     {"SFIO SI SO GEN D_ID A_ID DS SDATE DD EDATE DECN GROUPN", kListing + " NP"}},
    {"SEARCHSTUDYPATIENT",
     {"PAT_ID DECN GROUPN", "ID INPDATE COMMENT IDATE INSTITUTION BASE TAKT COMMENT_DIN"}},
};

// The number is the count of named arguments; the return value is not part of it. UDF_COMPAREFIO
// therefore stands at 6.
const std::map<QString, int> kFunctions = {
    {"UDF_COMPAREYEARS", 2}, {"UDF_COMPAREDAYS", 2}, {"UDF_COMPAREFIO", 6},
    {"UDF_READZAKL", 2},     {"UDF_READKD", 2},      {"UDF_READMED", 2},
    {"UDF_READLEADS", 2},    {"UDF_SEARCHDEC", 2},   {"UDF_SEARCHDECGROUP", 2},
};

// The order matters here, unlike for procedure outputs: the list is compared position by position
// with the columns of the view TT. Each name is also a column of STUDY in kTables.
const QStringList kViewColumns = QString("ID PACIENT_ID REFER NUMBER DLIT OTVKOL INPUTDATETIME APMFLAG MONITORAD "
                                         "REGNUM COMMENT DNI SOURCE DOMAINS")
                                     .split(' ');

// Turns one row of columnsOf into the notation of kTables, without the "!" that the caller adds.
// The numbers are the type codes Firebird keeps in RDB$FIELD_TYPE. For example FTYPE 37 with CLEN
// 30 gives "VARCHAR(30)", and FTYPE 261 with SUBTYPE 0 and SEG 24 gives "BLOB(24)", the text
// expected for ECG.LEADS.
QString typeText(const Values& f) {
  const int type = f.at("FTYPE").toInt();
  switch (type) {
    case 7: return "SMALLINT";
    case 8: return "INTEGER";
    case 12: return "DATE";
    case 35: return "TIMESTAMP";
    case 37: return QString("VARCHAR(%1)").arg(f.at("CLEN").toInt());
    case 261:
      // The segment length is shown only for subtype 0. A text blob, subtype 1, becomes "BLOB
      // SUB_TYPE 1", which matches no entry of kTables, so a changed subtype is caught even when
      // the segment length stayed the same.
      return f.at("SUBTYPE").toInt() == 0 ? QString("BLOB(%1)").arg(f.at("SEG").toInt())
                                          : QString("BLOB SUB_TYPE %1").arg(f.at("SUBTYPE").toInt());
    // A code not handled above still gives a readable text instead of passing for a known type: a
    // CHAR column, code 14, shows up as "TYPE 14" in the failure message and not as a VARCHAR.
    default: return QString("TYPE %1").arg(type);
  }
}

// Each test opens its own copy of the template through t. The tests read the system tables and the
// row counts and change nothing, so they do not depend on one another or on their order.
class SchemaTest : public ::testing::Test {
 protected:
  // Maps each column name of the table to its type text, with "!" appended for NOT NULL, so
  // PACIENT.ID comes back as "INTEGER!". An unknown table gives an empty map, and the caller then
  // reports each expected column as missing.
  std::map<QString, QString> columnsOf(const QString& table) {
    std::map<QString, QString> out;
    // A column's type is kept with its domain, so RDB$RELATION_FIELDS is joined to RDB$FIELDS
    // through RDB$FIELD_SOURCE. NOT NULL can be set on the column or on the domain; the column's
    // flag is taken first, then the domain's, and 0 when neither is set. The names are trimmed
    // because the system tables may pad them with blanks, and a padded name would not be found in
    // the expected lists.
    for (const auto& f : select(t.db(),
                                "SELECT TRIM(RF.RDB$FIELD_NAME) AS NAME, F.RDB$FIELD_TYPE AS FTYPE, "
                                "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) AS CLEN, "
                                "F.RDB$FIELD_SUB_TYPE AS SUBTYPE, F.RDB$SEGMENT_LENGTH AS SEG, "
                                "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) AS NOTNULL "
                                "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                "WHERE RF.RDB$RELATION_NAME = :t",
                                {{"t", table}}))
      out[f.at("NAME").toString()] = typeText(f) + (f.at("NOTNULL").toInt() ? "!" : "");
    return out;
  }

  TemplateCopy t;
};

// Compares in both directions: first the set of tables, then for each table the expected columns
// against the actual ones and the actual against the expected. Column order is not looked at here.
TEST_F(SchemaTest, EveryTableHasExactlyItsColumnsWithTheirTypes) {
  std::set<QString> tables;
  // User tables only: the system flag leaves out Firebird's own tables, and the test for an empty
  // RDB$VIEW_BLR leaves out views, so TT does not turn up as an unexpected table.
  for (const auto& r : select(t.db(), "SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS "
                                      "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"))
    tables.insert(r.at("N").toString());
  std::set<QString> expectedTables;
  for (const auto& [name, columns] : kTables) expectedTables.insert(name);
  EXPECT_EQ(tables, expectedTables);

  for (const auto& [table, columnList] : kTables) {
    const auto actual = columnsOf(table);
    std::set<QString> expectedNames;
    // Each item splits at its colon: "FAM:VARCHAR(30)" gives the name FAM and the type
    // VARCHAR(30). A "!" stays at the end of the type, so nullability is compared together with
    // it.
    for (const QString& item : columnList.split(' ', Qt::SkipEmptyParts)) {
      const QString name = item.section(':', 0, 0);
      QString type = item.section(':', 1);
      // Recorded before any check, so a column whose type is missing, wrong or free is still known
      // to the search for extra columns below.
      expectedNames.insert(name);
      const auto it = actual.find(name);
      if (it == actual.end()) {
        ADD_FAILURE() << table.toStdString() << "." << name.toStdString() << " is missing";
        // Without this the code below would read through the end iterator. The failure is not
        // fatal, so one run lists all missing columns of all tables.
        continue;
      }
      // For ANY the column only has to exist; neither its type nor its width is compared, as for
      // CLINIC.NAME.
      if (type.startsWith("ANY")) continue;
      EXPECT_EQ(it->second, type) << table.toStdString() << "." << name.toStdString();
    }
    // The reverse direction: a column in the database that kTables does not list is a failure as
    // well.
    for (const auto& [name, type] : actual)
      EXPECT_TRUE(expectedNames.count(name)) << table.toStdString() << "." << name.toStdString() << " is extra";
  }
}

// The names and types of this table are checked above without their order. Here the total and the
// two ends fix the positions: a column added or dropped in between moves R_IND_REKOM away from
// index 153 and changes the count.
TEST_F(SchemaTest, HolterStatisticHasItsCountersInOrder) {
  const auto rows = select(t.db(), "SELECT TRIM(RDB$FIELD_NAME) AS N FROM RDB$RELATION_FIELDS "
                                   "WHERE RDB$RELATION_NAME = 'HOLTERSTATISTIC' ORDER BY RDB$FIELD_POSITION");
  // Fatal on purpose of the indexing below: with fewer rows, rows[153] would read past the end.
  // Positions 0 to 153 make 154 columns.
  ASSERT_EQ(rows.size(), 154u);
  EXPECT_EQ(rows[0].at("N"), "ID");
  EXPECT_EQ(rows[1].at("N"), "STUDY_ID");
  EXPECT_EQ(rows[2].at("N"), "ECGLENGTH");
  EXPECT_EQ(rows[153].at("N"), "R_IND_REKOM");
}

TEST_F(SchemaTest, GeneratorsExistAndTheDiagnosisOneStartsAt22) {
  std::set<QString> generators;
  for (const auto& r : select(t.db(), "SELECT TRIM(RDB$GENERATOR_NAME) AS N FROM RDB$GENERATORS "
                                      "WHERE RDB$SYSTEM_FLAG = 0"))
    generators.insert(r.at("N").toString());
  // GEN_SENDING serves none of the keyed tables in kKeyGenerators, so it is added by hand. The
  // comparison is exact: a new generator must be entered in that map or here.
  std::set<QString> expected{"GEN_SENDING"};
  for (const auto& [table, generator] : kKeyGenerators) expected.insert(generator);
  EXPECT_EQ(generators, expected);
  // GEN_ID with a step of 0 reads the current value without advancing it. At 22, the next step of
  // 1 gives 23 as the first new diagnosis number.
  EXPECT_EQ(scalar(t.db(), "SELECT GEN_ID(GEN_DIA_ID, 0) FROM RDB$DATABASE").toInt(), 22);
  // Starting from 0, the first study inserted through the trigger gets the number 1.
  EXPECT_EQ(scalar(t.db(), "SELECT GEN_ID(GEN_STUDY_ID, 0) FROM RDB$DATABASE").toInt(), 0);
}

// Ties each table of kKeyGenerators to its own generator by reading the trigger's source text. A
// trigger that draws from another table's generator would still hand out numbers, so only the text
// shows the mistake.
TEST_F(SchemaTest, EveryKeyedTableHasOneActiveBeforeInsertTriggerOnItsGenerator) {
  for (const auto& [table, generator] : kKeyGenerators) {
    // Trigger type 1 is BEFORE INSERT in Firebird, and sequence 0 is POSITION 0. A null in
    // RDB$TRIGGER_INACTIVE is read as active. A second trigger of the same kind and position on
    // the table makes the count 2 and fails the test.
    const auto triggers = select(t.db(),
                                 "SELECT TRIM(RDB$TRIGGER_NAME) AS N, RDB$TRIGGER_SOURCE AS SRC FROM RDB$TRIGGERS "
                                 "WHERE RDB$RELATION_NAME = :t AND RDB$TRIGGER_TYPE = 1 "
                                 "AND RDB$TRIGGER_SEQUENCE = 0 AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0",
                                 {{"t", table}});
    // Fatal, because triggers[0] is read next; the tables after the first failing one are then not
    // checked in that run.
    ASSERT_EQ(triggers.size(), 1u) << table.toStdString();
    // Upper and lower case do not matter, but spacing does: "gen_id(gen_area_id, 1)" is found,
    // while the same call without the blank after the comma is not. Scripts have to keep to this
    // form.
    EXPECT_TRUE(triggers[0].at("SRC").toString().toUpper().contains("GEN_ID(" + generator + ", 1)"))
        << table.toStdString();
  }
  // The loop above finds triggers by their table and ignores what they are called. For these five
  // the name itself is fixed as well, so renaming one fails here.
  for (const char* name : {"OTDEL_BI0", "CONSULTANT_BI0", "MEDSISTER_BI0", "HOLTERSTATISTIC_BI0", "STUDYSTATISTIC_BI0"})
    EXPECT_EQ(scalar(t.db(), "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :n", {{"n", name}}).toInt(), 1)
        << name;
}

TEST_F(SchemaTest, ForeignKeysOfTheReferenceColumnsAndStatistics) {
  // Constraint name, then the table that holds the reference and the table it points to. Only
  // these five are looked up; further foreign keys in the database do not fail the test.
  const std::map<QString, std::pair<QString, QString>> expected = {
      {"FK_STUDY_OTDEL", {"STUDY", "OTDEL"}},
      {"FK_STUDY_CONSULTANT", {"STUDY", "CONSULTANT"}},
      {"FK_STUDY_MEDSISTER", {"STUDY", "MEDSISTER"}},
      {"FK_HOLTERSTATISTIC_STUDY", {"HOLTERSTATISTIC", "STUDY"}},
      {"FK_STUDYSTATISTIC_STUDY", {"STUDYSTATISTIC", "STUDY"}},
  };
  for (const auto& [name, link] : expected) {
    // RDB$REF_CONSTRAINTS links a foreign key to the unique or primary key it refers to. C is the
    // foreign key itself and P the key at the other end, so T is the referring table and R the
    // referenced one. For FK_STUDY_OTDEL that gives STUDY and OTDEL. The inner joins yield no row
    // if the constraint is absent or is not a foreign key.
    const auto rows = select(t.db(),
                             "SELECT TRIM(C.RDB$RELATION_NAME) AS T, TRIM(P.RDB$RELATION_NAME) AS R "
                             "FROM RDB$RELATION_CONSTRAINTS C "
                             "JOIN RDB$REF_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
                             "JOIN RDB$RELATION_CONSTRAINTS P ON P.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ "
                             "WHERE C.RDB$CONSTRAINT_NAME = :n",
                             {{"n", name}});
    ASSERT_EQ(rows.size(), 1u) << name.toStdString();
    EXPECT_EQ(rows[0].at("T").toString(), link.first);
    EXPECT_EQ(rows[0].at("R").toString(), link.second);
  }
}

// Compares the set of procedure names first, then the parameters of each one. A procedure missing
// from the database also fails in the loop, since its parameter lists come back empty while the
// expected outputs do not.
TEST_F(SchemaTest, ProceduresTakeAndGiveTheirParameters) {
  std::set<QString> names;
  for (const auto& r : select(t.db(), "SELECT TRIM(RDB$PROCEDURE_NAME) AS N FROM RDB$PROCEDURES"))
    names.insert(r.at("N").toString());
  std::set<QString> expectedNames;
  for (const auto& [name, shape] : kProcedures) expectedNames.insert(name);
  EXPECT_EQ(names, expectedNames);

  for (const auto& [name, shape] : kProcedures) {
    QStringList inputs, outputs;
    // Parameter type 0 is an input and 1 an output, and the numbering starts anew for each kind.
    // Sorting by type and then number keeps the inputs in the order of declaration, which the
    // comparison below relies on.
    for (const auto& r : select(t.db(),
                                "SELECT TRIM(RDB$PARAMETER_NAME) AS N, RDB$PARAMETER_TYPE AS K "
                                "FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = :p "
                                "ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER",
                                {{"p", name}}))
      (r.at("K").toInt() == 0 ? inputs : outputs) << r.at("N").toString();
    // Empty parts are skipped because splitting an empty string would otherwise give a list of one
    // empty name, and a procedure without inputs could never match.
    EXPECT_EQ(inputs, shape.inputs.split(' ', Qt::SkipEmptyParts)) << name.toStdString();
    QStringList expectedOutputs = shape.outputs.split(' ', Qt::SkipEmptyParts);
    expectedOutputs.sort();
    // Only the outputs are sorted. Sorting the inputs as well would hide a changed order, which
    // matters to a call that passes its arguments by position.
    outputs.sort();
    EXPECT_EQ(outputs, expectedOutputs) << name.toStdString();
  }
}

TEST_F(SchemaTest, TheNineFunctionsAreStoredInTheDatabase) {
  std::map<QString, int> functions;
  // A function written in the database's own language has no RDB$MODULE_NAME, while one from an
  // external library names its module there. The return value is also kept as a row of
  // RDB$FUNCTION_ARGUMENTS but has no name, so counting only named rows leaves the real arguments:
  // 2 for UDF_READKD, not 3.
  for (const auto& r : select(t.db(),
                              "SELECT TRIM(F.RDB$FUNCTION_NAME) AS N, F.RDB$MODULE_NAME AS M, "
                              "(SELECT COUNT(*) FROM RDB$FUNCTION_ARGUMENTS A WHERE A.RDB$FUNCTION_NAME = "
                              "F.RDB$FUNCTION_NAME AND A.RDB$ARGUMENT_NAME IS NOT NULL) AS ARGS "
                              "FROM RDB$FUNCTIONS F WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0")) {
    functions[r.at("N").toString()] = r.at("ARGS").toInt();
    // Not fatal, so each function that still comes from a library is named in the output.
    EXPECT_TRUE(r.at("M").isNull()) << "external: " << r.at("N").toString().toStdString();
  }
  // Comparing the whole maps checks names and argument counts at once, and a function beyond the
  // nine fails too.
  EXPECT_EQ(functions, kFunctions);
}

TEST_F(SchemaTest, ViewTtHasItsColumnsInOrder) {
  // Views keep their columns in RDB$RELATION_FIELDS just as tables do. If TT did not exist, the
  // list would stay empty and differ from the fourteen expected names.
  QStringList columns;
  for (const auto& r : select(t.db(), "SELECT TRIM(RDB$FIELD_NAME) AS N FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$RELATION_NAME = 'TT' ORDER BY RDB$FIELD_POSITION"))
    columns << r.at("N").toString();
  EXPECT_EQ(columns, kViewColumns);
}

TEST_F(SchemaTest, TemplateIsWin1251AndHoldsNoRows) {
  // This is the default character set of the database, used for text columns declared without one
  // of their own. WIN1251 stores each character, Cyrillic included, in one byte.
  EXPECT_EQ(scalar(t.db(), "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE").toString(), "WIN1251");
  // A table name cannot be bound as a parameter, so it is joined into the statement; the names
  // come from the constants in kTables. The check covers each listed table, so reference rows such
  // as a first CLINIC entry must not be put into the template.
  for (const auto& [table, columnList] : kTables)
    EXPECT_EQ(scalar(t.db(), db::SqlText::trusted("SELECT COUNT(*) FROM " + table)).toInt(), 0) << table.toStdString();
}

}  // namespace
}  // namespace talvesk::test
