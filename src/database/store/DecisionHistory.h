#pragma once
// The doctor's conclusion of a study and its earlier editions, kept in the
// blob column study.Decision.
//
// The column holds one of three forms:
//  - a history document (the form written here): UTF-8 XML
//      <History><Version>1</Version><Edition>N</Edition>
//        <Item1><Expert/><Date>dd.MM.yyyy h:mm:ss</Date><Data dt:dt="bin.base64"/>[<Signature/>]</Item1>
//        ... up to ItemN
//      </History>
//    where Data (and Signature) hold the edition's bytes in Base64;
//  - a consultation answer: XML with the path /ROOT/Items, one document;
//  - any other bytes: an older study's document itself.
// A value counts as XML when "?xml" occurs within its first 29 bytes.
//
// Byte streams (documents, signatures, the column) are std::string.

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PacientInfo.h"
#include "database/store/StoreContext.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::store {

bool isXmlValue(std::string_view value);

// Base64 of bytes, and back; decoding skips white space and gives nothing for
// a text that is not Base64.
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

// Editions a history may hold; a history at the bound takes no further one.
inline constexpr int kMaxDecisionEditions = 1000;

// What loading a Decision value gives the record.
struct LoadedDecision {
  std::string history;          // DecisionHistory: the value as loaded, whatever its form
  std::string document;         // ConclusionDocument: the current edition's bytes
  std::optional<int> editions;  // DecisionEditions; none when a consultation answer leaves it as it was
};
LoadedDecision readDecisionValue(std::string_view value);

// The document of edition `edition` (1-based) of a value; empty when the value
// has no such edition. A value that is not XML is its own document.
std::string decisionEdition(std::string_view value, int edition);

// Who saved an edition and when.
struct EditionStamp {
  QString expert;                        // the workstation's institution name
  QDateTime when;
  std::optional<std::string> signature;  // bytes of the signature, when one was given
};

// Adds `document` as a new edition to `history` (empty for a study without a
// history) and returns the new history and its edition count. A value without
// a History root (a consultation answer or another document) first becomes
// edition 1. The new edition is numbered after the highest Item present,
// whatever Edition says, so no earlier edition is hidden or overwritten. False
// with the reason for a history that cannot take an edition (no Edition
// element, XML that does not parse, kMaxDecisionEditions reached); nothing is
// changed then.
bool addDecisionEdition(std::string_view history, std::string_view document, const EditionStamp& stamp,
                        std::string* newHistory, int* editions, std::string* error);

// The edition menu of the ECG work place: "1".."N" (tag = edition, at most
// kMaxDecisionEditions) when there is more than one edition, then
// "Копировать" (tag 0).
struct DecisionMenuItem {
  QString caption;
  int tag = 0;
};
std::vector<DecisionMenuItem> decisionMenuItems(int editions);

// Reads study.Decision of study record.PacientNum into DecisionHistory,
// ConclusionDocument and DecisionEditions.
bool LoadDecision(db::Connection& connection, TPacientInfo& record, QString* error);

// Adds record.ConclusionDocument as a new edition and writes Decision and
// IsDecision = 1 of study record.PacientNum; on the first save (no XML value
// loaded yet) also CONSULTANT_ID of `signingDoctorName`. An older document
// loaded into DecisionHistory is kept as edition 1. An empty document writes
// nothing.
// The record takes the new history and edition count once the row is written.
bool SaveDecision(db::Connection& connection, TPacientInfo& record, const QString& signingDoctorName,
                  const std::optional<std::string>& signature, const StoreSettings& settings, QString* error);

// Loads edition `edition` of study `studyId` into record.ConclusionDocument
// and the whole value into DecisionHistory.
bool ReadDecisionText(db::Connection& connection, int studyId, int edition, TPacientInfo& record, QString* error);

}  // namespace talvesk::store
