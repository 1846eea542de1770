#pragma once
// The knowledge base of the automatic conclusion: the rule files of the US
// folder read into tables. Two rule sets share the tables: the main set (us*)
// concludes one ECG, the serial set (ud*) compares it with an earlier one.
//
// Loading checks what the engine relies on and collects every problem with the
// true name of its file: a missing or truncated file, more records than a table
// holds, a record whose number is not its position. A knowledge base with any
// problem is not complete, and the conclusion driver refuses to conclude from
// it instead of running on a partial rule set.

#include <filesystem>
#include <string>
#include <vector>

#include "conclusion/RuleRecords.h"

namespace talvesk::conclusion {

struct KnowledgeBase {
  // Main set.
  ProgramRecord mainProgram{};
  std::vector<CodeCondition> codes;           // us1, kind 1
  std::vector<ParamCondition> params;         // us2, kind 2
  std::vector<ParamRelation> relations;       // us3, kind 3
  std::vector<LeadRelation> leadRelations;    // us4, kind 4
  std::vector<CompoundCondition> compounds;   // us5, kind 5
  std::vector<CountingCondition> countings;   // us6, kind 6
  std::vector<AnswerRecord> answers;          // us7, kind 7
  std::vector<TextItem> textItems;            // us8
  AnswerOrder order{};                        // usp
  std::vector<std::string> notes;             // ust, at most 15 lines
  // Serial set.
  ProgramRecord serialProgram{};
  std::vector<CompoundCondition> serialCompounds;  // ud5
  std::vector<CountingCondition> serialCountings;  // ud6
  std::vector<ParamRelation> serialRelations;      // ud9, kind 9
  std::vector<SerialCondition> serialConditions;   // ud10, kind 10
  std::vector<SerialChangeRecord> changeRecords;   // ud91, exactly 4
  SerialItemTable serialItems{};                   // ud92

  // Problems found while loading, one line each, naming the file.
  std::vector<std::string> errors;
  bool complete() const { return errors.empty(); }
};

// One rule file: its name in the US folder, record size and table capacity.
struct RuleFileSpec {
  const char* name;
  int recordSize;   // 0 for the text file ust.dta
  int capacity;     // records (lines) the table holds
  enum Read { First, All, Exactly, Lines } read;
  bool optional;    // may be missing (ud6.dta)
};
const std::vector<RuleFileSpec>& ruleFileSpecs();

// Reads every rule file of `usDir`. The state files uss.tmp and usd.tmp are
// created empty when missing (a folder that cannot be written is not an
// error: their contents are never read).
KnowledgeBase LoadKnowledgeBase(const std::filesystem::path& usDir);

// The file images of a knowledge base, by file name (the compiler's output).
struct RuleFileImage {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
std::vector<RuleFileImage> ruleFileImages(const KnowledgeBase& kb);
// Writes the images into `usDir` (created when missing). False with the reason.
bool writeKnowledgeBase(const KnowledgeBase& kb, const std::filesystem::path& usDir, std::string* error);

}  // namespace talvesk::conclusion
