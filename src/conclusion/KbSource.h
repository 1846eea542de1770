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
// condition of scope 0, which is never evaluated; an answer without evidence).
//
// main.kb holds the main set and the shared tables; serial.kb the serial set.
// The decompiler writes the canonical form: blocks in table order, fields in a
// fixed order, empty fields left out, no comments. Compiling a canonical source
// and decompiling the result gives the same text.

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

// The canonical source of a knowledge base.
KbSourceText formatKnowledgeBase(const KnowledgeBase& kb);

// Checks what the engine relies on: record numbers, capacities, references in
// range, valid codes, parameters, operators, lead numbers, regions and grades,
// texts that fit their fields. Problems go to `errors`; `notes` lists the
// records whose numbers the conclusion driver treats specially, with what it
// does with them, so that a reviewer can see that each is used for its meaning.
void validateKnowledgeBase(const KnowledgeBase& kb, std::vector<std::string>& errors, std::vector<std::string>& notes);

// The source without its comments, trailing blanks and surplus blank lines:
// what decompiling the compiled source gives back.
std::string stripSourceComments(const std::string& text);

// Source folder (main.kb, serial.kb) to US folder. False with the problems.
bool compileKnowledgeBase(const std::string& sourceDir, const std::string& usDir, std::vector<std::string>& errors);

}  // namespace talvesk::conclusion
