#pragma once
// The readable source of the knowledge base, its compiler, decompiler and
// validator.
//
// A source file is a run of blocks. A block starts at the beginning of a line
// with its kind and, for numbered records, the record number ("answer 35");
// its fields follow on indented "key: value" lines. "#" starts a comment
// (outside quotes), blank lines separate blocks. Texts are quoted and keep
// their blanks. Leads are written by name (I II III aVR aVL aVF V1..V6),
// operators as < <= > >= (op5 for the fifth code), lead modes by name;
// compounds combine "and" (the default), "or", "first" (the first term alone)
// or "and+leads" (an "and" whose explanation names the leads where it held).
// Records not written in the source are empty records of their number (a
// condition of scope 0, which is never evaluated; an answer without evidence);
// a bare block ("code 12" without fields) is one, and makes the table that long.
//
// Numbers are written so that they read back as the same values: a Single in
// its shortest exact form ("0.555", "3e+38", "-inf"), a not-a-number other
// than "nan" and "-nan" by its bits ("nan:7FA00001"). Lists whose slots the
// engine reads by position keep their places: an empty slot before a used one
// is "none" (a term, an element, a text item's condition, an item, a veto, an
// exclusion). A text item's condition requires "true", "false" or a number; a
// rule-out flag is "ruleout" for 1 and "ruleout N" for another value; a term's
// negation is "not" for 1 and "negation N" for another value. A program's
// entries before any section marker are "entries", and entries after its end
// (the first 0) are written too. Texts have no escapes: a text holding a
// quote or a line break cannot be written, and decompiling refuses it.
//
// main.kb holds the main set and the shared tables; serial.kb the serial set.
// The decompiler writes the canonical form: blocks in table order, fields in a
// fixed order, empty fields left out, no comments. Compiling a canonical source
// and decompiling the result gives the same text, and decompiling rule files
// and compiling the result gives the same bytes as the compiler writes for
// those tables (the files' own bytes when the compiler wrote them: bytes the
// layouts leave unnamed are written as zero).

#include <string>
#include <vector>

#include "conclusion/KnowledgeBase.h"

namespace talvesk::conclusion {

struct KbSourceText {
  std::string main;    // main.kb
  std::string serial;  // serial.kb
};

// Parses both sources into a knowledge base; problems (with file and line)
// go to `errors` and leave the result incomplete.
KnowledgeBase parseKnowledgeBase(const KbSourceText& source, std::vector<std::string>& errors);

// The canonical source of a knowledge base. A text the source cannot hold
// goes to `errors` (record, field and text) and is left out of the source,
// which must then not be used.
KbSourceText formatKnowledgeBase(const KnowledgeBase& kb, std::vector<std::string>& errors);

// Checks what the engine relies on: record numbers, capacities, references in
// range, valid codes, parameters, operators, lead numbers, regions and grades,
// texts that fit their fields and that the source can hold. Problems go to `errors`; `notes` lists the
// records whose numbers the conclusion driver treats specially, with what it
// does with them, so that a reviewer can see that each is used for its meaning.
void validateKnowledgeBase(const KnowledgeBase& kb, std::vector<std::string>& errors, std::vector<std::string>& notes);

// The source without its comments, trailing blanks and surplus blank lines:
// what decompiling the compiled source gives back.
std::string stripSourceComments(const std::string& text);

// Source folder (main.kb, serial.kb) to US folder. False with the problems.
bool compileKnowledgeBase(const std::string& sourceDir, const std::string& usDir, std::vector<std::string>& errors);

}  // namespace talvesk::conclusion
